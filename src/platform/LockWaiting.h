#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/FolderLock.h"

// How the lock of a working folder is waited for, on every system.

namespace orvane {

// The error of a lock of `folder` that cannot be had: "can't lock the
// working folder <folder>: <reason>".
std::runtime_error cantLock(const std::string& folder, const std::string& reason);

// Takes the lock with `tryLock` (true: had; false: another holds it; throws
// for any other failure), trying again at growing intervals for the time
// before the notice, then, after `onWait`, with `waitForLock`, which blocks
// until it is had.
void acquire(const std::function<bool()>& tryLock, const std::function<void()>& waitForLock,
             const FolderLock::WaitNotice& onWait);

}  // namespace orvane

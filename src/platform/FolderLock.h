#pragma once

#include <chrono>
#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// The system-wide lock of one folder, held for the lifetime of the object:
// conversions in any process that write their working files into the same
// temporary folder take turns, so that no call ever reads another call's
// working file of the same name. A process that dies holding the lock never
// blocks the others (the kernel releases it; on Windows the mutex is
// abandoned and taken over).
//
// Linux: flock on the folder itself, so that no file is added to it. Where
// the file system has no locks the calls go on without one. Windows: a named
// mutex of the session, named after the folder's full path in upper case.
class FolderLock {
  public:
    // How long a call waits for the calls before it.
    static constexpr std::chrono::seconds kWaitLimit{60};

    // Waits for the lock of `folder` (a narrow text, ANSI on Windows). Throws
    // std::runtime_error naming the folder when kWaitLimit passes first.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    FileHandle handle_;
};

}  // namespace orvane

// What LockFile does alike on every platform (its wait, its errors, the
// forms by path); the locks themselves are in LockFilePosix.cpp and
// LockFileWin32.cpp.
#include "platform/LockFile.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/SystemError.h"

namespace orvane {
namespace {

constexpr auto kFirstRetry = std::chrono::milliseconds(1);
constexpr auto kLongestRetry = std::chrono::milliseconds(50);

}  // namespace

std::runtime_error LockFile::cantLock(const std::string& what, const std::string& reason) {
    return std::runtime_error("can't lock " + what + ": " + reason);
}

void LockFile::acquire(const std::function<bool()>& tryLock,
                       const std::function<void()>& waitForLock, const WaitNotice& onWait) {
    if (tryLock()) {
        return;
    }
    // The steady clock keeps a change of the system time from stretching or cutting the wait. The
    // deadline is tested before each pause, so the last one may overrun it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBeforeNoticeMilliseconds);
    auto pause = kFirstRetry;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        if (tryLock()) {
            return;
        }
        // The pauses run 1, 2, 4, 8, 16, 32 ms, then stay at 50, as 64 would pass the cap.
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestRetry);
    }
    // FolderLock's constructor from a path passes an empty notice, and calling an empty
    // std::function throws std::bad_function_call.
    if (onWait) {
        onWait();
    }
    waitForLock();
}

std::optional<LockFile> LockFile::create(const std::string& path) {
    Made made = Made::NameTaken;
    int error = 0;
    std::optional<LockFile> lock = createIn(FileHandle::invalid(), path, made, error);
    // createIn() returns nullopt both for a taken name and for a failure; `made` tells them apart,
    // and only the failure throws.
    if (made == Made::Failed) {
        throw cantLock(path, systemErrorText(error));
    }
    return lock;
}

std::optional<LockFile> LockFile::takeIfAbandoned(const std::string& path) {
    return takeIfAbandonedIn(FileHandle::invalid(), path);
}

}  // namespace orvane

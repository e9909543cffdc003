/*
 * Waits for a lock through two callbacks of the platform code: one is polled at growing pauses,
 * and the blocking one is called only when polling runs out of time, after the notice.
 */
#include "platform/FolderLock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/LockWaiting.h"

namespace orvane {
namespace {

constexpr auto kFirstRetry = std::chrono::milliseconds(1);
constexpr auto kLongestRetry = std::chrono::milliseconds(50);

}  // namespace

std::runtime_error cantLock(const std::string& folder, const std::string& reason) {
    return std::runtime_error("can't lock the working folder " + folder + ": " + reason);
}

void acquire(const std::function<bool()>& tryLock, const std::function<void()>& waitForLock,
             const FolderLock::WaitNotice& onWait) {
    if (tryLock()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(FolderLock::kWaitBeforeNoticeMilliseconds);
    // Doubled from here, the pauses run 1, 2, 4, 8, 16 and 32 ms, then stay at 50, since 64 is cut
    // to the limit.
    auto pause = kFirstRetry;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        if (tryLock()) {
            return;
        }
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestRetry);
    }
    if (onWait) {
        onWait();
    }
    waitForLock();
}

}  // namespace orvane

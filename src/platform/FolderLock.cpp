#include "platform/FolderLock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/LockWaiting.h"
#include "platform/PathText.h"

namespace orvane {
namespace {

constexpr auto kFirstRetry = std::chrono::milliseconds(1);
constexpr auto kLongestRetry = std::chrono::milliseconds(50);

// The held folder of the file `path`, when this thread's lock holds it.
FileHandle::Native heldFolderOf(const std::string& path) {
    const std::size_t last = path.find_last_of(kPathSeparators);
    return last == std::string::npos || last == 0 ? FileHandle::invalid()
                                                  : FolderLock::heldFolder(path.substr(0, last));
}

}  // namespace

WorkingFile createWorkingFile(const std::string& path) {
    return WorkingFile(heldFolderOf(path), path);
}

std::optional<ReadOnlyFile> openForReading(const std::string& path) {
    return ReadOnlyFile::openIn(heldFolderOf(path), path);
}

WorkingFile FolderLock::create(const std::string& name) const {
    return WorkingFile(folderHandle(), pathOf(name));
}

std::optional<ReadOnlyFile> FolderLock::openForCopy(const std::string& name) const {
    return ReadOnlyFile::openHeldIn(folderHandle(), pathOf(name));
}

std::string FolderLock::pathOf(const std::string& name) const {
    if (folder_.empty() || std::string(kPathSeparators).find(folder_.back()) != std::string::npos) {
        return folder_ + name;
    }
    return folder_ + kPathSeparator + name;
}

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

#include "platform/FolderLock.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#    include <windows.h>

#    include "platform/NativePath.h"
#else
#    include <fcntl.h>
#    include <sys/file.h>
#    include <unistd.h>

#    include <cerrno>
#endif

namespace orvane {
namespace {

std::runtime_error timedOut(const std::string& folder) {
    return std::runtime_error("waited " + std::to_string(FolderLock::kWaitLimit.count()) +
                              " s for other conversions in the temporary folder " + folder +
                              ", giving up");
}

#ifdef _WIN32

// FNV-1a, 64 bits: a mutex name has a length limit and may hold no backslash.
std::uint64_t hashOf(const std::wstring& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t ch : text) {
        hash ^= static_cast<std::uint16_t>(ch);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::wstring mutexName(const std::string& folder) {
    std::wstring path = nativePath(folder);
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        path.erase(0, 4);
    }
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    // Folder names are compared without case on Windows.
    std::wstring upper(path.size(), L'\0');
    if (!path.empty() && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(),
                                       static_cast<int>(path.size()), upper.data(),
                                       static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0) {
        upper = path;
    }
    wchar_t hex[17];
    const std::uint64_t hash = hashOf(upper);
    for (int i = 0; i < 16; ++i) {
        hex[i] = L"0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xFu];
    }
    hex[16] = L'\0';
    return std::wstring(L"Local\\OrvaneSettingsFileConverter.TemporaryFolder.") + hex;
}

#endif

}  // namespace

#ifdef _WIN32

FolderLock::FolderLock(const std::string& folder) {
    FileHandle mutex(CreateMutexW(nullptr, FALSE, mutexName(folder).c_str()));
    if (!mutex.isOpen()) {
        throw std::runtime_error("can't lock the temporary folder " + folder);
    }
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitLimit);
    const DWORD waited = WaitForSingleObject(mutex.get(), static_cast<DWORD>(limit.count()));
    // WAIT_ABANDONED: the holder died; the working files it left are
    // rewritten by this call.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        throw timedOut(folder);
    }
    handle_ = std::move(mutex);
}

FolderLock::~FolderLock() {
    if (handle_.isOpen()) {
        ReleaseMutex(handle_.get());
    }
}

#else

FolderLock::FolderLock(const std::string& folder) {
    FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen()) {
        return;  // no lock to be had: the call goes on as before
    }
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    auto pause = std::chrono::milliseconds(1);
    while (flock(directory.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return;  // a file system without locks
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw timedOut(folder);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    handle_ = std::move(directory);
}

// Closing the folder releases the lock.
FolderLock::~FolderLock() = default;

#endif

}  // namespace orvane

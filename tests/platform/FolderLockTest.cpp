// The lock of a working folder is a file in it, so every name by which the
// folder can be reached meets the same lock: a link to it, a path with "."
// in it, and on Windows an 8.3 short name, a drive letter made with subst,
// and under Wine the folder's Unix path on drive Z:.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/FolderLock.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <sys/file.h>
#    include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = ".~sfc.lock";

// True when the lock of the folder named `spelling` can be had at once, from
// a handle of its own.
bool lockIsFree(const std::string& spelling) {
    const std::string path = spelling + "/" + kLockName;
#ifdef _WIN32
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "can't open " << path << ": " << GetLastError();
        return false;
    }
    OVERLAPPED at{};
    const bool free =
        LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
    if (free) {
        UnlockFileEx(file, 0, 1, 0, &at);
    }
    CloseHandle(file);
    return free;
#else
    const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        ADD_FAILURE() << "can't open " << path;
        return false;
    }
    const bool free = flock(file, LOCK_EX | LOCK_NB) == 0;
    close(file);
    return free;
#endif
}

#ifdef _WIN32

// The drive letter of a subst alias of `folder`, removed when the object goes.
class DriveAlias {
  public:
    explicit DriveAlias(const std::string& folder) {
        const DWORD used = GetLogicalDrives();
        for (char letter = 'X'; letter > 'L'; --letter) {
            if ((used & (1u << (letter - 'A'))) == 0) {
                drive_ = std::string(1, letter) + ":";
                break;
            }
        }
        if (drive_.empty()) {
            return;
        }
        // As subst makes it: the drive letter a link to the folder's NT path.
        std::string target = "\\??\\" + folder;
        for (char& ch : target) {
            if (ch == '/') ch = '\\';
        }
        if (!DefineDosDeviceA(DDD_RAW_TARGET_PATH, drive_.c_str(), target.c_str()) ||
            GetFileAttributesA((drive_ + "\\").c_str()) == INVALID_FILE_ATTRIBUTES) {
            DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
            drive_.clear();
        }
    }
    ~DriveAlias() {
        if (!drive_.empty()) {
            DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
        }
    }
    DriveAlias(const DriveAlias&) = delete;
    DriveAlias& operator=(const DriveAlias&) = delete;
    const std::string& drive() const { return drive_; }

  private:
    std::string drive_;
};

std::string shortName(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// Under Wine: the folder's Unix path on drive Z:, which maps the Unix root.
std::string unixSpelling(const std::string& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return {};
    }
    const std::wstring wide = fs::path(path).wstring();
    char* name = unixName(wide.c_str());
    if (name == nullptr) {
        return {};
    }
    std::string spelling = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char& ch : spelling) {
        if (ch == '/') ch = '\\';
    }
    return spelling;
}

#endif

TEST(FolderLock, EveryNameOfTheFolderMeetsTheSameLock) {
    const test::TempDir dir;
    const std::string folder = dir.file("Working folder with a long name");
    fs::create_directory(folder);
    std::vector<std::string> spellings{folder, dir.file("./Working folder with a long name/.")};
#ifdef _WIN32
    // Wine maps drive letters through links of its own folder, not through
    // DefineDosDevice: there drive Z: below is the second drive that reaches
    // the folder.
    const DriveAlias alias(folder);
    if (!alias.drive().empty()) {
        spellings.push_back(alias.drive());
    }
    const std::string shortSpelling = shortName(folder);
    if (!shortSpelling.empty() && shortSpelling != folder) {
        spellings.push_back(shortSpelling);
    }
    const std::string unix = unixSpelling(folder);
    if (!unix.empty()) {
        spellings.push_back(unix);
    }
#else
    fs::create_directory_symlink(folder, dir.file("alias"));
    spellings.push_back(dir.file("alias"));
#endif
    for (const std::string& spelling : spellings) {
        std::cout << "folder named as " << spelling << "\n";
    }
    for (const std::string& holder : spellings) {
        {
            const FolderLock held(holder);
            for (const std::string& other : spellings) {
                EXPECT_FALSE(lockIsFree(other)) << "held as " << holder << ", tried as " << other;
            }
        }
        for (const std::string& other : spellings) {
            EXPECT_TRUE(lockIsFree(other)) << "released as " << holder << ", tried as " << other;
        }
    }
    RecordProperty("names of the folder", static_cast<int>(spellings.size()));
}

TEST(FolderLock, ALockThatCannotBeHadFailsNamingTheFolder) {
    const test::TempDir dir;
    fs::create_directory(dir.file(kLockName));
    try {
        const FolderLock held(dir.path());
        ADD_FAILURE() << "locked";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("can't lock the working folder " + dir.path() + ": ", 0),
            0u)
            << e.what();
    }
}

}  // namespace
}  // namespace orvane

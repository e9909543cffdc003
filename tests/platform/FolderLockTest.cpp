// The lock of a working folder is a file in it, so every name by which the
// folder can be reached meets the same lock (FolderNames: a link to it, a
// path with "." in it, and on Windows an 8.3 short name, a drive letter made
// with subst, and under Wine the folder's Unix path on drive Z:).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FolderNames.h"
#include "TempDir.h"
#include "platform/FolderLock.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <sys/file.h>
#    include <sys/stat.h>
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

TEST(FolderLock, EveryNameOfTheFolderMeetsTheSameLock) {
    const test::TempDir dir;
    const std::string folder = dir.file("Working folder with a long name");
    fs::create_directory(folder);
    const test::FolderNames names(folder);
    std::vector<std::string> spellings{folder};
    spellings.insert(spellings.end(), names.others().begin(), names.others().end());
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

// Working files written under a lock are created in the folder that the lock
// holds open. Only the thread that holds the lock, and only while it holds
// it, gets that folder: a lock released before a lock taken after it is
// never named again.
TEST(FolderLock, HandsItsOpenFolderOnlyToItsThreadWhileHeld) {
    const test::TempDir first;
    const test::TempDir second;
    auto held = [](const std::string& folder) {
        return FolderLock::heldFolder(folder) != FileHandle::invalid();
    };
    EXPECT_FALSE(held(first.path()));
    {
        std::optional<FolderLock> outer(std::in_place, first.path());
        const FolderLock inner(second.path());
        bool seenByAnotherThread = true;
        std::thread([&] {
            seenByAnotherThread = held(first.path()) || held(second.path());
        }).join();
        EXPECT_FALSE(seenByAnotherThread);
#ifdef _WIN32
        EXPECT_FALSE(held(first.path()));  // files on Windows take no folder handle
        EXPECT_FALSE(held(second.path()));
#else
        ASSERT_TRUE(held(first.path()));
        ASSERT_TRUE(held(second.path()));
        EXPECT_FALSE(held(first.path() + "/."));  // named as the lock was taken
        struct stat folder {};
        struct stat opened {};
        ASSERT_EQ(stat(first.path().c_str(), &folder), 0);
        ASSERT_EQ(fstat(FolderLock::heldFolder(first.path()), &opened), 0);
        EXPECT_EQ(opened.st_ino, folder.st_ino);
        EXPECT_EQ(opened.st_dev, folder.st_dev);
        outer.reset();
        EXPECT_FALSE(held(first.path()));
        EXPECT_TRUE(held(second.path()));
#endif
    }
    EXPECT_FALSE(held(second.path()));
}

}  // namespace
}  // namespace orvane

// A folder (the working folder of a call) is checked once and used through
// the handle that was checked. Whoever renames it or puts something else at its name while it is
// open cannot lead its files elsewhere: on Linux the swap is told, on Windows
// the open folder cannot be moved at all, while its own files come and go.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "platform/HeldFolder.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

TEST(HeldFolder, AFolderSwappedWhileOpenIsToldAndItsFilesStayInTheFolderOpened) {
    const test::TempDir dir;
    const std::string folder = dir.file("working");
    const std::string moved = dir.file("moved");
    const std::string lair = dir.file("lair");
    fs::create_directory(folder);
    fs::create_directory(lair);
    const HeldFolder open = HeldFolder::open(folder, "working folder");
    open.checkStillInPlace();

    ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(lair.c_str(), folder.c_str()), 0);
    try {
        open.checkStillInPlace();
        ADD_FAILURE() << "the swap went unnoticed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     ("working folder " + folder + ": was moved or replaced while in use").c_str());
    }
    const int file = openat(open.handle(), "tank.set", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    close(file);
    EXPECT_TRUE(fs::exists(moved + "/tank.set"));
    EXPECT_TRUE(fs::is_empty(lair));
}

TEST(HeldFolder, ALinkAtTheNameIsNeverOpened) {
    const test::TempDir dir;
    fs::create_directory(dir.file("lair"));
    ASSERT_EQ(symlink(dir.file("lair").c_str(), dir.file("working").c_str()), 0);
    try {
        HeldFolder::open(dir.file("working"), "working folder");
        ADD_FAILURE() << "opened through the link";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("working folder " + dir.file("working") +
                                ": is a symbolic link, not a folder")
                                   .c_str());
    }
}

#else

// As a process's current folder: held without delete sharing, so that no
// program (this one included) can rename or remove it, while the files in
// it are created, renamed and removed as ever.
TEST(HeldFolder, AFolderHeldOpenCannotBeMovedWhileItsFilesCan) {
    const test::TempDir dir;
    const std::string folder = dir.file("working");
    fs::create_directory(folder);
    {
        const HeldFolder open = HeldFolder::open(folder);
        EXPECT_FALSE(MoveFileExA(folder.c_str(), dir.file("moved").c_str(), 0));
        EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
        test::writeBytes(folder + "/tank.set", {1, 2, 3});
        EXPECT_TRUE(MoveFileExA((folder + "/tank.set").c_str(), (folder + "/tank_2_15.set").c_str(),
                                MOVEFILE_REPLACE_EXISTING));
        EXPECT_TRUE(DeleteFileA((folder + "/tank_2_15.set").c_str()));
        EXPECT_NO_THROW(open.checkStillInPlace());
    }
    EXPECT_TRUE(MoveFileExA(folder.c_str(), dir.file("moved").c_str(), 0));
}

#endif

}  // namespace
}  // namespace orvane

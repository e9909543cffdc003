// What the Windows platform code asks of open files without the volume's
// serial number: a file's index tells it from the other files of its
// folder, and its attributes say what it is.
#include <gtest/gtest.h>

#ifdef _WIN32

#    include <windows.h>

#    include <string>

#    include "SettingsFileFixture.h"
#    include "TempDir.h"
#    include "platform/FileHandle.h"
#    include "platform/PathText.h"
#    include "platform/Win32Files.h"

namespace orvane {
namespace {

FileHandle openAttributes(const std::string& path) {
    return FileHandle(
        CreateFileW(nativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

TEST(Win32Files, AFilesIndexTellsItFromTheOthersOfItsFolder) {
    test::TempDir dir;
    test::writeBytes(dir.file("a.set"), {1});
    test::writeBytes(dir.file("b.set"), {1});
    ASSERT_TRUE(CreateHardLinkW(nativePath(dir.file("a-again.set")).c_str(),
                                nativePath(dir.file("a.set")).c_str(), nullptr));
    const FileHandle a = openAttributes(dir.file("a.set"));
    const FileHandle aAgain = openAttributes(dir.file("a-again.set"));
    const FileHandle b = openAttributes(dir.file("b.set"));
    const FileHandle folder = openAttributes(dir.path());
    ASSERT_TRUE(a.isOpen() && aAgain.isOpen() && b.isOpen() && folder.isOpen());
    ASSERT_TRUE(fileIndexOf(a.get()).has_value());
    EXPECT_EQ(fileIndexOf(a.get()), fileIndexOf(aAgain.get()));  // one file, two names
    EXPECT_NE(fileIndexOf(a.get()), fileIndexOf(b.get()));
    EXPECT_NE(fileIndexOf(a.get()), fileIndexOf(folder.get()));

    DWORD attributes = 0;
    ASSERT_TRUE(attributesOf(folder.get(), attributes));
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    ASSERT_TRUE(attributesOf(b.get(), attributes));
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), 0u);
}

}  // namespace
}  // namespace orvane

#endif

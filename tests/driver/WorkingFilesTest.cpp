/*
 * Checks how working files are named and how files are copied. The naming tests are pure string
 * checks that touch no disk: a table of single steps, then a chain in which each result is the
 * next input. The copy tests run against real temporary folders, and each of them runs once per
 * Destination, so copyFile and copyToOutput must meet the same expectations, down to the text of
 * their errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "driver/WorkingFiles.h"
#include "platform/HeldFolder.h"

namespace orvane {
namespace {

struct NamingCase {
    const char* workingPath;
    const char* versionName;
    const char* next;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of NamingCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NamingCase& c, std::ostream* out) {
    *out << c.workingPath << " " << c.versionName;
}

class NextWorkingPath : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NextWorkingPath, DropsFourCharactersAndAddsTheVersion) {
    EXPECT_EQ(nextWorkingPath(GetParam().workingPath, GetParam().versionName), GetParam().next);
}

// The second row takes the first row's result as its input: versions pile up in the name and none
// is replaced. "abc", with no folder and under four characters, stays whole, while "ab" in
// "/tmp/ab" is dropped and its folder kept.
INSTANTIATE_TEST_SUITE_P(
    Names, NextWorkingPath,
    ::testing::Values(NamingCase{"C:\\Temp\\tank.set", "2.15", "C:\\Temp\\tank_2_15.set"},
                      NamingCase{"C:\\Temp\\tank_2_15.set", "2.16", "C:\\Temp\\tank_2_15_2_16.set"},
                      NamingCase{"/tmp/tank.set", "N1.07", "/tmp/tank_N1_07.set"},
                      // Four characters go, whatever they are.
                      NamingCase{"/tmp/tank.bin", "2.16", "/tmp/tank_2_16.set"},
                      NamingCase{"/tmp/data", "2.16", "/tmp/_2_16.set"},
                      NamingCase{"abc", "2.16", "abc_2_16.set"},
                      // A name shorter than four characters loses only its own.
                      NamingCase{"/tmp/ab", "2.16", "/tmp/_2_16.set"},
                      NamingCase{"/tmp/x", "2.16", "/tmp/_2_16.set"},
                      NamingCase{"/tmp/.set", "2.16", "/tmp/_2_16.set"},
                      NamingCase{"", "2.16", "_2_16.set"},
                      NamingCase{"/tmp/x.set", "1.77.02", "/tmp/x_1_77_02.set"}));

// Shares its suite name with the fixture above without a clash, because the parameterized tests
// are registered as Names/NextWorkingPath.
TEST(NextWorkingPath, NamesTheSevenFilesOfA208Input) {
    const char* versions[] = {"2.08", "2.10", "2.12", "2.13", "2.14", "2.15", "2.16"};
    std::string path = "/tmp/tank.set";
    for (const char* version : versions) {
        // Feeds each result back in: tank.set gives tank_2_08.set, which gives tank_2_08_2_10.set.
        path = nextWorkingPath(path, version);
    }
    EXPECT_EQ(path, "/tmp/tank_2_08_2_10_2_12_2_13_2_14_2_15_2_16.set");
}

TEST(FirstWorkingPath, PutsExactlyOneSeparatorBeforeTheFileName) {
#ifdef _WIN32
    EXPECT_EQ(firstWorkingPath("C:\\Temp\\", "tank.set"), "C:\\Temp\\tank.set");
    // A forward slash already counts as a separator on Windows, so no backslash is added after it.
    EXPECT_EQ(firstWorkingPath("C:/Temp/", "tank.set"), "C:/Temp/tank.set");
    EXPECT_EQ(firstWorkingPath("C:\\Temp", "tank.set"), "C:\\Temp\\tank.set");
#else
    EXPECT_EQ(firstWorkingPath("/tmp", "tank.set"), "/tmp/tank.set");
    EXPECT_EQ(firstWorkingPath("/tmp/", "tank.set"), "/tmp/tank.set");
    EXPECT_EQ(firstWorkingPath("/", "tank.set"), "/tank.set");
#endif
}

// The two copies of a call: copyFile into a working file, copyToOutput into
// the caller's output. Both behave the same in what follows.
enum class Destination { WorkingFile, Output };

class CopyFile : public ::testing::TestWithParam<Destination> {
  protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    void copy(const std::string& source, const std::string& destination) const {
        if (GetParam() == Destination::WorkingFile) {
            copyFile(source, destination);
        } else {
            // The records go to a folder of their own, outside the one that expectOnly lists.
            copyToOutput(openSource(source), source, destination,
                         HeldFolder::open(records_.path()));
        }
    }
    // Nothing but `names` in the test's folder: no new file left behind.
    void expectOnly(std::set<std::string> names) const {
        // A set, because directory_iterator gives entries in no specified order.
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            found.insert(entry.path().filename().string());
        }
        EXPECT_EQ(found, names);
    }

    test::TempDir dir_;
    test::TempDir records_;  // the working folder that records an output's new file
};

TEST_P(CopyFile, ReplacesTheWholeDestination) {
    const ByteVector source = test::seededBytes(1, 3000);
    test::writeBytes(file("a.set"), source);
    // Longer than the source: a copy that overwrote without truncating would leave 6000 bytes of
    // 0x55 at the end.
    test::writeBytes(file("b.set"), ByteVector(9000, 0x55));

    copy(file("a.set"), file("b.set"));

    EXPECT_EQ(test::readBytes(file("b.set")), source);
    EXPECT_EQ(test::readBytes(file("a.set")), source);
    expectOnly({"a.set", "b.set"});
}

TEST_P(CopyFile, CopiesBytesThatTextModeWouldChange) {
    // Windows text mode would turn \r\n into \n, stop reading at 0x1A and widen a lone \n on
    // writing; the zero byte catches code that treats the data as a C string.
    const ByteVector source{'a', '\r', '\n', 0x1A, '\n', 0x00, 'z'};
    test::writeBytes(file("a.set"), source);
    copy(file("a.set"), file("new.set"));
    EXPECT_EQ(test::readBytes(file("new.set")), source);
}

TEST_P(CopyFile, CopiesAnEmptyFileAndOneOfSeveralChunks) {
    test::writeBytes(file("a.set"), {});
    copy(file("a.set"), file("b.set"));
    EXPECT_TRUE(exists(file("b.set")));
    EXPECT_TRUE(test::readBytes(file("b.set")).empty());

    // 196625 bytes: three blocks of 64 KiB and a remainder of 17, so losing a short last block
    // shows.
    const ByteVector large = test::seededBytes(3, 3 * 64 * 1024 + 17);
    test::writeBytes(file("large.set"), large);
    copy(file("large.set"), file("b.set"));
    EXPECT_EQ(test::readBytes(file("b.set")), large);
}

TEST_P(CopyFile, LeavesAFileCopiedOntoItselfIntact) {
    const ByteVector source = test::seededBytes(2, 2822);
    test::writeBytes(file("a.set"), source);
    // Truncating the destination before reading would empty the source here.
    copy(file("a.set"), file("a.set"));
    EXPECT_EQ(test::readBytes(file("a.set")), source);
    // Also when the two texts differ but name the same file.
    copy(file("a.set"), dir_.path() + "/./a.set");
    EXPECT_EQ(test::readBytes(file("a.set")), source);
    expectOnly({"a.set"});
}

TEST_P(CopyFile, MissingSourceThrowsAndLeavesTheDestination) {
    test::writeBytes(file("b.set"), {1, 2, 3});
    try {
        copy(file("missing.set"), file("b.set"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "copyFile: can't open " + file("missing.set"));
    }
    // Holds only if the source is known to open before the destination is touched.
    EXPECT_EQ(test::readBytes(file("b.set")), (ByteVector{1, 2, 3}));
}

TEST_P(CopyFile, DestinationThatCannotBeWrittenThrowsAndLeavesNothingBehind) {
    test::writeBytes(file("a.set"), {1, 2, 3});
    std::filesystem::create_directory(file("folder"));
    const struct {
        std::string destination;
        const char* reason;
    } cases[] = {{file("folder"), "is a folder"},
                 {file("missing/b.set"), "no such file or folder"}};
    for (const auto& c : cases) {
        try {
            copy(file("a.set"), c.destination);
            // ADD_FAILURE does not return, unlike FAIL, so the second case still runs.
            ADD_FAILURE() << "no exception for " << c.destination;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "copyFile: can't write " + c.destination + ": " + c.reason);
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(file("folder")));
    EXPECT_TRUE(std::filesystem::is_empty(file("folder")));
    // Also shows that the absent parent folder "missing" was not created.
    expectOnly({"a.set", "folder"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyFile,
                         ::testing::Values(Destination::WorkingFile, Destination::Output),
                         [](const auto& param) {
                             // GoogleTest needs unique names: a third Destination would also be
                             // called WorkingFile here, and copy() would send it to copyToOutput.
                             return param.param == Destination::Output ? "Output" : "WorkingFile";
                         });

}  // namespace
}  // namespace orvane

// Names and folders at the edges, through the export: names as long as the
// file system takes, names shorter than the four characters the working-file
// rule drops, paths past 260 characters on Windows, and a temporary folder
// setting that names no folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "ExportCall.h"
#include "SettingsFileFixture.h"
#include "TemporaryDirectoryOverride.h"

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;
using ConvertCall = test::ExportCall;

// A path value for a narrow path of any length: on Windows in the \\?\ form,
// which the file functions take past 260 characters.
fs::path anyLength(const std::string& narrow) {
#ifdef _WIN32
    // That form takes no "/" and no "..": the (absolute) path is made plain
    // first.
    const fs::path plain = fs::path(narrow).lexically_normal().make_preferred();
    return fs::path(L"\\\\?\\" + plain.wstring());
#else
    return fs::path(narrow);
#endif
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
#ifdef _WIN32
    // The C++ library's listing does not take the long form.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((anyLength(folder).wstring() + L"\\*").c_str(), &found);
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << folder;
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = fs::path(found.cFileName).string();
        if (name != "." && name != "..") {
            names.insert(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
#endif
    return names;
}

// `length` characters ending in ".set".
std::string nameOfLength(std::size_t length) { return std::string(length - 4, 'n') + ".set"; }

struct LongNameCase {
    const char* name;
    std::size_t length;   // of the input's and the output's file names
    const char* version;  // of the input
    bool fits;            // every working name is within the 255 characters
};

void PrintTo(const LongNameCase& c, std::ostream* out) { *out << c.name; }

class ConvertLongNames : public test::ExportCall,
                         public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(ConvertLongNames, ConvertWhileTheWorkingNamesFitAndSaySoWhenNot) {
    const LongNameCase& c = GetParam();
    const std::string name = nameOfLength(c.length);
    test::SettingsFileContent content;
    content.version = c.version;
    test::writeBytes(anyLength(inPath(name)), test::buildSettingsFile(content));

    const int code = call(inPath(name), outPath(name));
    if (c.fits) {
        ASSERT_EQ(code, 0) << stderr_;
        EXPECT_EQ(namesIn(dir_.file("out")), (std::set<std::string>{name, "convert_log.log"}));
        return;
    }
    EXPECT_EQ(code, 1);
    // The step from 2.16 would write the input's name less ".set" plus
    // "_2_16.set": 256 characters.
    const std::string tooLong = working(name.substr(0, name.size() - 4) + "_2_16.set");
    EXPECT_EQ(stderr_,
              "SettingsFileConverter writeToFile: can't write " + tooLong + ": name too long");
    EXPECT_TRUE(resultUntouched());
    EXPECT_EQ(workingFiles(), (std::set<std::string>{name}));
    EXPECT_EQ(namesIn(dir_.file("out")), (std::set<std::string>{"convert_log.log"}));
}

INSTANTIATE_TEST_SUITE_P(Names, ConvertLongNames,
                         ::testing::Values(LongNameCase{"Newest250", 250, "2.17", true},
                                           LongNameCase{"OneStep250", 250, "2.16", true},
                                           LongNameCase{"OneStep251", 251, "2.16", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConvertCall, AShortNameKeepsTheWorkingFilesInTheTemporaryFolder) {
    test::SettingsFileContent content;
    content.version = "2.16";
    writeInput(content, "ab");

    ASSERT_EQ(call(inPath("ab"), outPath("ab")), 0) << stderr_;
    EXPECT_EQ(workingFiles(), (std::set<std::string>{"ab", "_2_16.set"}));
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in", "out", "tmp"}));
    EXPECT_EQ(test::readBytes(outPath("ab")), test::readBytes(working("_2_16.set")));
}

#ifdef _WIN32
TEST_F(ConvertCall, PathsPastTwoHundredSixtyCharactersWork) {
    // Folders of 120 characters each, so that every path is past MAX_PATH.
    const std::string deep = std::string(120, 'd') + "\\" + std::string(120, 'e');
    fs::create_directories(anyLength(dir_.file("in\\" + deep)));
    fs::create_directories(anyLength(dir_.file("out\\" + deep)));
    const std::string in = dir_.file("in\\" + deep + "\\tank.set");
    const std::string out = dir_.file("out\\" + deep + "\\tank.set");
    ASSERT_GT(out.size(), 260u);
    test::SettingsFileContent content;
    content.version = "2.15";
    test::writeBytes(anyLength(in), test::buildSettingsFile(content));

    ASSERT_EQ(call(in, out), 0) << stderr_;
    EXPECT_EQ(namesIn(dir_.file("out\\" + deep)),
              (std::set<std::string>{"tank.set", "convert_log.log"}));
    EXPECT_EQ(test::readBytes(anyLength(out)), test::readBytes(working("tank_2_15_2_16.set")));
}

// The system's query names no folder when TMP is longer than a plain path
// may be: the variable itself names it then.
TEST_F(ConvertCall, ATemporaryFolderPastTwoHundredSixtyCharactersWorks) {
    const std::string deep =
        dir_.file("tmp\\" + std::string(120, 't') + "\\" + std::string(120, 'u'));
    fs::create_directories(anyLength(deep));
    ASSERT_GT(deep.size(), 260u);
    test::SettingsFileContent content;
    content.version = "2.15";
    writeInput(content);

    ASSERT_EQ(callWithTemporaryFolder(deep), 0) << stderr_;
    const std::string workingFolder = deep + "\\OrvaneSettingsFileConverter\\";
    EXPECT_EQ(logRecords()[5], test::info("tempDirPath: " + workingFolder));
    EXPECT_EQ(test::readBytes(outPath()),
              test::readBytes(anyLength(workingFolder + "tank_2_15_2_16.set")));
}
#endif

// A temporary folder setting that names no folder: the call fails before it
// writes anything, with the folder in the message.
class ConvertWithoutATemporaryFolder : public test::ExportCall {
  protected:
    void expectRefusedUnwritten(const std::string& setting, const std::string& message) {
        test::SettingsFileContent content;
        content.version = "2.15";
        writeInput(content);
        EXPECT_EQ(callWithTemporaryFolder(setting), 1);
        std::string folder = setting;
#ifdef _WIN32
        // As the system's query gives it.
        std::replace(folder.begin(), folder.end(), '/', '\\');
        folder += "\\";
#endif
        EXPECT_EQ(stderr_, message + folder);
        EXPECT_TRUE(resultUntouched());
        EXPECT_TRUE(fs::is_empty(dir_.file("out")));
    }
};

TEST_F(ConvertWithoutATemporaryFolder, ThatIsMissing) {
    expectRefusedUnwritten(dir_.file("missing"), "temporary folder does not exist: ");
}

TEST_F(ConvertWithoutATemporaryFolder, ThatIsAFile) {
    test::writeBytes(dir_.file("file"), {1});
    expectRefusedUnwritten(dir_.file("file"), "temporary folder is not a folder: ");
}

}  // namespace
}  // namespace orvane

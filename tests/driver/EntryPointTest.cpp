// Calls the exported function of the built shared library (the DLL on
// Windows), as a host program does, on generated settings files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ConversionFolders.h"
#include "ConverterMapsLog.h"
#include "ExportCall.h"
#include "LogCapture.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "TemporaryDirectoryOverride.h"
#include "TestNames.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::error;
using test::info;
using test::LogRecord;
using test::SettingsFileContent;
using Records = std::vector<LogRecord>;

// Copies the bytes one for one, padding and NUL bytes included, so a fixed-width header field
// keeps its full width in a comparison.
std::string text(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The measInfo block of a file of `version` (header and settings data skipped).
ByteVector measInfoOf(const ByteVector& file, const std::string& version) {
    // The entry is used without a null check, so the version must be a name the catalogue knows.
    const VersionEntry* entry = findEntryByName(version);
    // The measInfo block runs from here to the end of the file. For 2.17 it starts at 50 + 2740 =
    // 2790, for 3.28 at 62 + 466 = 528.
    const auto start = static_cast<std::size_t>(entry->headerSize + entry->settingsSize);
    return ByteVector(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

using ConvertCall = test::ExportCall;
using test::convertedText;
using test::failureTail;
using test::kResultBufferSize;
using test::kUntouched;
using test::notConvertedText;
using test::successTail;
using test::tail;

// One upgrade path. The newest version is kept apart from the list because no working file is
// named after it: a file's name lists the versions already left behind. With extraHeaderInfo
// false, the extra text of the converted file is not compared.
struct ChainCase {
    std::vector<std::string> versions;  // the input's version and each one passed
    std::string newest;
    bool extraHeaderInfo;
};

// Found by GoogleTest through the argument's namespace. It makes a failure report show the
// starting version instead of a dump of the struct's bytes.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.versions.front(); }

// Joins the fixture that calls the export with a ChainCase parameter, so that the test body can
// use both call() and GetParam().
class ConvertChain : public ConvertCall, public ::testing::WithParamInterface<ChainCase> {};

// Runs one call over a whole chain, then checks its traces from outside (result text, working
// files, output, log) and finally reads the output back with the library's own reader.
TEST_P(ConvertChain, ConvertsStepByStepToTheNewestVersion) {
    const ChainCase& c = GetParam();
    SettingsFileContent content;
    content.version = c.versions.front();
    content.deviceName = "TANK NORTH 7";
    content.deviceId = "0815-4711";
    content.extraHeaderInfo = "EXTRA";
    // Differs from the fixture's usual length of 32, so a step that assumed a fixed block length
    // would show up in the size and content checks below.
    content.measInfoLength = 301;
    const ByteVector input = writeInput(content);

    // Fatal on failure, because the checks that follow read files which exist only after a
    // successful call.
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(resultText(), convertedText(content.version, "TANK NORTH 7", "0815-4711", c.newest));
    EXPECT_EQ(stderr_, "");

    // The working copy, then one file per step, named after the versions passed.
    EXPECT_EQ(test::readBytes(working("tank.set")), input);
    // The name grows by the version each step starts from. For 2.15 to 2.17 the loop expects
    // tank_2_15.set and then tank_2_15_2_16.set; the last one already holds 2.17 data although its
    // name ends in 2_16.
    std::string name = "tank";
    for (const std::string& version : c.versions) {
        name += "_" + test::versionNameElement(version);
        EXPECT_TRUE(fs::exists(working(name + ".set"))) << name;
    }
    const ByteVector output = test::readBytes(outPath());
    // After the loop the name is that of the last step's file, and the output must be a
    // byte-for-byte copy of it.
    EXPECT_EQ(test::readBytes(working(name + ".set")), output);

    const VersionEntry* target = findEntryByName(c.newest);
    // The size follows from the target version alone plus the untouched measInfo block: for 2.17
    // that is 50 + 2740 + 301 = 3091 bytes.
    EXPECT_EQ(output.size(), static_cast<std::size_t>(target->headerSize + target->settingsSize) +
                                 content.measInfoLength);
    // The steps may resize the settings data in front of this block but must carry the block
    // itself over unchanged, even though its offset moves.
    EXPECT_EQ(measInfoOf(output, c.newest), measInfoOf(input, content.version));

    // Read before the output is opened below, so these are the records of the call alone.
    const Records records = logRecords();
    EXPECT_EQ(tail(records, 5), successTail());

    // The SettingsFile constructor and getters write log records as they run, so the capture has
    // to be in place before the object is built.
    test::LogCapture readBack;
    SettingsFile converted(outPath());
    EXPECT_EQ(converted.version().name, c.newest);
    EXPECT_EQ(converted.deviceName(), "TANK NORTH 7");
    EXPECT_EQ(converted.deviceID(), "0815-4711");
    // In the 50-byte header of 2.17 the header ends where the extra text would begin, so there is
    // nothing to compare for that target.
    if (c.extraHeaderInfo) {
        EXPECT_EQ(converted.extraHeaderInfo(), "EXTRA");
    }
    EXPECT_EQ(converted.settingsData().size(), static_cast<std::size_t>(target->settingsSize));
}

// Test names are built from the first version of a row, and GoogleTest rejects duplicates, so two
// rows must not start with the same version. A list names the real steps: 2.08 goes straight to
// 2.10, without a 2.09. The rows that start in mid-chain check that conversion enters at the
// input's own version.
INSTANTIATE_TEST_SUITE_P(
    Families, ConvertChain,
    ::testing::Values(
        ChainCase{{"2.08", "2.10", "2.12", "2.13", "2.14", "2.15", "2.16"}, "2.17", false},
        ChainCase{{"2.15", "2.16"}, "2.17", false},
        ChainCase{{"N1.03", "N1.04", "N1.05", "N1.06", "N1.07"}, "N1.08", true},
        ChainCase{{"N1.07"}, "N1.08", true},
        ChainCase{{"2.53", "2.54", "2.55", "2.56", "2.57", "2.58"}, "2.59", true},
        ChainCase{{"3.25", "3.26", "3.27"}, "3.28", true},
        ChainCase{{"3.26", "3.27"}, "3.28", true}),
    [](const auto& param) { return test::versionCaseName(param.param.versions.front()); });

// Pins the sizes as plain numbers, independent of the catalogue that the chain test relies on.
TEST_F(ConvertCall, A208FileBecomesA2740ByteBlockOf217) {
    SettingsFileContent content;
    content.version = "2.08";
    writeInput(content);
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    // Six steps ran before the one that reads 2.16, so the name carries seven versions and the
    // file is the final 2.17 result.
    const ByteVector last = test::readBytes(working("tank_2_08_2_10_2_12_2_13_2_14_2_15_2_16.set"));
    EXPECT_EQ(last.size(), 50u + 2740u + content.measInfoLength);
    // The version field begins at byte 39 and fills the rest of the 50-byte header: ten characters
    // padded with spaces, then a semicolon, 11 bytes in all.
    EXPECT_EQ(text(ByteVector(last.begin() + 39, last.begin() + 50)), "2.17      ;");
}

// Takes a version name as its parameter. Each value must be one that has no further step, or the
// copy would not stay equal to the input.
class ConvertNewest : public ConvertCall, public ::testing::WithParamInterface<const char*> {};

// With no step to run, the file still passes through the working folder, but as a single copy that
// goes to the output as it is.
TEST_P(ConvertNewest, CopiesTheFileUnchanged) {
    SettingsFileContent content;
    content.version = GetParam();
    content.deviceName = "ABC";
    content.deviceId = "42";
    const ByteVector input = writeInput(content);

    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(resultText(), notConvertedText(GetParam(), "ABC", "42"));
    EXPECT_EQ(test::readBytes(outPath()), input);
    EXPECT_EQ(test::readBytes(working("tank.set")), input);
    // The exact set proves that no step file was written. The folder's own bookkeeping files, such
    // as the lock, are not part of what workingFiles() gives.
    EXPECT_EQ(workingFiles(), (std::set<std::string>{"tank.set"}));
    EXPECT_EQ(tail(logRecords(), 5), successTail());
}

// The first four are the targets of the chains above; 1.77.02 has no chain there and is covered as
// a version that stays as it is.
INSTANTIATE_TEST_SUITE_P(Versions, ConvertNewest,
                         ::testing::Values("2.17", "N1.08", "2.59", "3.28", "1.77.02"),
                         [](const auto& param) { return test::versionCaseName(param.param); });

// Fills the 24-byte name field and the 12-byte id field completely and uses a seven-character
// version, which gives a caller the text length to reckon with when sizing its buffer.
TEST_F(ConvertCall, LongestResultTextHas163CharactersAndWritesNoMore) {
    SettingsFileContent content;
    content.version = "1.77.02";
    content.deviceName = std::string(24, 'N');
    content.deviceId = std::string(12, 'I');
    writeInput(content);

    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(resultText(),
              notConvertedText("1.77.02", std::string(24, 'N'), std::string(12, 'I')));
    EXPECT_EQ(resultText().size(), 163u);
    // The 163 characters take indexes 0 to 162 and the terminating NUL takes 163, so from 164 on
    // the buffer must still hold the fill character.
    for (std::size_t i = 164; i < kResultBufferSize; ++i) {
        EXPECT_EQ(result_[i], kUntouched) << i;
    }
}

// One input that must be refused. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores. makeInput gets the input path and may leave it without a file.
// The message must match the whole stderr text, and the log must end with it as well.
struct FailureCase {
    const char* name;
    std::function<void(const std::string& path)> makeInput;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The same call fixture with a FailureCase as its parameter.
class ConvertFailure : public ConvertCall, public ::testing::WithParamInterface<FailureCase> {};

// Checks a failed call from both sides: what existed before it is unchanged, and the process can
// go on to convert another file.
TEST_P(ConvertFailure, GivesOneAndLeavesEverythingAsItWas) {
    GetParam().makeInput(inPath());
    // The MissingInput row creates no file, so reading the input is skipped before the call and
    // its comparison after it.
    const bool inputExists = fs::exists(inPath());
    const ByteVector input = inputExists ? test::readBytes(inPath()) : ByteVector{};
    // An earlier output is planted so that a call which truncated or deleted the target before
    // failing would be noticed.
    const ByteVector oldOutput{'o', 'l', 'd'};
    test::writeBytes(outPath(), oldOutput);

    EXPECT_EQ(call(inPath(), outPath()), 1);
    EXPECT_EQ(stderr_, GetParam().message);
    EXPECT_TRUE(resultUntouched());
    EXPECT_EQ(test::readBytes(outPath()), oldOutput);
    if (inputExists) {
        EXPECT_EQ(test::readBytes(inPath()), input);
    }
    // The log is written even when the input is missing, and its length here marks where the next
    // call's records have to start.
    const Records records = logRecords();
    EXPECT_EQ(tail(records, 6), failureTail(GetParam().message));

    // The next call in the same process opens the log again and converts.
    SettingsFileContent good;
    good.version = "3.27";
    test::writeSettingsFile(inPath("good.set"), good);
    EXPECT_EQ(call(inPath("good.set"), outPath("good.set")), 0) << stderr_;
    const Records after = logRecords();
    // Fatal, because the next line indexes the first record after the old ones. This also shows
    // that the second call appended to the log instead of replacing it.
    ASSERT_GT(after.size(), records.size());
    EXPECT_EQ(after[records.size()], test::usingDllVersionRecord());
    EXPECT_EQ(tail(after, 5), successTail());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConvertFailure,
                         ::testing::Values(FailureCase{"UnknownVersion",
                                                       [](const std::string& path) {
                                                           SettingsFileContent content;
                                                           content.version = "2.17";
                                                           // The file is laid out as 2.17 but its version field
                                                           // says 2.18, so the refusal comes from the version
                                                           // text and not from a damaged layout.
                                                           content.versionField = "2.18";
                                                           test::writeSettingsFile(path, content);
                                                       },
                                                       "Invalid settings file"},
                                           FailureCase{"WrongCrc",
                                                       [](const std::string& path) {
                                                           SettingsFileContent content;
                                                           content.version = "2.08";
                                                           ByteVector bytes =
                                                               test::buildSettingsFile(content);
                                                           // Flips one bit 100 bytes into the settings data,
                                                           // past the 50-byte header. The header stays readable
                                                           // and the version is found, so the checksum is what
                                                           // fails.
                                                           bytes[50 + 100] ^= 0x01;
                                                           test::writeBytes(path, bytes);
                                                       },
                                                       "Wrong CRC"},
                                           FailureCase{"MissingInput", [](const std::string&) {},
                                                       "Invalid settings file"},
                                           FailureCase{"TruncatedInput",
                                                       [](const std::string& path) {
                                                           SettingsFileContent content;
                                                           content.version = "N1.05";
                                                           ByteVector bytes =
                                                               test::buildSettingsFile(content);
                                                           // Cuts the file after the version field that starts
                                                           // at byte 39, so the version can still be read while
                                                           // the data behind it is missing.
                                                           bytes.resize(62);
                                                           test::writeBytes(path, bytes);
                                                       },
                                                       "Invalid settings file"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The conversion itself works here; it is the last copy to the output that fails. The folder must
// stay empty, without a leftover of that copy.
TEST_F(ConvertCall, OutputPathThatIsAFolderFailsAndStaysAFolder) {
    SettingsFileContent content;
    content.version = "2.16";
    writeInput(content);
    const std::string folder = outPath("folder");
    fs::create_directories(folder);

    EXPECT_EQ(call(inPath(), folder), 1);
    EXPECT_EQ(stderr_, "copyFile: can't write " + folder + ": is a folder");
    EXPECT_TRUE(resultUntouched());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(tail(logRecords(), 6),
              failureTail("copyFile: can't write " + folder + ": is a folder"));
}

// The log belongs in the output's parent folder and is opened before the input is copied, which is
// why no working copy may exist after this failure.
TEST_F(ConvertCall, OutputFolderThatCannotHoldTheLogFailsBeforeAnythingIsWritten) {
    SettingsFileContent content;
    content.version = "2.16";
    writeInput(content);
    // A regular file where the output's folder should be: neither the log nor
    // the output can be created there, not even by root.
    const std::string notAFolder = dir_.file("out/not-a-folder");
    test::writeBytes(notAFolder, {'x'});

    EXPECT_EQ(call(inPath(), notAFolder + "/tank.set"), 1);
    // With a start position of 0, rfind gives 0 only if the text begins with this prefix. What
    // follows the prefix is not compared.
    EXPECT_EQ(
        stderr_.rfind("Failed opening file " + notAFolder + "/convert_log.log for writing", 0), 0u)
        << stderr_;
    EXPECT_TRUE(resultUntouched());
    EXPECT_EQ(test::readBytes(notAFolder), (ByteVector{'x'}));
    EXPECT_FALSE(fs::exists(working("tank.set")));

    // The failed call left no logger behind.
    EXPECT_EQ(call(inPath(), outPath()), 0) << stderr_;
}

// Conversion in place: the steps work on the copy in the working folder, and the input's path is
// written with the finished result.
TEST_F(ConvertCall, OutputThatIsTheInputIsReplacedByTheConvertedFile) {
    SettingsFileContent content;
    content.version = "2.14";
    writeInput(content);

    ASSERT_EQ(call(inPath(), inPath()), 0) << stderr_;
    const ByteVector replaced = test::readBytes(inPath());
    // Three steps lead from 2.14 to 2.17, and the last of them reads 2.16, hence the name of the
    // file compared here.
    EXPECT_EQ(replaced, test::readBytes(working("tank_2_14_2_15_2_16.set")));
    EXPECT_EQ(text(ByteVector(replaced.begin() + 39, replaced.begin() + 43)), "2.17");
}

TEST_F(ConvertCall, OutputThatIsAnInputOfTheNewestVersionKeepsIt) {
    SettingsFileContent content;
    content.version = "N1.08";
    const ByteVector input = writeInput(content);

    ASSERT_EQ(call(inPath(), inPath()), 0) << stderr_;
    EXPECT_EQ(test::readBytes(inPath()), input);
    // No file with this suffix may stay beside the input once the call has returned.
    EXPECT_FALSE(fs::exists(inPath() + ".partial"));
}

// The first call makes the working folder, so that the test can then put its own input there under
// the very name the working copy would get. Copying that file onto itself must not empty it.
TEST_F(ConvertCall, InputInTheWorkingFolderStaysIntact) {
    SettingsFileContent content;
    content.version = "N1.06";
    writeInput(content);
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    const ByteVector input = test::writeSettingsFile(working("tank.set"), content);

    ASSERT_EQ(call(working("tank.set"), outPath()), 0) << stderr_;
    EXPECT_EQ(test::readBytes(working("tank.set")), input);
    // The conversion must still run from the file in place: N1.06 passes N1.07 on its way to
    // N1.08, and the second step's file is the output.
    EXPECT_EQ(test::readBytes(outPath()), test::readBytes(working("tank_N1_06_N1_07.set")));
}

// A folder stands where the working folder's lock belongs, so that it cannot
// be locked: the call fails with the reason and converts nothing.
TEST_F(ConvertCall, AWorkingFolderThatCannotBeLockedFailsTheCallAndConvertsNothing) {
    SettingsFileContent content;
    content.version = "2.15";
    writeInput(content);
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    // Clears what the first call left, so that the later check for an empty folder speaks about
    // the second call. The lock is not in this list and is removed separately below.
    for (const std::string& name : workingFiles()) {
        fs::remove(working(name));
    }
    fs::remove(working(".~sfc.lock"));
    // A folder under this name cannot be opened as a lock file, whatever rights the test runs
    // with.
    fs::create_directory(working(".~sfc.lock"));
    const ByteVector old{'o', 'l', 'd'};
    test::writeBytes(outPath(), old);

    EXPECT_EQ(call(inPath(), outPath()), 1);
    EXPECT_EQ(stderr_.rfind("can't lock the working folder " + folders_.workingFolder() + ": ", 0),
              0u)
        << stderr_;
    EXPECT_TRUE(resultUntouched());
    EXPECT_EQ(test::readBytes(outPath()), old);
    EXPECT_TRUE(workingFiles().empty());
    // The log must end with the same text the caller saw on stderr, including the part after the
    // prefix that the test does not spell out.
    EXPECT_EQ(tail(logRecords(), 6), test::failureTail(stderr_));
}

// An input named as the working folder's own files would be copied over
// them: it is refused.
TEST_F(ConvertCall, AnInputNamedAsAFileOfTheWorkingFolderIsRefused) {
    SettingsFileContent content;
    content.version = "2.15";
    writeInput(content, ".~sfc.new");
    EXPECT_EQ(call(inPath(".~sfc.new"), outPath()), 1);
    EXPECT_EQ(stderr_, "copyFile: can't write " + working(".~sfc.new") +
                           ": a name the working folder keeps for itself");
    EXPECT_FALSE(fs::exists(outPath()));
}

// A file of the user's in the system temporary folder (a download,
// /tmp/tank.set) is never a working file: another conversion of any
// tank.set leaves it as it is.
TEST_F(ConvertCall, AFileInTheSystemTemporaryFolderIsNeverAWorkingFile) {
    SettingsFileContent own;
    own.version = "2.15";
    own.deviceName = "DOWNLOADED";
    // The file lies directly in the temporary folder, one level above the working folder, and
    // shares its name with the input of the other conversion.
    const std::string downloaded = dir_.file("tmp/tank.set");
    const ByteVector original = test::writeSettingsFile(downloaded, own);
    SettingsFileContent other;
    other.version = "2.08";
    other.deviceName = "OTHER-DEVICE";
    writeInput(other);

    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    EXPECT_EQ(test::readBytes(downloaded), original);
    // The working folder still holds a tank.set from the other device. The result must name
    // DOWNLOADED, which shows that the old working copy was replaced and not reused.
    ASSERT_EQ(call(downloaded, outPath("downloaded.set")), 0) << stderr_;
    EXPECT_NE(resultText().find("Device name: DOWNLOADED"), std::string::npos) << resultText();
    EXPECT_EQ(test::readBytes(downloaded), original);
}

// One step leads from 3.27 to 3.28, so the output path is the very file that step has just
// written. The final copy has source and target in common and must not truncate it.
TEST_F(ConvertCall, OutputThatNamesTheLastWorkingFileStaysIntact) {
    SettingsFileContent content;
    content.version = "3.27";
    writeInput(content);

    ASSERT_EQ(call(inPath(), working("tank_3_27.set")), 0) << stderr_;
    const ByteVector last = test::readBytes(working("tank_3_27.set"));
    // The header, the settings data and the default 32 bytes of measInfo make 62 + 466 + 32 = 560
    // bytes.
    EXPECT_EQ(last.size(), 62u + 466u + content.measInfoLength);
    EXPECT_EQ(text(ByteVector(last.begin() + 39, last.begin() + 43)), "3.28");
}

TEST_F(ConvertCall, BareOutputFileNamePutsTheLogIntoTheCurrentFolder) {
    SettingsFileContent content;
    content.version = "2.58";
    writeInput(content);
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back right after the call and
    // before any fatal check, because a failed ASSERT leaves the function and later tests would
    // then run in the wrong folder.
    fs::current_path(dir_.file("out"));
    const int code = call(inPath(), "bare.set");
    fs::current_path(previous);

    ASSERT_EQ(code, 0) << stderr_;
    EXPECT_TRUE(fs::exists(dir_.file("out/bare.set")));
    const Records records = logRecords();
    // Guards the two indexed reads below: record 3 is the output path and record 4 its parent,
    // which is empty for a bare name.
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(records[3], info("outPath: bare.set"));
    EXPECT_EQ(records[4], info("outParentPath: "));
    EXPECT_EQ(tail(records, 5), successTail());
}

TEST_F(ConvertCall, NullArgumentGivesOneAndTouchesNothing) {
    SettingsFileContent content;
    content.version = "2.58";
    writeInput(content);
    // Held in named strings so that the pointers from c_str() stay valid through the three calls.
    const std::string in = inPath();
    const std::string out = outPath();
    // Passes null for one argument at a time with the other two valid, so each check is met on its
    // own. The absence of a log and a working copy shows that the arguments are checked before any
    // file is opened.
    EXPECT_EQ(callRaw(nullptr, out.c_str(), result_), 1);
    EXPECT_EQ(callRaw(in.c_str(), nullptr, result_), 1);
    EXPECT_EQ(callRaw(in.c_str(), out.c_str(), nullptr), 1);
    EXPECT_EQ(stderr_, "OrvaneSettingsFileConverter_convert: null argument");
    EXPECT_TRUE(resultUntouched());
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_FALSE(fs::exists(working("tank.set")));
}

TEST_F(ConvertCall, TwoCallsAppendToTheSameLog) {
    SettingsFileContent content;
    content.version = "2.57";
    writeInput(content);
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    const std::size_t first = logRecords().size();
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    const Records both = logRecords();
    // Both calls must log the same number of records, so a record written once per process, at the
    // first call alone, would break this. The check is fatal because the indexes below depend on
    // it.
    ASSERT_EQ(both.size(), 2 * first);
    EXPECT_EQ(both[first - 1], info("END"));
    EXPECT_EQ(both[first], test::usingDllVersionRecord());
}

#ifndef _WIN32
TEST_F(ConvertCall, TemporaryFolderWithATrailingSeparatorGetsNoSecondOne) {
    // Replaces the temporary folder for this test with the same path and two extra separators, as
    // an environment variable may hold it.
    test::TemporaryDirectoryOverride trailing(dir_.file("tmp") + "//");
    SettingsFileContent content;
    content.version = "3.27";
    writeInput(content);
    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;
    const Records records = logRecords();
    // Record 5 is the working folder's path, and it must be the same as without the extra
    // separators. The loop below checks that file paths built from it are clean in the same way.
    EXPECT_EQ(records[5], info("tempDirPath: " + folders_.workingFolder()));
    bool found = false;
    for (const LogRecord& record : records) {
        found |= record == info("SettingsFile constructor: got file at " + working("tank.set"));
    }
    EXPECT_TRUE(found);
}
#endif

// The checksum of the settings data block of a whole file of `version`.
std::uint16_t fileChecksum(const ByteVector& file, const std::string& version) {
    // As in measInfoOf, the version must be in the catalogue, since the entry is used unchecked.
    const VersionEntry* entry = findEntryByName(version);
    const auto header = static_cast<std::ptrdiff_t>(entry->headerSize);
    // Covers exactly the settings data, without header or measInfo. The file must hold at least
    // that many bytes.
    const ByteVector block(file.begin() + header, file.begin() + header + entry->settingsSize);
    return test::blockChecksum(block, static_cast<std::size_t>(entry->checksumWidth));
}

// The 14 records of reading one valid settings file.
Records readerRecords(const std::string& path, const std::string& version, std::int32_t id,
                      const ByteVector& file) {
    // The expected records are for a valid file, so one computed value stands for both the stored
    // and the calculated checksum in the record below.
    const std::string crc = std::to_string(fileChecksum(file, version));
    const std::string trimmedName = text(ByteVector(file.begin(), file.begin() + 24));
    // Cuts the padding, which trimmedName still holds despite its name. For TANK-01 the last
    // character that is no space is at 6, so seven are kept. In a blank field the search gives
    // npos, and npos + 1 wraps to 0, which leaves an empty text.
    const std::string name = trimmedName.substr(0, trimmedName.find_last_not_of(' ') + 1);
    const std::string rawId = text(ByteVector(file.begin() + 26, file.begin() + 38));
    const std::string deviceId = rawId.substr(0, rawId.find_last_not_of(' ') + 1);
    // Takes bytes 50 to 61 for any version. Behind a 50-byte header these are already settings
    // data, so the expected text is read from the file itself, up to the first NUL or over all 12
    // bytes if there is none.
    const std::string rawExtra = text(ByteVector(file.begin() + 50, file.begin() + 62));
    const std::string extra = rawExtra.substr(0, rawExtra.find('\0'));
    const std::string ids = std::to_string(id);
    // The order is that of one read: version, settings data, checksum, header texts, measInfo. The
    // double spaces belong to the texts: the first record has an empty version string in that
    // place. The id is the version's number, 7 for 2.15 and 8 for 2.16.
    return {
        info("SoftwareVersion constructor: 0 for 5 with  string"),
        info("SettingsFile constructor: got file at " + path),
        info("SettingsFile constructor: Found version " + version),
        info("SoftwareVersion constructor: " + ids + " for 5 with " + version + " string"),
        info("SettingsFile convertToVector: version " + ids + " from " + path),
        info("SettingsFile convertToVector: done"),
        info("SettingsFileValidator::isValid checking fileChecksum " + crc +
             " against calculatedChecksum " + crc),
        info("SettingsFile getDeviceName: " + name),
        info("SettingsFile getDeviceID:  " + path),
        info("SettingsFile getDeviceID: " + deviceId),
        info("SettingsFile getExtraHeaderInfo:  " + path),
        info("SettingsFile getExtraHeaderInfo: " + extra),
        info("SettingsFile convertMeasInfoToVector: version " + version + " from " + path),
        info("SettingsFile convertMeasInfoToVector: done"),
    };
}

// The record of a new CRC shows it in octal, while the reader's records show the same value in
// decimal: 4660 would appear here as 11064.
std::string octalCrc(const ByteVector& file, const std::string& version) {
    std::ostringstream octal;
    octal << std::oct << fileChecksum(file, version);
    return octal.str();
}

// The records of writing one file. The sizes are the byte counts of the two blocks, such as 2675
// and 32 for the 2.16 file below.
Records writeRecords(const std::string& path, std::size_t settingsSize, std::size_t measInfo) {
    return {
        info("SettingsFileConverter writeToFile: " + path),
        info("SettingsFileConverter writeToFile: header"),
        info("SettingsFileConverter writeToFile: settings data of " + std::to_string(settingsSize) +
             " chars"),
        info("SettingsFileConverter writeToFile: measInfo data of " + std::to_string(measInfo) +
             " chars"),
        info("SettingsFileConverter writeToFile: done writing"),
    };
}

// Lines of the 2.16->2.17 step's rules as they are applied.
constexpr const char* k216To217Apply = R"(ConvertRuleResize Apply rule at 445, size 4, value 0 
ConvertRuleSetDefaultValue Apply rule at 454 offset: 33 33 53 C0 
ConvertRuleResize Apply rule at 2642, size 61, value 0 
ConvertRuleSetDefaultValue Apply rule at 2651 offset: 1E 00 00 00 
ConvertRuleSetDefaultValue Apply rule at 2655 offset: 20 4E 00 00 
ConvertRuleSetDefaultValue Apply rule at 2659 offset: E8 03 00 00 
ConvertRuleSetDefaultValue Apply rule at 2663 offset: 1E 00 00 00 
ConvertRuleSetDefaultValue Apply rule at 2667 offset: 20 4E 00 00 
ConvertRuleSetDefaultValue Apply rule at 2671 offset: E8 03 00 00 
ConvertRuleSetDefaultValue Apply rule at 2675 offset: 1E 00 00 00 
ConvertRuleSetDefaultValue Apply rule at 2679 offset: 20 4E 00 00 
ConvertRuleSetDefaultValue Apply rule at 2683 offset: E8 03 00 00 
ConvertRuleSetDefaultValue Apply rule at 2687 offset: 1E 00 00 00 
ConvertRuleSetDefaultValue Apply rule at 2691 offset: 20 4E 00 00 
ConvertRuleSetDefaultValue Apply rule at 2695 offset: E8 03 00 00 
ConvertRuleSetDefaultValue Apply rule at 2699 offset: 1E 00 00 00 
ConvertRuleSetDefaultValue Apply rule at 2703 offset: 20 4E 00 00 
ConvertRuleSetDefaultValue Apply rule at 2707 offset: E8 03 00 00 
ConvertRuleSetDefaultValue Apply rule at 2711 offset: 00 
)";

// Compares the complete log of a two-step conversion, so a record added, dropped or moved anywhere
// in the call fails here. The expected list is put together after the call, because the checksums
// in it come from the files the call wrote.
TEST_F(ConvertCall, LogsEveryRecordOfASuccessfulCallInOrder) {
    SettingsFileContent content;
    content.version = "2.15";
    content.deviceName = "TANK-01";
    content.deviceId = "7";
    const ByteVector input = writeInput(content);
    const std::string tempDir = folders_.workingFolder();

    ASSERT_EQ(call(inPath(), outPath()), 0) << stderr_;

    const std::string first = working("tank.set");
    const std::string second = working("tank_2_15.set");
    const std::string third = working("tank_2_15_2_16.set");
    const ByteVector secondFile = test::readBytes(second);
    const ByteVector output = test::readBytes(outPath());
    const std::string outParent = dir_.file("out");

    // The version is spelled out here, unlike in the other tests, so this line has to be changed
    // along with the library's version.
    Records expected{
        info("Using DLL version v1.0.13"),   info("inFileFullPath: " + inPath()),
        info("inFileName: tank.set"),        info("outPath: " + outPath()),
        info("outParentPath: " + outParent), info("tempDirPath: " + tempDir),
        info("Conversion started"),
    };
    // Appends to the list above by reference, so the calls below have to stand in the order of the
    // log.
    auto append = [&expected](const Records& more) {
        expected.insert(expected.end(), more.begin(), more.end());
    };
    append(test::infoLines(test::kConverterMapsBuildLog));
    // The 7 passed here is the number of version 2.15. It only happens to equal the device id of
    // the content.
    append(readerRecords(inPath(), "2.15", 7, input));
    append({info("Found version: 2.15")});
    // Step 2.15->2.16: no rules.
    append(readerRecords(first, "2.15", 7, input));
    // This step applies no rules, yet it computes and logs a new checksum before the file is
    // written.
    append({info("SettingsFileConverter convert from 2.15 to 2.16"),
            info("SettingsFileConverter convert new CRC: " + octalCrc(secondFile, "2.16"))});
    append(writeRecords(second, 2675, 32));
    // Step 2.16->2.17: nineteen rules.
    append(readerRecords(second, "2.16", 8, secondFile));
    append({info("SettingsFileConverter convert from 2.16 to 2.17")});
    // The two resize rules in these lines add 4 and 61 bytes, which takes the settings data from
    // 2675 to the 2740 bytes written next.
    append(test::infoLines(k216To217Apply));
    append({info("SettingsFileConverter convert new CRC: " + octalCrc(output, "2.17"))});
    append(writeRecords(third, 2740, 32));
    append(successTail());

    // The header gives 7 records, the first read 15 with the found version, the steps 21 and 40,
    // and the end 5. That leaves 83 for the building of the maps. The fixed total also catches a
    // helper that yields too few lines.
    EXPECT_EQ(expected.size(), 171u);
    EXPECT_EQ(logRecords(), expected);
    EXPECT_EQ(resultText(), convertedText("2.15", "TANK-01", "7", "2.17"));
}

}  // namespace
}  // namespace orvane

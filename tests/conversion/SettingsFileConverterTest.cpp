/*
 * Runs single conversion steps on generated settings files and checks the converted block, the
 * written file, the log and the failures. The fixture writes an input file into the log capture's
 * folder and opens it; a test then builds a converter from two version ids and a rule list. It
 * calls convert() for the block alone, or writeToFile(), which converts first and then writes
 * header, block and measInfo data. Converting changes the block inside the SettingsFile itself, so
 * outputs are compared with that block after the call, while input_ keeps the bytes as they were
 * on disk. Failure tests also look at what is left in the folder.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"
#include "conversion/ConvertRuleResize.h"
#include "conversion/ConvertRuleSetDefaultValue.h"
#include "conversion/SettingsFileConverter.h"
#include "log/DiagnosticLog.h"

#ifndef _WIN32
#    include <sys/resource.h>
#endif

namespace orvane {
namespace {

using test::error;
using test::info;
using test::LogRecord;
using test::SettingsFileContent;
using Records = std::vector<LogRecord>;

// With no rules a step changes nothing in the block but its checksum field. The caller owns the
// list and hands it to the converter by a move.
Owned<RuleList> emptyRules() { return makeOwned<RuleList>(); }

// The log gives the checksum in base 8 without a prefix: 255 becomes "377".
std::string octal(unsigned value) {
    std::ostringstream text;
    text << std::oct << value;
    return text.str();
}

// Serves byte vectors and log records alike. The range isn't checked: from + length must not go
// beyond the end.
template <typename Sequence>
Sequence slice(const Sequence& items, std::size_t from, std::size_t length) {
    return Sequence(items.begin() + static_cast<std::ptrdiff_t>(from),
                    items.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// A log for the test, a generated input file and the converter under test.
class SettingsFileConverterTest : public ::testing::Test {
  protected:
    std::unique_ptr<SettingsFile> read(const SettingsFileContent& content,
                                       const std::string& name = "in.set") {
        const std::string path = log_.dir().file(name);
        // Kept as the reference for what the step must carry over; another call to read() replaces
        // it.
        input_ = test::writeSettingsFile(path, content);
        return std::make_unique<SettingsFile>(path);
    }
    std::string path(const std::string& name) const { return log_.dir().file(name); }
    Records records() { return log_.records(); }
    // Returns a set because a directory is listed in no fixed order. The log lies in the same
    // folder, so its name is among the results.
    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(log_.dir().path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    test::LogCapture log_;
    ByteVector input_;
};

// One step between two version ids, with the width in bytes of the target's checksum field.
struct ChecksumCase {
    const char* from;
    std::int32_t fromId;
    std::int32_t toId;
    std::size_t width;
};

void PrintTo(const ChecksumCase& c, std::ostream* out) { *out << c.from; }

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ConverterChecksum : public SettingsFileConverterTest,
                          public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ConverterChecksum, StoresTheNewChecksumLowByteFirstInTheTargetsField) {
    const ChecksumCase& c = GetParam();
    SettingsFileContent content;
    content.version = c.from;
    auto file = read(content);
    // Change a covered byte, so that the stored checksum no longer fits.
    file->settingsData()[0] ^= 0xFF;
    const SettingsFileConverter converter(c.fromId, c.toId, emptyRules());

    const ByteVector converted = converter.convert(*file);

    // The returned block equals the file's own after the call: the step has changed the
    // SettingsFile it was given.
    EXPECT_EQ(converted, file->settingsData());
    const std::size_t n = converted.size();
    const std::uint16_t crc = test::blockChecksum(converted, c.width);
    const auto low = static_cast<std::uint8_t>(crc & 0xFF);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    if (c.width == 4) {
        // A field of four bytes holds the 16-bit checksum twice: 0xABCD is stored as CD AB CD AB,
        // and as CD AB in a field of two.
        EXPECT_EQ(slice(converted, n - 4, 4), (ByteVector{low, high, low, high}));
    } else {
        EXPECT_EQ(slice(converted, n - 2, 2), (ByteVector{low, high}));
    }
    // Everything before the field is the block as it was.
    ByteVector expectedStart =
        slice(input_, input_.size() - content.measInfoLength - n, n - c.width);
    // The block is found by counting back from the end of the input, so the header's size isn't
    // needed. input_ still has the unflipped first byte, so the flip is repeated here.
    expectedStart[0] ^= 0xFF;
    EXPECT_EQ(slice(converted, 0, n - c.width), expectedStart);

    const Records all = records();
    ASSERT_GE(all.size(), 3u);
    // Without rules the last three records are the constructor's line, the line with the version
    // names and the checksum line.
    EXPECT_EQ(all[all.size() - 3],
              info("SettingsFileConverter construct from " + std::to_string(c.fromId) + " to " +
                   std::to_string(c.toId)));
    EXPECT_EQ(all.back(), info("SettingsFileConverter convert new CRC: " + octal(crc)));
}

// One step from each family; the 2.x step from 2.15 is the one with the four-byte field.
INSTANTIATE_TEST_SUITE_P(Families, ConverterChecksum,
                         ::testing::Values(ChecksumCase{"2.15", 7, 8, 4},
                                           ChecksumCase{"N1.03", 10, 11, 2},
                                           ChecksumCase{"2.53", 16, 17, 2},
                                           ChecksumCase{"3.25", 23, 24, 2}),
                         [](const auto& param) { return test::versionCaseName(param.param.from); });

TEST_F(SettingsFileConverterTest, ConvertLogsTheVersionNamesThenTheRulesThenTheCrc) {
    SettingsFileContent content;
    content.version = "2.16";
    auto file = read(content);
    auto rules = emptyRules();
    rules->push_back(makeOwned<ConvertRuleSetDefaultValue>(2, std::uint8_t{7}));
    const SettingsFileConverter converter(8, 9, std::move(rules));
    records();
    // Started after the rule and the converter are built, so that their constructor lines stay out
    // of the three records counted below.
    test::LogCapture log;

    converter.convert(*file);

    const Records all = log.records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], info("SettingsFileConverter convert from 2.16 to 2.17"));
    EXPECT_EQ(all[1], info("ConvertRuleSetDefaultValue Apply rule at 2 offset: 07 "));
    // rfind with position 0 tests for a prefix; the number behind it depends on the generated
    // bytes and is left open.
    EXPECT_EQ(all[2].text.rfind("SettingsFileConverter convert new CRC: ", 0), 0u);
}

TEST_F(SettingsFileConverterTest, AppliesRulesAppendedToItsListAfterConstruction) {
    SettingsFileContent content;
    content.version = "2.16";
    auto file = read(content);
    auto rules = emptyRules();
    // Moving the owning pointer hands over the list without relocating it, so this reference still
    // reaches the list the converter holds.
    RuleList& list = *rules;
    const SettingsFileConverter converter(8, 9, std::move(rules));
    list.push_back(makeOwned<ConvertRuleResize>(445, 65));

    // The 2675 bytes of 2.16 and the 65 inserted ones: the rule appended late was applied.
    EXPECT_EQ(converter.convert(*file).size(), 2740u);
}

TEST_F(SettingsFileConverterTest, WritesAFamily0FileWithA50ByteHeader) {
    SettingsFileContent content;
    content.version = "2.08";
    content.deviceName = "ABC";
    content.deviceId = "4711";
    content.measInfoLength = 77;
    auto file = read(content);
    // The reader reports a text here although the header of this family ends at byte 50. The size
    // expected below shows that these 12 bytes are not written as a header field.
    ASSERT_FALSE(file->extraHeaderInfo().empty());  // bytes 50 to 61 of a family 0 file
    auto rules = emptyRules();
    // Brings the block to the 2656 bytes of 2.10; with another size writeToFile would refuse it.
    rules->push_back(makeOwned<ConvertRuleResize>(2616, 30));
    const SettingsFileConverter converter(1, 2, std::move(rules));
    const std::string out = path("out.set");

    converter.writeToFile(out, *file);

    const ByteVector written = test::readBytes(out);
    ASSERT_EQ(written.size(), 50u + 2656u + 77u);
    // Name, id and version are padded with spaces to 25, 12 and 10 characters, each followed by a
    // semicolon: 26 + 13 + 11 = 50. The version is the target's, not the input's.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 50),
              "ABC                      ;4711        ;2.10      ;");
    EXPECT_EQ(slice(written, 50, 2656), file->settingsData());
    EXPECT_EQ(slice(written, 50 + 2656, 77), slice(input_, input_.size() - 77, 77));
}

// The text given to the input's header and the 12 bytes expected for it in the output.
struct ExtraInfoCase {
    const char* name;
    std::string extraHeaderInfo;
    std::string writtenField;  // bytes 50 to 61
};

void PrintTo(const ExtraInfoCase& c, std::ostream* out) { *out << c.name; }

class ConverterExtraHeaderInfo : public SettingsFileConverterTest,
                                 public ::testing::WithParamInterface<ExtraInfoCase> {};

TEST_P(ConverterExtraHeaderInfo, WritesItPaddedWithNulsTo12Bytes) {
    SettingsFileContent content;
    content.version = "N1.07";
    content.deviceName = "PUMP 2";
    content.deviceId = "ID-000000001";
    content.extraHeaderInfo = GetParam().extraHeaderInfo;
    auto file = read(content);
    const SettingsFileConverter converter(14, 15, emptyRules());
    // Stands in for a resize rule, as the list is empty: the 15 zeros bring the block to the 422
    // bytes the target needs. It works after the converter is built because the block is read when
    // the step runs.
    file->settingsData().insert(file->settingsData().begin() + 389, 15, 0);
    const std::string out = path("out.set");

    converter.writeToFile(out, *file);

    const ByteVector written = test::readBytes(out);
    ASSERT_EQ(written.size(), 62u + 422u + 32u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 50),
              "PUMP 2                   ;ID-000000001;N1.08     ;");
    EXPECT_EQ(std::string(written.begin() + 50, written.begin() + 62), GetParam().writtenField);

    // Reads the output with the library's own reader, so the file must also pass as a valid input
    // for a next step.
    SettingsFile back(out);
    EXPECT_EQ(back.version().name, "N1.08");
    EXPECT_EQ(back.deviceName(), "PUMP 2");
    EXPECT_EQ(back.deviceID(), "ID-000000001");
    EXPECT_EQ(back.extraHeaderInfo(), file->extraHeaderInfo());
    EXPECT_EQ(back.settingsData(), file->settingsData());
    EXPECT_EQ(back.measInfoData(), file->measInfoData());
}

// The expected texts are built with an explicit length of 12, since a string made from a plain
// literal would end at its first NUL.
INSTANTIATE_TEST_SUITE_P(Lengths, ConverterExtraHeaderInfo,
                         ::testing::Values(ExtraInfoCase{"Full", "EXTRA-HEADER", "EXTRA-HEADER"},
                                           ExtraInfoCase{"Short", "SHORT",
                                                         std::string("SHORT\0\0\0\0\0\0\0", 12)},
                                           ExtraInfoCase{"Empty", "", std::string(12, '\0')}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsFileConverterTest, LogsEachStageOfWriting) {
    SettingsFileContent content;
    content.version = "2.53";
    content.measInfoLength = 5;
    auto file = read(content);
    const SettingsFileConverter converter(16, 17, emptyRules());
    const std::string out = path("out.set");
    records();
    test::LogCapture log;

    converter.writeToFile(out, *file);

    const Records all = log.records();
    // Two records come from converting and five from writing, so the block is complete before the
    // output is begun.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0], info("SettingsFileConverter convert from 2.53 to 2.54"));
    EXPECT_EQ(all[1].text.rfind("SettingsFileConverter convert new CRC: ", 0), 0u);
    EXPECT_EQ(slice(all, 2, 5),
              (Records{info("SettingsFileConverter writeToFile: " + out),
                       info("SettingsFileConverter writeToFile: header"),
                       info("SettingsFileConverter writeToFile: settings data of 422 chars"),
                       info("SettingsFileConverter writeToFile: measInfo data of 5 chars"),
                       info("SettingsFileConverter writeToFile: done writing")}));
}

TEST_F(SettingsFileConverterTest, ReplacesALongerExistingFile) {
    SettingsFileContent content;
    content.version = "3.27";
    content.measInfoLength = 0;
    auto file = read(content);
    const std::string out = path("out.set");
    // Longer than the 528 bytes to be written: writing over it in place without cutting it would
    // leave a tail of 0xEE.
    test::writeBytes(out, ByteVector(5000, 0xEE));

    SettingsFileConverter(25, 26, emptyRules()).writeToFile(out, *file);

    EXPECT_EQ(test::readBytes(out).size(), 62u + 466u);
}

TEST_F(SettingsFileConverterTest, OutputThatCannotBeOpenedFailsTheStep) {
    SettingsFileContent content;
    content.version = "2.54";
    auto file = read(content);
    // The folder is never created, so no file can be opened there.
    const std::string out = path("missing-folder/out.set");
    const SettingsFileConverter converter(17, 18, emptyRules());
    records();
    test::LogCapture log;

    try {
        converter.writeToFile(out, *file);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("SettingsFileConverter writeToFile: can't open " + out).c_str());
    }
    const Records all = log.records();
    // The two records of the conversion, the line with the path and the error; the header stage is
    // not reached.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2], info("SettingsFileConverter writeToFile: " + out));
    EXPECT_EQ(all[3], error("SettingsFileConverter writeToFile: can't open " + out));
}

TEST_F(SettingsFileConverterTest, ABlockOfTheWrongSizeForTheTargetFailsTheStep) {
    SettingsFileContent content;
    content.version = "2.15";
    auto file = read(content);
    auto rules = emptyRules();
    // One byte more than the 2675 that the target has, so the step must fail on the length before
    // it writes.
    rules->push_back(makeOwned<ConvertRuleResize>(10, 1));
    const SettingsFileConverter converter(7, 8, std::move(rules));
    const std::string out = path("out.set");

    const std::string expected =
        "SettingsFileConverter writeToFile: settings data of 2676 chars, "
        "but 2.16 has 2675, for " +
        out;
    try {
        converter.writeToFile(out, *file);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(records().back(), error(expected));
    // No truncated file under the working name, and no new file beside it.
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"convert_log.log", "in.set"}));
}

TEST_F(SettingsFileConverterTest, ARuleOutsideTheBlockLeavesTheExistingFileAsItWas) {
    SettingsFileContent content;
    content.version = "3.25";
    auto file = read(content);
    auto rules = emptyRules();
    // The value takes bytes 464 to 467, which reach past the end of the block: the first is
    // written, a later one throws.
    rules->push_back(makeOwned<ConvertRuleSetDefaultValue>(464, std::uint32_t{1}));
    const SettingsFileConverter converter(23, 24, std::move(rules));
    const std::string out = path("out.set");
    // An earlier output that must survive. The rules run before the file is touched, so their
    // exception leaves these ten bytes alone.
    test::writeBytes(out, ByteVector(10, 1));

    try {
        converter.writeToFile(out, *file);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(test::readBytes(out), ByteVector(10, 1));
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"convert_log.log", "in.set", "out.set"}));
    // The failure doesn't undo what the rule did in memory: the SettingsFile is left partly
    // changed, unlike the file on disk.
    EXPECT_EQ(file->settingsData()[464], 1);  // written before the failing byte
}

#ifndef _WIN32
TEST_F(SettingsFileConverterTest, ADeviceAtThePathIsRefusedUnwritten) {
    SettingsFileContent content;
    content.version = "2.55";
    auto file = read(content);
    const SettingsFileConverter converter(18, 19, emptyRules());

    try {
        // A character device that can be opened but fails writes for lack of space. The message
        // expected here is about the kind of file, not about a failed write.
        converter.writeToFile("/dev/full", *file);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not a regular file: /dev/full");
    }
    const Records all = records();
    EXPECT_EQ(all.back(), error("not a regular file: /dev/full"));
    // The refusal comes directly after the line with the path, so no header was begun.
    EXPECT_EQ(all[all.size() - 2], info("SettingsFileConverter writeToFile: /dev/full"));
}

// A file size limit makes the write of the settings data block fail half-way
// (in a child process, whose limit goes with it).
TEST_F(SettingsFileConverterTest, AFailedWriteFailsTheStepAndLeavesNoFile) {
    SettingsFileContent content;
    content.version = "2.55";
    auto file = read(content);
    const SettingsFileConverter converter(18, 19, emptyRules());
    const std::string out = path("out.set");

    // Runs in the child process that EXPECT_EXIT starts and reports by exit code: 0 for the
    // expected message, 2 for another one, 1 when nothing was thrown.
    auto writeUnderALimit = [&] {
        // By default a write beyond the limit ends the process with this signal; with the signal
        // ignored the write returns an error that the converter can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 300;  // header and part of the block
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            converter.writeToFile(out, *file);
        } catch (const std::runtime_error& e) {
            const std::string expected =
                "SettingsFileConverter writeToFile: can't write " + out + ": file too large";
            // _Exit runs no destructors and flushes no streams, so the child leaves alone the
            // fixture and the log it shares with the parent.
            std::_Exit(e.what() == expected ? 0 : 2);
        }
        std::_Exit(1);
    };
    // The limit holds for the log too: the child's records stay in its
    // buffer, which goes with it, after the parent's have been written.
    mainLog()->flush();
    EXPECT_EXIT(writeUnderALimit(), ::testing::ExitedWithCode(0), "");
    // Checked in the parent, which sees the same folder: neither the output nor a partly written
    // working file may remain.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"convert_log.log", "in.set"}));
}
#endif

}  // namespace
}  // namespace orvane

/*
 * Writes settings files to disk, constructs SettingsFile from them or calls its static read
 * functions, and compares the resulting values, exception messages and log records. One LogCapture
 * in the fixture supplies both the directory for the files and the records. A construction goes
 * through version text, catalogue lookup, settings block, checksum, completeness, header fields
 * and the trailing block, and ends at the first step that refuses the file. Where a record list is
 * compared whole, a read that is added, dropped or moved fails the test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "LogCapture.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"
#include "settingsfile/SettingsFile.h"

namespace orvane {
namespace {

using test::error;
using test::info;
using test::LogRecord;
using test::SettingsFileContent;
using Records = std::vector<LogRecord>;

class SettingsFileReader : public ::testing::Test {
  protected:
    // Keeps the written bytes in bytes_ so that a test can cut its expected blocks out of them.
    // With the default name, a second call in one test goes to the same path as the first.
    std::string write(const SettingsFileContent& content, const std::string& name = "in.set") {
        const std::string path = log_.dir().file(name);
        bytes_ = test::writeSettingsFile(path, content);
        return path;
    }

    // Serves contents that were built first and then damaged. bytes_ is left as it was, so
    // expected values have to come from the caller's own vector.
    std::string writeRaw(const ByteVector& bytes, const std::string& name = "in.set") {
        const std::string path = log_.dir().file(name);
        test::writeBytes(path, bytes);
        return path;
    }

    // Constructs a SettingsFile from `path` and returns the message of the
    // std::invalid_argument it throws ("<accepted>" when it throws none).
    static std::string refusal(const std::string& path) {
        // Just std::invalid_argument is turned into text. An exception of another kind leaves this
        // function and fails the test, so a refusal by the wrong type cannot pass as the right
        // one.
        try {
            SettingsFile file(path);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "<accepted>";
    }

    Records records() { return log_.records(); }

    // GoogleTest builds a new fixture object for each test, and with it a new capture. Several
    // constructions within one test add to the same list, which tests that index into records()
    // depend on.
    test::LogCapture log_;
    ByteVector bytes_;
};

// The sizes are spelled out here instead of being looked up in the catalogue, so that a wrong
// catalogue entry cannot supply its own expectation.
struct FamilyCase {
    const char* version;
    std::int32_t id;
    std::size_t headerSize;
    std::size_t settingsSize;
    const char* extraHeaderInfo;  // as written; family 0 has none
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.version; }

class SettingsFileFamilies : public SettingsFileReader,
                             public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(SettingsFileFamilies, ReadsHeaderAndBothBlocks) {
    const FamilyCase c = GetParam();
    SettingsFileContent content;
    content.version = c.version;
    content.deviceName = "PUMP STATION 3";
    content.deviceId = "000123456789";
    content.extraHeaderInfo = c.extraHeaderInfo;
    content.measInfoLength = 77;
    const std::string path = write(content);

    const SettingsFile file(path);
    EXPECT_EQ(file.version().id, c.id);
    EXPECT_EQ(file.version().name, c.version);
    // The detected version is built from id and name without a family, so this stays kNoneFamily
    // although the catalogue entries of these cases have family 0, 1, 2 or 4.
    EXPECT_EQ(file.version().family, kNoneFamily);
    EXPECT_EQ(file.path(), path);
    EXPECT_EQ(file.deviceName(), "PUMP STATION 3");
    EXPECT_EQ(file.deviceID(), "000123456789");
    // For "2.08" the block starts at 50 and this end is at 50 + 2626 = 2676; the 77 bytes from
    // there on are the expected measInfoData().
    const auto settingsEnd =
        bytes_.begin() + static_cast<std::ptrdiff_t>(c.headerSize + c.settingsSize);
    EXPECT_EQ(file.settingsData(),
              ByteVector(bytes_.begin() + static_cast<std::ptrdiff_t>(c.headerSize), settingsEnd));
    EXPECT_EQ(file.measInfoData(), ByteVector(settingsEnd, bytes_.end()));
    EXPECT_EQ(file.measInfoData().size(), 77u);
    // A 50-byte header has no field for this text. What the accessor gives for such a file is
    // checked in LogsEveryReadOfAValidFile.
    if (c.headerSize == 62) {
        EXPECT_EQ(file.extraHeaderInfo(), c.extraHeaderInfo);
    }
}

// The cases take in both header lengths and six different block sizes. The last argument is needed
// because GoogleTest accepts just letters, digits and underscores in a test name, so "1.77.02"
// cannot be used as it stands.
INSTANTIATE_TEST_SUITE_P(Versions, SettingsFileFamilies,
                         ::testing::Values(FamilyCase{"2.08", 1, 50, 2626, ""},
                                           FamilyCase{"1.77.02", 6, 50, 2659, ""},
                                           FamilyCase{"2.17", 9, 50, 2740, ""},
                                           FamilyCase{"N1.03", 10, 62, 407, " A B C D E F"},
                                           FamilyCase{"N1.08", 15, 62, 422, "NEW-FIRMWARE"},
                                           FamilyCase{"2.55", 18, 62, 422, "XY"},
                                           FamilyCase{"3.28", 26, 62, 466, "\tTAB INFO  "}),
                         [](const auto& p) { return test::versionCaseName(p.param.version); });

TEST_F(SettingsFileReader, LogsEveryReadOfAValidFile) {
    SettingsFileContent content;
    content.version = "2.08";
    // These 2622 bytes are the block without its 4-byte checksum field.
    ByteVector settings = test::seededBytes(5, 2626 - 4);
    const std::string leading = "HELLO";
    // The text has to be in place before the file is written, because the checksum covers these
    // bytes too.
    std::copy(leading.begin(), leading.end(), settings.begin());
    settings[leading.size()] = 0;
    content.settings = settings;
    const std::string path = write(content);

    const SettingsFile file(path);
    // In a family-0 file the extra header info bytes are the first settings
    // bytes, read up to the first zero byte.
    EXPECT_EQ(file.extraHeaderInfo(), "HELLO");
    // The covered part is 2626 - 4 (checksum field) - 4 (bytes before it that do not count) = 2618
    // bytes.
    const std::string crc = std::to_string(test::referenceCrc16(settings.data(), 2618));
    // The first record comes from an empty version object that exists before the file's version is
    // known; the second SoftwareVersion record appears once the text has been found in the
    // catalogue.
    EXPECT_EQ(records(),
              (Records{
                  info("SoftwareVersion constructor: 0 for 5 with  string"),
                  info("SettingsFile constructor: got file at " + path),
                  info("SettingsFile constructor: Found version 2.08"),
                  info("SoftwareVersion constructor: 1 for 5 with 2.08 string"),
                  info("SettingsFile convertToVector: version 1 from " + path),
                  info("SettingsFile convertToVector: done"),
                  info("SettingsFileValidator::isValid checking fileChecksum " + crc +
                       " against calculatedChecksum " + crc),
                  info("SettingsFile getDeviceName: TANK-01"),
                  info("SettingsFile getDeviceID:  " + path),
                  info("SettingsFile getDeviceID: 7"),
                  info("SettingsFile getExtraHeaderInfo:  " + path),
                  info("SettingsFile getExtraHeaderInfo: HELLO"),
                  info("SettingsFile convertMeasInfoToVector: version 2.08 from " + path),
                  info("SettingsFile convertMeasInfoToVector: done"),
              }));
}

// std::string instead of const char*, so that a field can carry a zero byte in its middle when
// built with an explicit length.
struct TextFieldCase {
    std::string written;
    std::string read;
};

TEST_F(SettingsFileReader, DeviceNameAndIdAreTrimmedOfBlanksAndTabsOnlyAndCutAtNul) {
    // The last two cases show that the cut at 24 bytes comes before the trimming: in the final one
    // byte 23 is the blank, Z is dropped, and the blank is then trimmed, which leaves 23 letters.
    const std::vector<TextFieldCase> names = {
        {"  TANK 01   ", "TANK 01"},
        {"\t\tTANK\t ", "TANK"},
        {"\vTANK\f", "\vTANK\f"},  // other white space stays
        {std::string("AB\0CD", 5), "AB"},
        {std::string("\0ABC", 4), ""},
        {"        ", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWX"},  // byte 24 is not read
        {"ABCDEFGHIJKLMNOPQRSTUVW Z", "ABCDEFGHIJKLMNOPQRSTUVW"},
    };
    // The literal for 12 and 34 is written in two pieces because "\034" in one piece would be a
    // single octal escape, not a zero byte followed by digits.
    const std::vector<TextFieldCase> ids = {
        {" 42 ", "42"},
        {"\t0815\t", "0815"},
        {std::string("12\0"
                     "34",
                     5),
         "12"},
        {"123456789012", "123456789012"},
        {"", ""},
    };
    // The lists have 8 and 5 entries, so the shorter one starts again: case 5 pairs the sixth name
    // with the first id. Both lists are used in full whichever is longer.
    for (std::size_t i = 0; i < std::max(names.size(), ids.size()); ++i) {
        SettingsFileContent content;
        content.version = "N1.05";
        content.deviceName = names[i % names.size()].written;
        content.deviceId = ids[i % ids.size()].written;
        const SettingsFile file(write(content, "case" + std::to_string(i) + ".set"));
        EXPECT_EQ(file.deviceName(), names[i % names.size()].read) << "case " << i;
        EXPECT_EQ(file.deviceID(), ids[i % ids.size()].read) << "case " << i;
    }
}

TEST_F(SettingsFileReader, ExtraHeaderInfoIsKeptUntrimmedUpToNul) {
    SettingsFileContent content;
    content.version = "2.57";
    // The length of 10 is given explicitly, since a plain literal would end at the zero byte and
    // REST would never reach the file.
    content.extraHeaderInfo = std::string(" INFO\0REST", 10);
    EXPECT_EQ(SettingsFile(write(content)).extraHeaderInfo(), " INFO");
    // Twelve characters fill the field completely, so there is no zero byte to end the text and
    // the read has to stop at the field's length.
    content.extraHeaderInfo = "  12 CHARS  ";
    EXPECT_EQ(SettingsFile(write(content)).extraHeaderInfo(), "  12 CHARS  ");
}

TEST_F(SettingsFileReader, AcceptsTheVersionFieldAfterTrimmingItsFirstNineBytes) {
    // In "2.14     X" the X is at index 9. The nine bytes before it are "2.14" and five blanks,
    // which trim to the catalogue name.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"2.14", "2.14"},       {std::string("2.14\0\0\0\0\0\0", 10), "2.14"},
        {"2.14\t", "2.14"},     {"   2.14", "2.14"},
        {"\t 2.14 \t", "2.14"}, {"2.14     X", "2.14"},  // the tenth byte does not count
        {"1.77.02", "1.77.02"},
    };
    for (const auto& [field, name] : accepted) {
        SettingsFileContent content;
        content.version = name;
        // version selects the layout the file is built with, while versionField replaces the text
        // stored in the header.
        content.versionField = field;
        EXPECT_EQ(SettingsFile(write(content)).version().name, name) << '"' << field << '"';
    }
}

TEST_F(SettingsFileReader, RefusesVersionTextsThatAreNotExactlyACatalogueName) {
    // "N1.03.1" would match the pattern in the catalogue entry of N1.03, so its refusal shows that
    // patterns take no part. "NONE" is a name in the table but not one that a file may carry. In
    // "2.14 X" the X lies within the nine bytes, and the zero byte in "2\0.14" leaves just "2".
    const std::vector<std::string> refused = {
        "2.1", "2.145", "N1.03.1", "N1.0", "NONE", "", "2.14 X", std::string("2\0.14", 5), "2,14",
    };
    for (const std::string& field : refused) {
        SettingsFileContent content;
        content.version = "2.14";
        content.versionField = field;
        EXPECT_EQ(refusal(write(content)), "Invalid settings file") << '"' << field << '"';
    }
}

TEST_F(SettingsFileReader, UnknownVersionWritesFourRecords) {
    SettingsFileContent content;
    content.version = "2.14";
    content.versionField = "2.99";
    const std::string path = write(content);
    EXPECT_EQ(refusal(path), "Invalid settings file");
    // The list ends without a convertToVector record: the block size comes from the version, so
    // nothing after the header is read when the version is unknown.
    EXPECT_EQ(records(), (Records{
                             info("SoftwareVersion constructor: 0 for 5 with  string"),
                             info("SettingsFile constructor: got file at " + path),
                             info("SettingsFile constructor: Found version 2.99"),
                             error("SettingsFile constructor: Version not supported"),
                         }));
}

TEST_F(SettingsFileReader, VersionTextOfAnyFileIsReadLikeTheConstructorDoesWithoutLogging) {
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"\t 2.14 \t", "2.14"},
        {"2.99", "2.99"},  // not in the catalogue
        {"2.14     X", "2.14"},
        {std::string("2\0.14", 5), "2"},
        {"", ""},
    };
    // The stored text is returned whether or not the catalogue knows it, so "2.99" comes back here
    // although the constructor refuses it.
    for (const auto& [field, text] : fields) {
        SettingsFileContent content;
        content.version = "2.14";
        content.versionField = field;
        EXPECT_EQ(SettingsFile::getVersionText(write(content)), text) << '"' << field << '"';
    }
    // A file that cannot be opened gives the same empty text as an empty field, and not even an
    // error is logged. Callers cannot tell the two cases apart by the result.
    EXPECT_EQ(SettingsFile::getVersionText(log_.dir().file("missing.set")), "");
    EXPECT_TRUE(records().empty());
}

TEST_F(SettingsFileReader, MissingFileIsAnUnsupportedVersion) {
    const std::string path = log_.dir().file("missing.set");
    EXPECT_EQ(refusal(path), "Invalid settings file");
    // There is no separate message for a file that cannot be opened. The version text is simply
    // empty, as the third record shows, and the catalogue search then fails like that of an
    // unknown version.
    EXPECT_EQ(records(), (Records{
                             info("SoftwareVersion constructor: 0 for 5 with  string"),
                             info("SettingsFile constructor: got file at " + path),
                             info("SettingsFile constructor: Found version "),
                             error("SettingsFile constructor: Version not supported"),
                         }));
}

TEST_F(SettingsFileReader, WrongChecksumStopsBeforeTheHeaderFields) {
    SettingsFileContent content;
    content.version = "N1.07";
    ByteVector bytes = test::buildSettingsFile(content);
    // The block of N1.07 has 407 bytes and a 2-byte field, so the field is at 405 and 406, low
    // byte first. It is read before the damage below, which leaves the field itself untouched.
    const std::uint32_t stored = bytes[62 + 405] + 256u * bytes[62 + 406];
    bytes[62 + 10] ^= 0x01;  // a covered settings byte
    // Taken after the flip, over 407 - 2 - 4 = 401 bytes, as the validator will see them.
    const std::uint32_t computed = test::referenceCrc16(&bytes[62], 401);
    const std::string path = writeRaw(bytes);

    EXPECT_EQ(refusal(path), "Wrong CRC");
    EXPECT_EQ(
        records(),
        (Records{
            info("SoftwareVersion constructor: 0 for 5 with  string"),
            info("SettingsFile constructor: got file at " + path),
            info("SettingsFile constructor: Found version N1.07"),
            info("SoftwareVersion constructor: 14 for 5 with N1.07 string"),
            info("SettingsFile convertToVector: version 14 from " + path),
            info("SettingsFile convertToVector: done"),
            info("SettingsFileValidator::isValid checking fileChecksum " + std::to_string(stored) +
                 " against calculatedChecksum " + std::to_string(computed)),
            error("SettingsFile constructor: Wrong CRC"),
        }));
}

TEST_F(SettingsFileReader, FileEndingInsideTheSettingsBlockIsAShortReadThenWrongCrc) {
    SettingsFileContent content;
    content.version = "2.08";
    ByteVector bytes = test::buildSettingsFile(content);
    bytes.resize(50 + 100);
    const std::uint32_t stored = 0;  // the checksum field lies in the missing part
    // Rebuilds what the reader ends up with: the 100 bytes present, followed by zeros up to the
    // full 2626.
    ByteVector completed(bytes.begin() + 50, bytes.end());
    completed.resize(2626, 0);
    const std::uint32_t computed = test::referenceCrc16(completed.data(), 2618);
    // If the checksum happened to be 0 it would match the zero-filled field, and the file would be
    // refused for its incomplete block with another message.
    ASSERT_NE(computed, stored);
    const std::string path = writeRaw(bytes);

    EXPECT_EQ(refusal(path), "Wrong CRC");
    // A short read is logged as an error but does not end the construction; the checksum is still
    // compared, and its mismatch decides the message.
    EXPECT_EQ(records(), (Records{
                             info("SoftwareVersion constructor: 0 for 5 with  string"),
                             info("SettingsFile constructor: got file at " + path),
                             info("SettingsFile constructor: Found version 2.08"),
                             info("SoftwareVersion constructor: 1 for 5 with 2.08 string"),
                             info("SettingsFile convertToVector: version 1 from " + path),
                             error("SettingsFile convertToVector: Expected 2626 but got only 100"),
                             info("SettingsFile convertToVector: done"),
                             info("SettingsFileValidator::isValid checking fileChecksum 0 against "
                                  "calculatedChecksum " +
                                  std::to_string(computed)),
                             error("SettingsFile constructor: Wrong CRC"),
                         }));
}

// Zeros stand in for the bytes of a block that the file does not hold. When
// the whole block is missing, their checksum 0 matches the "stored" 0; such a
// file must be refused all the same.
TEST_F(SettingsFileReader, RefusesAFileWithoutItsSettingsBlockEvenWhenTheChecksumMatches) {
    struct Case {
        const char* version;
        std::int32_t id;
        std::size_t headerSize;
        std::size_t settingsSize;
    };
    // One case for each header length and checksum width. The files get different names, while
    // their records run on in one list.
    for (const Case& c : {Case{"2.08", 1, 50, 2626}, Case{"N1.03", 10, 62, 407}}) {
        SettingsFileContent content;
        content.version = c.version;
        ByteVector bytes = test::buildSettingsFile(content);
        // Cuts the file exactly at the end of the header, so not one byte of the block can be
        // read.
        bytes.resize(c.headerSize);
        const std::string path = writeRaw(bytes, std::string("header-only-") + c.version);
        EXPECT_EQ(refusal(path), "Invalid settings file") << c.version;
    }
    const Records all = records();
    const std::vector<std::string> expectedTail = {
        "SettingsFile convertToVector: Expected 2626 but got only 0",
        "SettingsFile convertToVector: done",
        "SettingsFileValidator::isValid checking fileChecksum 0 against calculatedChecksum 0",
        "SettingsFile constructor: settings data incomplete",
    };
    // Each construction writes nine records, from the empty version object to the final error. The
    // second file's therefore start at index 9, and its short-read error is at 9 + 5 = 14.
    ASSERT_EQ(all.size(), 2 * 9u);
    EXPECT_EQ(all[5], error(expectedTail[0]));
    EXPECT_EQ(all[6], info(expectedTail[1]));
    EXPECT_EQ(all[7], info(expectedTail[2]));
    EXPECT_EQ(all[8], error(expectedTail[3]));
    EXPECT_EQ(all[9 + 5], error("SettingsFile convertToVector: Expected 407 but got only 0"));
    EXPECT_EQ(all[9 + 8], error(expectedTail[3]));
}

TEST_F(SettingsFileReader, RefusesAFileWhoseBlockEndsInsideTheSecondChecksumCopy) {
    // The first checksum pair is there and matches; only the repeated pair of
    // the 4-byte field is missing.
    SettingsFileContent content;
    content.version = "2.16";
    content.measInfoLength = 0;
    ByteVector bytes = test::buildSettingsFile(content);
    // With no trailing block the file is 50 + 2675 = 2725 bytes long, so the cut to 2723 removes
    // the last two bytes of the checksum field.
    bytes.resize(bytes.size() - 2);
    const std::string path = writeRaw(bytes);
    EXPECT_EQ(refusal(path), "Invalid settings file");
    const Records all = records();
    // Guards the index size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(all.size(), 2u);
    // rfind with position 0 tests for a prefix. The validator's record comes just before the
    // error, which places the completeness check after the checksum comparison.
    EXPECT_EQ(all[all.size() - 2].text.rfind("SettingsFileValidator::isValid", 0), 0u);
    EXPECT_EQ(all.back(), error("SettingsFile constructor: settings data incomplete"));
}

TEST_F(SettingsFileReader, FileEndingRightAfterTheSettingsBlockHasNoMeasInfo) {
    SettingsFileContent content;
    content.version = "3.25";
    content.measInfoLength = 0;
    const SettingsFile file(write(content));
    EXPECT_TRUE(file.measInfoData().empty());
    EXPECT_EQ(file.settingsData().size(), 466u);
    // An empty trailing block is a normal result, not a short read, so no error record may appear
    // anywhere in the construction.
    for (const LogRecord& record : records()) {
        EXPECT_EQ(record.level, "info") << record;
    }
}

TEST_F(SettingsFileReader, ReadOperationsReportAFileTheyCannotOpen) {
    const std::string path = log_.dir().file("missing.set");
    EXPECT_EQ(SettingsFile::getDeviceName(path), "");
    EXPECT_EQ(SettingsFile::getDeviceID(path), "");
    EXPECT_EQ(SettingsFile::getExtraHeaderInfo(path), "");
    // Gives an empty vector, not a block of zeros; zero filling applies to a file that opens but
    // ends early.
    EXPECT_TRUE(SettingsFile::convertToVector(path, 9).empty());
    EXPECT_TRUE(SettingsFile::convertMeasInfoToVector(path, SoftwareVersion(9)).empty());
    // getDeviceName writes no record naming the path, unlike the other reads, and both block reads
    // write their "done" record even after a failed open.
    EXPECT_EQ(records(),
              (Records{
                  error("SettingsFile getDeviceName: can't open file"),
                  info("SettingsFile getDeviceID:  " + path),
                  error("SettingsFile getDeviceID: can't open file"),
                  info("SettingsFile getExtraHeaderInfo:  " + path),
                  error("SettingsFile getExtraHeaderInfo: can't open file"),
                  info("SettingsFile convertToVector: version 9 from " + path),
                  error("SettingsFile convertToVector: can't open file"),
                  info("SettingsFile convertToVector: done"),
                  info("SettingsFile convertMeasInfoToVector: version 2.17 from " + path),
                  error("SettingsFile convertMeasInfoToVector: can't open file"),
                  info("SettingsFile convertMeasInfoToVector: done"),
              }));
}

TEST_F(SettingsFileReader, BlockReadsOfAShortFile) {
    SettingsFileContent content;
    content.version = "N1.04";
    ByteVector bytes = test::buildSettingsFile(content);
    // Leaves 7 bytes of the 407-byte block, so the file ends at 69, far before offset 62 + 407 =
    // 469 where the trailing block would start.
    bytes.resize(62 + 7);
    const std::string path = writeRaw(bytes);

    const ByteVector settings = SettingsFile::convertToVector(path, 11);
    ASSERT_EQ(settings.size(), 407u);
    EXPECT_EQ(ByteVector(settings.begin(), settings.begin() + 7),
              ByteVector(bytes.begin() + 62, bytes.end()));
    EXPECT_EQ(settings[7], 0);
    EXPECT_EQ(settings[406], 0);
    // Starting beyond the end of the file is treated like an empty trailing block: the records
    // below hold no error for it.
    EXPECT_TRUE(SettingsFile::convertMeasInfoToVector(path, SoftwareVersion(11)).empty());
    EXPECT_EQ(records(),
              (Records{
                  info("SettingsFile convertToVector: version 11 from " + path),
                  error("SettingsFile convertToVector: Expected 407 but got only 7"),
                  info("SettingsFile convertToVector: done"),
                  info("SettingsFile convertMeasInfoToVector: version N1.04 from " + path),
                  info("SettingsFile convertMeasInfoToVector: done"),
              }));
}

}  // namespace
}  // namespace orvane

/*
 * Checks how SettingsFileValidator splits a settings block into covered bytes, four ignored bytes
 * and the stored checksum field, whose width W comes from the version's catalogue entry. Blocks
 * are cut from files built by the fixture code, then changed byte by byte to see which changes
 * matter. Construction needs at least W bytes and the calculation at least W + 4; the last tests
 * cover these two limits separately.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"
#include "settingsfile/Checksum.h"
#include "settingsfile/SettingsFileValidator.h"

namespace orvane {
namespace {

using test::LogRecord;

// A settings data block of `version` with a correct checksum field.
ByteVector validBlock(const std::string& versionName, std::uint32_t seed = 3) {
    // The result is used without a null check, so versionName has to be a name that the catalogue
    // search finds.
    const VersionEntry* entry = findEntryByName(versionName);
    test::SettingsFileContent content;
    content.version = versionName;
    content.seed = seed;
    content.measInfoLength = 0;
    const ByteVector file = test::buildSettingsFile(content);
    // With no trailing block, everything after the header is the settings block: for "2.12" the
    // bytes from 50 to the end, 2659 of them.
    return ByteVector(file.begin() + entry->headerSize, file.end());
}

SoftwareVersion versionNamed(const std::string& name) {
    // Goes by way of the id because the constructors that take a name leave the entry empty, and
    // the validator needs the entry's checksumWidth.
    return SoftwareVersion(findEntryByName(name)->id);
}

// covered is blockSize - W - 4, for example 2659 - 4 - 4 = 2651 and 407 - 2 - 4 = 401.
struct CoverageCase {
    const char* version;
    std::size_t blockSize;
    std::size_t covered;
};

void PrintTo(const CoverageCase& c, std::ostream* out) { *out << c.version; }

class ValidatorCoverage : public ::testing::TestWithParam<CoverageCase> {};

// The checksum covers bytes 0 to n - W - 5: every covered byte changes it, the
// four bytes after them and the checksum field do not.
TEST_P(ValidatorCoverage, CoversExactlyTheBytesBeforeTheLastWPlusFour) {
    const CoverageCase c = GetParam();
    const SoftwareVersion version = versionNamed(c.version);
    ByteVector block = validBlock(c.version);
    ASSERT_EQ(block.size(), c.blockSize);
    const std::uint16_t original = SettingsFileValidator(version, block).calculateChecksum();
    EXPECT_TRUE(SettingsFileValidator(version, block).isValid());

    // Runs through every byte behind the covered part, so a range that is too long by even one
    // byte is noticed.
    for (std::size_t i = c.covered; i < block.size(); ++i) {
        ByteVector changed = block;
        changed[i] ^= 0x5A;
        EXPECT_EQ(SettingsFileValidator(version, changed).calculateChecksum(), original)
            << "byte " << i;
    }
    // The first, middle and last covered bytes stand for the rest. A change confined to one byte
    // always alters a 16-bit CRC, so the inequality cannot fail by coincidence.
    for (std::size_t i : {std::size_t{0}, c.covered / 2, c.covered - 1}) {
        ByteVector changed = block;
        changed[i] ^= 0x5A;
        EXPECT_NE(SettingsFileValidator(version, changed).calculateChecksum(), original)
            << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ValidatorCoverage,
                         ::testing::Values(CoverageCase{"2.12", 2659, 2651},
                                           CoverageCase{"2.08", 2626, 2618},
                                           CoverageCase{"N1.03", 407, 401},
                                           CoverageCase{"3.25", 466, 460}),
                         [](const auto& p) { return test::versionCaseName(p.param.version); });

TEST(SettingsFileValidator, ReadsTheStoredChecksumLowByteFirst) {
    test::LogCapture log;
    ByteVector block = validBlock("2.12");
    // For a 4-byte field this is its first byte, at 2655 in a block of 2659.
    const std::size_t field = block.size() - 4;
    block[field] = 0x34;
    block[field + 1] = 0x12;
    block[field + 2] = 0xAB;  // the second pair of a 4-byte field is never read
    block[field + 3] = 0xCD;
    SettingsFileValidator validator(versionNamed("2.12"), block);
    EXPECT_EQ(validator.fileChecksum(), 0x1234u);
    const std::uint16_t computed = validator.calculateChecksum();
    // Compares with the outcome of the calculation instead of expecting false, since the expected
    // record needs the computed value anyway. 0x1234 is the 4660 in that record.
    EXPECT_EQ(validator.isValid(), computed == 0x1234);
    EXPECT_EQ(log.records(),
              std::vector<LogRecord>{
                  test::info("SettingsFileValidator::isValid checking fileChecksum 4660 against "
                             "calculatedChecksum " +
                             std::to_string(computed))});
}

TEST(SettingsFileValidator, SecondPairOfAFourByteFieldDoesNotMatter) {
    ByteVector block = validBlock("2.17");
    block[block.size() - 2] ^= 0xFF;
    block[block.size() - 1] ^= 0xFF;
    EXPECT_TRUE(SettingsFileValidator(versionNamed("2.17"), block).isValid());
    // Flips the low byte of the first pair, the one that counts, to show that the block is
    // otherwise still checked.
    block[block.size() - 4] ^= 0x01;
    EXPECT_FALSE(SettingsFileValidator(versionNamed("2.17"), block).isValid());
}

// Each validator's checksum is that of its own bytes, whatever block of the
// same size was computed before it: blocks that differ only in their last
// covered byte, asked for in turn.
TEST(SettingsFileValidator, EachBlockGetsTheChecksumOfItsOwnBytes) {
    // One name for each field width, 4 and 2.
    for (const char* name : {"2.12", "N1.03"}) {
        const SoftwareVersion version = versionNamed(name);
        const ByteVector first = validBlock(name);
        const std::size_t covered = first.size() - version.entry.checksumWidth - 4;
        ByteVector second = first;
        second[covered - 1] ^= 0x01;
        const std::uint16_t secondChecksum = crc16Xmodem(second.data(), covered);
        // Just the first pair is rewritten, low byte first: at 2655 and 2656 for "2.12", at 405
        // and 406 for "N1.03". In the 4-byte field the second pair keeps the value belonging to
        // first, which the validator does not read.
        second[first.size() - version.entry.checksumWidth] =
            static_cast<std::uint8_t>(secondChecksum & 0xFF);
        second[first.size() - version.entry.checksumWidth + 1] =
            static_cast<std::uint8_t>(secondChecksum >> 8);
        // Holds first's bytes with second's checksum. It would be accepted only if the checksum of
        // second were handed out for it, which is the mistake this test looks for.
        ByteVector firstWithSecondsField = first;
        std::copy(second.end() - version.entry.checksumWidth, second.end(),
                  firstWithSecondsField.end() - version.entry.checksumWidth);

        // In the second round first is asked for after second has been computed, so both orders
        // occur.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(SettingsFileValidator(version, first).isValid()) << name;
            EXPECT_TRUE(SettingsFileValidator(version, second).isValid()) << name;
            EXPECT_FALSE(SettingsFileValidator(version, firstWithSecondsField).isValid()) << name;
            EXPECT_EQ(SettingsFileValidator(version, second).calculateChecksum(), secondChecksum)
                << name;
        }
    }
}

TEST(SettingsFileValidator, DataOfWidthPlusFourBytesCoversNothing) {
    // Eight bytes with W = 4 leave 8 - 4 - 4 = 0 covered bytes. The checksum of nothing is 0 and
    // equals the zero field; the leading 1, 2, 3, 4 are the ignored bytes.
    SettingsFileValidator family0(versionNamed("2.14"), ByteVector{1, 2, 3, 4, 0, 0, 0, 0});
    EXPECT_EQ(family0.calculateChecksum(), 0);
    EXPECT_TRUE(family0.isValid());
    SettingsFileValidator family1(versionNamed("N1.05"), ByteVector{9, 9, 9, 9, 0, 0});
    EXPECT_EQ(family1.calculateChecksum(), 0);
    EXPECT_EQ(family1.calculatedChecksum(), 0u);
}

TEST(SettingsFileValidator, ShortDataThrowsOutOfRange) {
    // Fails when nothing is thrown and also compares the message, so an out_of_range with another
    // text does not pass.
    auto expectOutOfRange = [](auto&& action, const std::string& what) {
        try {
            action();
            ADD_FAILURE() << what << ": no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript") << what;
        }
    };
    const SoftwareVersion family0 = versionNamed("2.14");  // W = 4
    const SoftwareVersion family2 = versionNamed("2.55");  // W = 2
    // Here the constructor itself throws, because the data is shorter than the checksum field.
    expectOutOfRange([&] { SettingsFileValidator(family0, ByteVector(3)); }, "3 bytes, W 4");
    expectOutOfRange([&] { SettingsFileValidator(family0, ByteVector{}); }, "empty, W 4");
    expectOutOfRange([&] { SettingsFileValidator(family2, ByteVector(1)); }, "1 byte, W 2");
    // The field fits, so construction succeeds, but n - 8 is negative: 7 bytes would give a
    // covered length of -1. The calculation has to refuse this instead of wrapping around to a
    // huge length.
    for (std::size_t n = 4; n < 8; ++n) {
        SettingsFileValidator validator(family0, ByteVector(n));
        expectOutOfRange([&] { validator.calculateChecksum(); }, std::to_string(n) + " bytes");
        expectOutOfRange([&] { validator.isValid(); }, std::to_string(n) + " bytes, isValid");
    }
    SettingsFileValidator validator(family2, ByteVector(5));
    expectOutOfRange([&] { validator.calculateChecksum(); }, "5 bytes, W 2");
}

}  // namespace
}  // namespace orvane

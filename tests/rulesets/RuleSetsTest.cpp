/*
 * Runs single conversion steps on generated settings files and checks the bytes that come out. The
 * RuleSetStep fixture reads the settings data block of a file into before_, converts it and keeps
 * the result in after_, with the name of the target version in to_. The six steps that hold rules
 * are checked range by range, the fifteen without rules must leave the block as it was, and all 21
 * must give a valid block of the target's size. A test calls convertFrom() first, since the other
 * helpers read what it stored.
 */
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"
#include "rulesets/ConverterMap.h"
#include "settingsfile/SettingsFileValidator.h"

namespace orvane {
namespace {

using test::SettingsFileContent;

// Throws for an unknown name, so a misspelt version fails the test with that name instead of a
// null dereference.
const VersionEntry& entryNamed(const std::string& name) {
    const VersionEntry* entry = findEntryByName(name);
    if (entry == nullptr) {
        throw std::invalid_argument("no catalogue version " + name);
    }
    return *entry;
}

// Converts a generated file of one version with the step that the call's maps
// hold for it, and keeps the settings data block before and after.
class RuleSetStep : public ::testing::Test {
  protected:
    void convertFrom(const std::string& version) {
        SettingsFileContent content;
        content.version = version;
        content.seed = 20261223;
        const std::string path = log_.dir().file("in.set");
        test::writeSettingsFile(path, content);
        SettingsFile file(path);
        // Taken before the conversion, so that the later comparison is with the original bytes.
        before_ = file.settingsData();

        const VersionEntry& entry = entryNamed(version);
        auto maps = createConverterMaps();
        const SettingsFileConverter* converter = findConverter(*maps, entry.family, entry.id);
        // This ends only convertFrom(), not the test that called it: after_ stays empty, and the
        // caller's own checks run on that.
        ASSERT_NE(converter, nullptr) << version;
        // Kept as a string of the fixture's own, as the maps are destroyed before the test reads
        // it.
        to_ = converter->toVersion().name;
        after_ = converter->convert(file);
        destroyConverterMaps(std::move(maps));
    }

    ByteVector before(std::size_t from, std::size_t length) const {
        return slice(before_, from, length);
    }
    ByteVector after(std::size_t from, std::size_t length) const {
        return slice(after_, from, length);
    }
    // A range past the end fails the test but is cut to what exists, so nothing is read out of
    // bounds. With 10 bytes, from 8 and length 5, end becomes 10 and bytes 8 and 9 come back; a
    // start beyond the end gives an empty vector.
    static ByteVector slice(const ByteVector& bytes, std::size_t from, std::size_t length) {
        EXPECT_LE(from + length, bytes.size());
        const std::size_t end = std::min(from + length, bytes.size());
        return ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, end)),
                          bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    static ByteVector zeros(std::size_t length) { return ByteVector(length, 0); }

    // The checksum field the target version needs at the end of after_.
    ByteVector expectedChecksumField() const {
        // The 16-bit checksum is stored low byte first, and a four-byte field holds it twice:
        // 0x1234 gives 34 12 34 12, or just 34 12 in a two-byte field.
        const VersionEntry& target = entryNamed(to_);
        const std::size_t width = static_cast<std::size_t>(target.checksumWidth);
        const std::uint16_t crc = test::blockChecksum(after_, width);
        const auto low = static_cast<std::uint8_t>(crc & 0xFF);
        const auto high = static_cast<std::uint8_t>(crc >> 8);
        return width == 4 ? ByteVector{low, high, low, high} : ByteVector{low, high};
    }

    test::LogCapture log_;
    ByteVector before_;
    ByteVector after_;
    std::string to_;
};

TEST_F(RuleSetStep, From208InsertsThirtyZeroBytesAt2616) {
    convertFrom("2.08");
    // The old block had 2626 bytes, and 30 more make 2656. The size is asserted first because the
    // ranges below rely on it.
    ASSERT_EQ(after_.size(), 2656u);
    EXPECT_EQ(after(0, 2616), before(0, 2616));
    EXPECT_EQ(after(2616, 30), zeros(30));
    // The former bytes 2616 to 2625 follow; the last four are the new checksum.
    EXPECT_EQ(after(2646, 6), before(2616, 6));
    EXPECT_EQ(after(2652, 4), expectedChecksumField());
}

// Only the three bytes inserted at 2646 move anything: the former 2646 to 2651 end up at 2649.
// Bytes 2508 to 2510 are cleared in place, so what follows them up to 2645 keeps its position.
TEST_F(RuleSetStep, From210InsertsThreeBytesAndClears2508To2510) {
    convertFrom("2.10");
    ASSERT_EQ(after_.size(), 2659u);
    EXPECT_EQ(after(0, 2508), before(0, 2508));
    EXPECT_EQ(after(2508, 3), zeros(3));
    EXPECT_EQ(after(2511, 135), before(2511, 135));
    EXPECT_EQ(after(2646, 3), zeros(3));
    EXPECT_EQ(after(2649, 6), before(2646, 6));
    EXPECT_EQ(after(2655, 4), expectedChecksumField());
}

// This step overwrites in place and inserts nothing, so the block keeps its 2659 bytes and both
// unchanged ranges have the same offsets before and after.
TEST_F(RuleSetStep, From212WritesTwoZerosAndFourFloats) {
    convertFrom("2.12");
    ASSERT_EQ(after_.size(), 2659u);
    EXPECT_EQ(after(0, 2508), before(0, 2508));
    EXPECT_EQ(after(2508, 4), zeros(4));
    EXPECT_EQ(after(2512, 16), (ByteVector{0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0x41, 0x00,
                                           0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0x40}));
    EXPECT_EQ(after(2528, 127), before(2528, 127));
    EXPECT_EQ(after(2655, 4), expectedChecksumField());
}

TEST_F(RuleSetStep, From214InsertsSixteenBytesAndCopiesTenFrom369) {
    convertFrom("2.14");
    ASSERT_EQ(after_.size(), 2675u);
    EXPECT_EQ(after(0, 2622), before(0, 2622));
    EXPECT_EQ(after(2622, 15), zeros(15));
    // The copy overwrites 2637 (cleared by rule 6) and the former 2622 to 2630.
    EXPECT_EQ(after(2637, 10), before(369, 10));
    // Sixteen bytes inserted at 2622 move each later byte by 16, so the former 2631, the first one
    // that the copy spares, stands at 2647.
    EXPECT_EQ(after(2647, 24), before(2631, 24));
    EXPECT_EQ(after(2671, 4), expectedChecksumField());
}

// The block grows by 65 bytes: 4 inserted at 445 and 61 at 2642, which was 2638 before the first
// insertion. A former byte therefore moves by 4 between the two places and by 65 after the second,
// which is why the former 2647 is looked for at 2712.
TEST_F(RuleSetStep, From216InsertsTwiceAndWritesTheFloatAndFiveGroups) {
    convertFrom("2.16");
    ASSERT_EQ(after_.size(), 2740u);
    EXPECT_EQ(after(0, 445), before(0, 445));
    EXPECT_EQ(after(445, 4), zeros(4));
    EXPECT_EQ(after(449, 5), before(445, 5));
    // The float lands on what stood at 450 to 453.
    EXPECT_EQ(after(454, 4), (ByteVector{0x33, 0x33, 0x53, 0xC0}));
    EXPECT_EQ(after(458, 2184), before(454, 2184));
    // The first nine inserted bytes stay 0; then five groups of 30, 20000, 1000.
    EXPECT_EQ(after(2642, 9), zeros(9));
    // Three 32-bit values, low byte first: 20 4E 00 00 is 0x4E20, that is 20000.
    const ByteVector group{0x1E, 0x00, 0x00, 0x00, 0x20, 0x4E, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00};
    for (std::size_t g = 0; g < 5; ++g) {
        // The last group, g = 4, covers 2699 to 2710. The inserted bytes end at 2702, so its last
        // eight bytes fall on old content.
        EXPECT_EQ(after(2651 + 12 * g, 12), group) << "group " << g;
    }
    // The last group and rule 19 overwrite what stood at 2638 to 2646.
    EXPECT_EQ(after(2711, 1), zeros(1));
    EXPECT_EQ(after(2712, 24), before(2647, 24));
    EXPECT_EQ(after(2736, 4), expectedChecksumField());
}

// The block grows from 407 to 422 bytes, and what stood from 389 on moves by 15: the former 391 is
// found at 406. The checksum field of these versions is two bytes wide.
TEST_F(RuleSetStep, FromN107InsertsFifteenBytesWithTheTenByteValue) {
    convertFrom("N1.07");
    ASSERT_EQ(after_.size(), 422u);
    EXPECT_EQ(after(0, 389), before(0, 389));
    EXPECT_EQ(after(389, 15), (ByteVector{0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x3F, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Rule 6 clears what stood at 389 and 390.
    EXPECT_EQ(after(404, 2), zeros(2));
    // Of the former 391 to 406 only 391 to 404 reappear; 405 and 406 were the
    // old checksum field, and 420 and 421 receive the new checksum.
    EXPECT_EQ(after(406, 14), before(391, 14));
    EXPECT_EQ(after(420, 2), expectedChecksumField());
}

class RuleSetStepsWithoutRules : public RuleSetStep,
                                 public ::testing::WithParamInterface<const char*> {};

// Comparing the whole block covers its size and its checksum field as well.
TEST_P(RuleSetStepsWithoutRules, LeaveTheSettingsDataBlockAsItWas) {
    convertFrom(GetParam());
    EXPECT_EQ(after_, before_);
}

// The name function is needed because GoogleTest does not accept a dot in the name of a
// parameterised test.
INSTANTIATE_TEST_SUITE_P(EmptySteps, RuleSetStepsWithoutRules,
                         ::testing::Values("2.13", "2.15", "N1.03", "N1.04", "N1.05", "N1.06",
                                           "2.53", "2.54", "2.55", "2.56", "2.57", "2.58", "3.25",
                                           "3.26", "3.27"),
                         [](const auto& param) { return test::versionCaseName(param.param); });

struct StepCase {
    const char* from;
    const char* to;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.from << "->" << c.to; }

class RuleSetEveryStep : public RuleSetStep, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RuleSetEveryStep, GivesAValidBlockOfTheTargetsSize) {
    convertFrom(GetParam().from);
    // Asserted first, as the size and the validator's version below are both taken from to_.
    ASSERT_EQ(to_, GetParam().to);
    const VersionEntry& target = entryNamed(to_);
    EXPECT_EQ(after_.size(), static_cast<std::size_t>(target.settingsSize));
    SettingsFileValidator validator(SoftwareVersion(target.id), after_);
    EXPECT_TRUE(validator.isValid());
}

// One case for each step. The source version alone names a case, which works because no two steps
// start from the same version; GoogleTest requires the names to differ.
INSTANTIATE_TEST_SUITE_P(
    AllSteps, RuleSetEveryStep,
    ::testing::Values(StepCase{"2.08", "2.10"}, StepCase{"2.10", "2.12"}, StepCase{"2.12", "2.13"},
                      StepCase{"2.13", "2.14"}, StepCase{"2.14", "2.15"}, StepCase{"2.15", "2.16"},
                      StepCase{"2.16", "2.17"}, StepCase{"N1.03", "N1.04"},
                      StepCase{"N1.04", "N1.05"}, StepCase{"N1.05", "N1.06"},
                      StepCase{"N1.06", "N1.07"}, StepCase{"N1.07", "N1.08"},
                      StepCase{"2.53", "2.54"}, StepCase{"2.54", "2.55"}, StepCase{"2.55", "2.56"},
                      StepCase{"2.56", "2.57"}, StepCase{"2.57", "2.58"}, StepCase{"2.58", "2.59"},
                      StepCase{"3.25", "3.26"}, StepCase{"3.26", "3.27"}, StepCase{"3.27", "3.28"}),
    [](const auto& param) { return test::versionCaseName(param.param.from); });

}  // namespace
}  // namespace orvane

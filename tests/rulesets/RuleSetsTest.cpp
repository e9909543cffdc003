#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// What one region of a step's result holds: zero bytes, the bytes that stood
// at `from` before the step, given bytes, or the target's checksum field.
struct Region {
    enum Kind { Zeros, Moved, Bytes, Checksum };
    Kind kind;
    std::size_t at;
    std::size_t length;  // Bytes and Checksum: taken from the bytes and the target
    std::size_t from = 0;
    ByteVector bytes = {};
    const char* why = "";
};

Region zerosAt(std::size_t at, std::size_t length, const char* why = "") {
    return {Region::Zeros, at, length, 0, {}, why};
}
Region moved(std::size_t at, std::size_t length, std::size_t from, const char* why = "") {
    return {Region::Moved, at, length, from, {}, why};
}
Region bytesAt(std::size_t at, ByteVector bytes, const char* why = "") {
    const std::size_t length = bytes.size();
    return {Region::Bytes, at, length, 0, std::move(bytes), why};
}
Region checksumAt(std::size_t at) { return {Region::Checksum, at, 0}; }

struct RuleStepCase {
    const char* name;
    const char* version;
    std::size_t size;  // of the block after the step
    std::vector<Region> regions;
};

void PrintTo(const RuleStepCase& c, std::ostream* out) { *out << c.version; }

const ByteVector kGroupOf216{0x1E, 0x00, 0x00, 0x00, 0x20, 0x4E,
                             0x00, 0x00, 0xE8, 0x03, 0x00, 0x00};

const RuleStepCase kRuleSteps[] = {
    {"From208InsertsThirtyZeroBytesAt2616",
     "2.08",
     2656,
     {moved(0, 2616, 0), zerosAt(2616, 30),
      moved(2646, 6, 2616, "the former bytes 2616 to 2625 follow; the last four are the checksum"),
      checksumAt(2652)}},
    {"From210InsertsThreeBytesAndClears2508To2510",
     "2.10",
     2659,
     {moved(0, 2508, 0), zerosAt(2508, 3), moved(2511, 135, 2511), zerosAt(2646, 3),
      moved(2649, 6, 2646), checksumAt(2655)}},
    {"From212WritesTwoZerosAndFourFloats",
     "2.12",
     2659,
     {moved(0, 2508, 0), zerosAt(2508, 4),
      bytesAt(2512, {0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0x41, 0x00, 0x00, 0x20, 0x41, 0x00,
                     0x00, 0xA0, 0x40}),
      moved(2528, 127, 2528), checksumAt(2655)}},
    {"From214InsertsSixteenBytesAndCopiesTenFrom369",
     "2.14",
     2675,
     {moved(0, 2622, 0), zerosAt(2622, 15),
      moved(2637, 10, 369,
            "the copy overwrites 2637 (cleared by rule 6) and the former 2622 to 2630"),
      moved(2647, 24, 2631), checksumAt(2671)}},
    {"From216InsertsTwiceAndWritesTheFloatAndFiveGroups",
     "2.16",
     2740,
     {moved(0, 445, 0), zerosAt(445, 4), moved(449, 5, 445),
      bytesAt(454, {0x33, 0x33, 0x53, 0xC0}, "the float lands on what stood at 450 to 453"),
      moved(458, 2184, 454), zerosAt(2642, 9, "the first nine inserted bytes stay 0"),
      bytesAt(2651, kGroupOf216, "group 1 of 30, 20000, 1000"),
      bytesAt(2663, kGroupOf216, "group 2"), bytesAt(2675, kGroupOf216, "group 3"),
      bytesAt(2687, kGroupOf216, "group 4"), bytesAt(2699, kGroupOf216, "group 5"),
      zerosAt(2711, 1, "the last group and rule 19 overwrite what stood at 2638 to 2646"),
      moved(2712, 24, 2647), checksumAt(2736)}},
    {"FromN107InsertsFifteenBytesWithTheTenByteValue",
     "N1.07",
     422,
     {moved(0, 389, 0),
      bytesAt(389, {0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00}),
      zerosAt(404, 2, "rule 6 clears what stood at 389 and 390"),
      moved(406, 14, 391,
            "of the former 391 to 406 only 391 to 404 reappear; 405 and 406 were the old "
            "checksum field"),
      checksumAt(420)}},
};

class RuleSetSteps : public RuleSetStep, public ::testing::WithParamInterface<RuleStepCase> {};

TEST_P(RuleSetSteps, PutEachRegionOfTheBlockWhereTheRulesSay) {
    const RuleStepCase& c = GetParam();
    convertFrom(c.version);
    ASSERT_EQ(after_.size(), c.size);
    for (const Region& region : c.regions) {
        switch (region.kind) {
            case Region::Zeros:
                EXPECT_EQ(after(region.at, region.length), zeros(region.length))
                    << region.at << ": " << region.why;
                break;
            case Region::Moved:
                EXPECT_EQ(after(region.at, region.length), before(region.from, region.length))
                    << region.at << ": " << region.why;
                break;
            case Region::Bytes:
                EXPECT_EQ(after(region.at, region.length), region.bytes)
                    << region.at << ": " << region.why;
                break;
            case Region::Checksum: {
                const ByteVector field = expectedChecksumField();
                EXPECT_EQ(after(region.at, field.size()), field) << region.at;
                EXPECT_EQ(region.at + field.size(), c.size) << "the checksum ends the block";
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RuleSetSteps, ::testing::ValuesIn(kRuleSteps),
                         [](const auto& param) { return std::string(param.param.name); });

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

// What the core says a conversion does (toolkit::explainConversion) against
// what the conversion does: the explanation's edits, replayed on the input's
// settings block, give the block of the library's own output, for an input of
// every version that has a step; the settings whose value changed are the
// ones a reading of the positions through the insertions finds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ConversionFolders.h"
#include "CoreForTools.h"
#include "InProcessRun.h"
#include "SettingsFileFixture.h"
#include "TestNames.h"

namespace orvane {
namespace {

using test::SettingsFileContent;

// Every version that a conversion starts from.
const char* const kVersionsWithAStep[] = {
    "2.08",  "2.10", "2.12", "2.13", "2.14", "2.15", "2.16", "N1.03", "N1.04", "N1.05", "N1.06",
    "N1.07", "2.53", "2.54", "2.55", "2.56", "2.57", "2.58", "3.25",  "3.26",  "3.27"};

// The settings block of the file at `path`, as its version lays it out.
ByteVector settingsBlockOf(const std::string& path) {
    const toolkit::FileDiagnosis found = toolkit::diagnoseFile(path);
    EXPECT_TRUE(found.version) << path;
    if (!found.version) return {};
    const ByteVector bytes = test::readBytes(path);
    const auto start = static_cast<std::ptrdiff_t>(found.version->headerSize);
    const auto end = static_cast<std::ptrdiff_t>(found.version->measInfoOffset);
    return ByteVector(bytes.begin() + start, bytes.begin() + end);
}

class ExplainedConversion : public ::testing::TestWithParam<const char*> {};

TEST_P(ExplainedConversion, ReplayedGivesTheBlockOfTheConversion) {
    test::ConversionFolders folders;
    const toolkit::VersionChains chains;
    for (const std::uint32_t seed : {1u, 7u, 4711u}) {
        SettingsFileContent content;
        content.version = GetParam();
        content.seed = seed;
        const std::string input = folders.in("unit.set");
        test::writeSettingsFile(input, content);
        std::string out;
        std::string err;
        ASSERT_EQ(test::runSetconvertCapturing({input, folders.out("unit.set")}, out, err), 0)
            << err;
        const ByteVector converted = settingsBlockOf(folders.out("unit.set"));

        const toolkit::Explanation explanation = toolkit::explainConversion(input, chains);
        ASSERT_FALSE(explanation.steps.empty()) << GetParam();
        EXPECT_EQ(explanation.settings, converted) << GetParam() << " seed " << seed;

        // The edits, replayed one by one: each set and copy finds the bytes it
        // says it wrote over, and the block after each step has its size.
        ByteVector block = settingsBlockOf(input);
        const ByteVector original = block;
        for (const toolkit::StepEffect& step : explanation.steps) {
            ASSERT_EQ(block.size(), step.sizeBefore) << step.from;
            for (const toolkit::RuleEffect& rule : step.rules) {
                if (rule.kind == toolkit::RuleEffect::Kind::Insert) {
                    EXPECT_EQ(rule.applied, rule.offset < block.size()) << step.from;
                    if (rule.applied) {
                        block.insert(block.begin() + static_cast<std::ptrdiff_t>(rule.offset),
                                     rule.size, 0);
                    }
                    continue;
                }
                ASSERT_EQ(rule.before.size(), rule.size) << step.from;
                ASSERT_EQ(rule.after.size(), rule.size) << step.from;
                for (std::size_t i = 0; i < rule.size; ++i) {
                    EXPECT_EQ(block.at(rule.offset + i), rule.before[i]) << step.from;
                    block.at(rule.offset + i) = rule.after[i];
                }
                if (rule.kind == toolkit::RuleEffect::Kind::Copy) {
                    EXPECT_LE(rule.source + rule.size, block.size()) << step.from;
                }
            }
            const std::optional<toolkit::VersionFacts> to = toolkit::findVersion(step.to);
            ASSERT_TRUE(to);
            ASSERT_EQ(block.size(), static_cast<std::size_t>(to->settingsSize)) << step.to;
            for (std::size_t at = block.size() - static_cast<std::size_t>(to->checksumWidth);
                 at < block.size(); at += 2) {
                block[at] = static_cast<std::uint8_t>(step.checksumAfter & 0xFF);
                block[at + 1] = static_cast<std::uint8_t>(step.checksumAfter >> 8);
            }
            EXPECT_EQ(block.size(), step.sizeAfter) << step.to;
        }
        EXPECT_EQ(block, converted) << GetParam() << " seed " << seed;

        // The input's settings bytes (its checksum field aside), followed
        // through the insertions alone: those whose value differs at the end
        // are the reset ones, and every one stands where `moved` says.
        const std::optional<toolkit::VersionFacts> from = toolkit::findVersion(GetParam());
        const std::size_t followed =
            original.size() - static_cast<std::size_t>(from->checksumWidth);
        std::vector<std::size_t> at(followed);
        for (std::size_t i = 0; i < followed; ++i) at[i] = i;
        for (const toolkit::StepEffect& step : explanation.steps) {
            for (const toolkit::RuleEffect& rule : step.rules) {
                if (rule.kind != toolkit::RuleEffect::Kind::Insert || !rule.applied) continue;
                for (std::size_t& position : at) {
                    if (position >= rule.offset) position += rule.size;
                }
            }
        }
        std::set<std::tuple<std::size_t, std::size_t, int, int>> expected;
        for (std::size_t i = 0; i < followed; ++i) {
            if (converted.at(at[i]) != original[i]) {
                expected.insert({i, at[i], original[i], converted[at[i]]});
            }
        }
        std::set<std::tuple<std::size_t, std::size_t, int, int>> reset;
        for (const toolkit::ResetBytes& run : explanation.reset) {
            ASSERT_EQ(run.before.size(), run.after.size());
            ASSERT_LT(run.step, explanation.steps.size());
            ASSERT_LE(run.rule, explanation.steps[run.step].rules.size());
            for (std::size_t i = 0; i < run.before.size(); ++i) {
                reset.insert(
                    {run.inputOffset + i, run.outputOffset + i, run.before[i], run.after[i]});
            }
        }
        EXPECT_EQ(reset, expected) << GetParam() << " seed " << seed;
        std::size_t covered = 0;
        for (const toolkit::MovedBytes& run : explanation.moved) {
            for (std::size_t i = 0; i < run.size; ++i) {
                EXPECT_EQ(at.at(run.inputOffset + i), run.outputOffset + i) << GetParam();
            }
            covered += run.size;
        }
        EXPECT_EQ(covered, followed) << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ExplainedConversion, ::testing::ValuesIn(kVersionsWithAStep),
                         [](const auto& p) { return test::versionCaseName(p.param); });

// In 2.10 -> 2.12 the settings at 2508-2510, which lie before the insertion,
// are set to 0: a file whose bytes there are not 0 shows them reset, with
// the rules that set them.
TEST(ExplainedConversion, NamesTheSettingsThatARuleResets) {
    test::ConversionFolders folders;
    const toolkit::VersionChains chains;
    SettingsFileContent content;
    content.version = "2.10";
    const std::optional<toolkit::VersionFacts> version = toolkit::findVersion("2.10");
    ByteVector settings(static_cast<std::size_t>(version->settingsSize - version->checksumWidth),
                        0x5A);
    content.settings = settings;
    test::writeSettingsFile(folders.in("tank.set"), content);
    const toolkit::Explanation explanation =
        toolkit::explainConversion(folders.in("tank.set"), chains);
    ASSERT_FALSE(explanation.steps.empty());
    EXPECT_EQ(explanation.steps.front().from, "2.10");
    EXPECT_EQ(explanation.steps.front().to, "2.12");
    // Each reset byte of the input, with the rule that wrote it last.
    std::map<std::size_t, std::pair<std::uint8_t, const toolkit::RuleEffect*>> reset;
    for (const toolkit::ResetBytes& run : explanation.reset) {
        for (std::size_t i = 0; i < run.after.size(); ++i) {
            reset[run.inputOffset + i] = {run.after[i],
                                          &explanation.steps.at(run.step).rules.at(run.rule)};
        }
    }
    for (const std::size_t offset : {2508u, 2509u, 2510u}) {
        ASSERT_EQ(reset.count(offset), 1u) << offset;
        EXPECT_EQ(reset[offset].first, 0) << offset;
        EXPECT_EQ(reset[offset].second->kind, toolkit::RuleEffect::Kind::Set) << offset;
    }
    EXPECT_EQ(reset.at(2508).second->type, "uint16_t");
}

// A file with nothing to convert has no steps and changes nothing; a file
// that the library refuses has no steps and says why in its diagnosis.
TEST(ExplainedConversion, OfAFileWithNothingToConvertOrRefused) {
    test::ConversionFolders folders;
    const toolkit::VersionChains chains;
    SettingsFileContent newest;
    newest.version = "2.17";
    test::writeSettingsFile(folders.in("new.set"), newest);
    const toolkit::Explanation none = toolkit::explainConversion(folders.in("new.set"), chains);
    EXPECT_TRUE(none.steps.empty());
    EXPECT_TRUE(none.reset.empty());
    EXPECT_EQ(none.diagnosis.refusal, toolkit::SettingsFileProblem::None);

    SettingsFileContent unknown;
    unknown.versionField = "9.99";
    test::writeSettingsFile(folders.in("unknown.set"), unknown);
    const toolkit::Explanation refused =
        toolkit::explainConversion(folders.in("unknown.set"), chains);
    EXPECT_TRUE(refused.steps.empty());
    EXPECT_NE(refused.diagnosis.refusal, toolkit::SettingsFileProblem::None);
}

}  // namespace
}  // namespace orvane

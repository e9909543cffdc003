/*
 * Checks the converter maps against a table of all conversion steps: which steps exist, how they
 * chain to the newest version of a family, and what building and destroying the maps logs. The
 * maps are keyed first by device family and then by the id of the version a step starts from. Each
 * test builds its own maps with createConverterMaps() and hands them back by move to
 * destroyConverterMaps(), which logs too, so where that call stands relative to the log check
 * matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ConverterMapsLog.h"
#include "LogCapture.h"
#include "rulesets/ConverterMap.h"

namespace orvane {
namespace {

using test::info;
using test::LogRecord;
using Records = std::vector<LogRecord>;

// One expected step; `ruleCount` is 0 for a step that exists but holds no rules. Ids may skip a
// number: family 0 goes from 5 to 7.
struct StepRow {
    DeviceFamily family;
    std::int32_t fromId;
    std::int32_t toId;
    std::size_t ruleCount;
};

// Every conversion step the library knows: 21 steps, 43 rules.
constexpr StepRow kAllSteps[] = {
    {0, 1, 2, 2},   {0, 2, 3, 3},   {0, 3, 4, 6},   {0, 4, 5, 0},   {0, 5, 7, 7},   {0, 7, 8, 0},
    {0, 8, 9, 19},  {1, 10, 11, 0}, {1, 11, 12, 0}, {1, 12, 13, 0}, {1, 13, 14, 0}, {1, 14, 15, 6},
    {2, 16, 17, 0}, {2, 17, 18, 0}, {2, 18, 19, 0}, {2, 19, 20, 0}, {2, 20, 21, 0}, {2, 21, 22, 0},
    {4, 23, 24, 0}, {4, 24, 25, 0}, {4, 25, 26, 0},
};

TEST(ConverterMaps, HoldEveryStepOfEveryFamilyUnderItsSourceVersion) {
    test::LogCapture log;
    auto maps = createConverterMaps();

    std::size_t rules = 0;
    for (const StepRow& row : kAllSteps) {
        SCOPED_TRACE("step from id " + std::to_string(row.fromId));
        const SettingsFileConverter* converter = findConverter(*maps, row.family, row.fromId);
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(converter->fromVersion().id, row.fromId);
        EXPECT_EQ(converter->toVersion().id, row.toId);
        EXPECT_EQ(converter->toVersion().family, row.family);
        EXPECT_EQ(converter->rules().size(), row.ruleCount);
        rules += converter->rules().size();
    }
    // The rows add up to 37 rules in family 0 and 6 in family 1; the other families have none.
    EXPECT_EQ(rules, 43u);

    // Exactly these keys, and nothing else.
    std::set<std::pair<DeviceFamily, std::int32_t>> expected;
    for (const StepRow& row : kAllSteps) {
        expected.insert({row.family, row.fromId});
    }
    std::set<std::pair<DeviceFamily, std::int32_t>> present;
    std::set<DeviceFamily> families;
    for (const auto& [family, map] : *maps) {
        families.insert(family);
        for (const auto& entry : *map) {
            present.insert({family, entry.first});
        }
    }
    // Compared apart from the keys, because a family with an empty map would add nothing to
    // `present` and go unnoticed there.
    EXPECT_EQ(families, (std::set<DeviceFamily>{0, 1, 2, 4}));
    EXPECT_EQ(present, expected);
    destroyConverterMaps(std::move(maps));
}

// A lookup needs both the family and the id to match: id 16 has a step in family 2, yet {0, 16}
// finds nothing. An unknown family gives null just as an unknown id does.
TEST(ConverterMaps, FindNoStepFromTheNewestVersionsOrAcrossFamilies) {
    test::LogCapture log;
    auto maps = createConverterMaps();
    const std::pair<DeviceFamily, std::int32_t> missing[] = {
        {0, 9},  {0, 6},  {1, 15}, {2, 22}, {4, 26},  // newest versions and 1.77.02
        {0, 16}, {0, 10}, {2, 1},  {1, 23},           // a version looked up in another family
        {3, 1},  {5, 0},  {0, 0},                     // no family 3, none for "NONE"
    };
    for (const auto& [family, id] : missing) {
        EXPECT_EQ(findConverter(*maps, family, id), nullptr) << family << "/" << id;
    }
    destroyConverterMaps(std::move(maps));
}

TEST(ConverterMaps, StepsOfAVersionLeadToTheNewestOfItsFamily) {
    test::LogCapture log;
    auto maps = createConverterMaps();
    struct Case {
        DeviceFamily family;
        std::int32_t from;
        std::vector<std::int32_t> targets;
    };
    const Case cases[] = {
        {0, 1, {2, 3, 4, 5, 7, 8, 9}},  // 2.08 to 2.17, past 1.77.02 (id 6)
        {0, 7, {8, 9}},
        {1, 10, {11, 12, 13, 14, 15}},
        {2, 16, {17, 18, 19, 20, 21, 22}},
        {4, 24, {25, 26}},  // 3.26: a step without an info line of its own
        {0, 9, {}},         // already the newest
        {0, 6, {}},         // 1.77.02
        {2, 1, {}},         // a family-0 version looked up in family 2
        {3, 1, {}},
    };
    // Each step must start at the version where the one before it ended. From id 7 of family 0,
    // the steps 7 to 8 and 8 to 9 give {8, 9}; with no step to take, the loop body never runs and
    // the list stays empty.
    for (const Case& c : cases) {
        std::vector<std::int32_t> targets;
        std::int32_t from = c.from;
        for (const SettingsFileConverter* step : conversionSteps(*maps, c.family, c.from)) {
            EXPECT_EQ(step->fromVersion().id, from);
            targets.push_back(step->toVersion().id);
            from = step->toVersion().id;
        }
        EXPECT_EQ(targets, c.targets) << c.family << "/" << c.from;
    }
    destroyConverterMaps(std::move(maps));
}

TEST(ConverterMaps, BuildingLogsEveryStepRuleAndConverterInOrder) {
    test::LogCapture log;
    auto maps = createConverterMaps();
    const Records expected = test::infoLines(test::kConverterMapsBuildLog);
    ASSERT_EQ(expected.size(), 83u);
    // Compared before the maps are destroyed, as the teardown adds lines of its own.
    EXPECT_EQ(log.records(), expected);
    destroyConverterMaps(std::move(maps));
}

TEST(ConverterMaps, BuildingTwiceGivesTwoIndependentMapsAndTheSameLog) {
    test::LogCapture log;
    auto first = createConverterMaps();
    auto second = createConverterMaps();
    // Both maps are alive here, so different addresses mean that they share no converter for this
    // key.
    EXPECT_NE(findConverter(*first, 0, 1), findConverter(*second, 0, 1));
    destroyConverterMaps(std::move(first));
    destroyConverterMaps(std::move(second));

    Records expected = test::infoLines(test::kConverterMapsBuildLog);
    // A copy is needed because a vector must not be given a range of its own elements to insert.
    const Records once = expected;
    expected.insert(expected.end(), once.begin(), once.end());
    // Two maps with four families each give eight teardown lines, all after both builds.
    for (int i = 0; i < 8; ++i) {
        expected.push_back(info("destroy ConverterMap"));
    }
    EXPECT_EQ(log.records(), expected);
}

TEST(ConverterMaps, TeardownLogsOnceForEachFamily) {
    // The inner capture ends with the lambda, before `log` below begins, so the lines from
    // building stay out of the records that are compared.
    auto maps = [] {
        test::LogCapture building;
        return createConverterMaps();
    }();
    test::LogCapture log;
    destroyConverterMaps(std::move(maps));
    EXPECT_EQ(log.records(), (Records(4, info("destroy ConverterMap"))));
}

}  // namespace
}  // namespace orvane

#include <gtest/gtest.h>

#include <cstdint>

#include "LogCapture.h"
#include "settingsfile/SoftwareVersion.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {
namespace {

// A separate type with its own copy of every number, so that an accidental edit of the catalogue
// shows up as a difference. A deliberate change has to be made in both places.
struct ExpectedEntry {
    std::int32_t id;
    DeviceFamily family;
    std::uint16_t auxValue;
    std::int32_t settingsSize;
    std::int32_t headerSize;
    std::int32_t checksumWidth;
    const char* name;
    const char* pattern;
};

// The catalogue as the device software defines it, in table order.
const ExpectedEntry kExpected[] = {
    {1, 0, 836, 2626, 50, 4, "2.08", ""},
    {2, 0, 834, 2656, 50, 4, "2.10", ""},
    {3, 0, 836, 2659, 50, 4, "2.12", ""},
    {4, 0, 838, 2659, 50, 4, "2.13", ""},
    {6, 0, 838, 2659, 50, 4, "1.77.02", ""},
    {5, 0, 841, 2659, 50, 4, "2.14", ""},
    {7, 0, 850, 2675, 50, 4, "2.15", ""},
    {8, 0, 850, 2675, 50, 4, "2.16", ""},
    {9, 0, 867, 2740, 50, 4, "2.17", ""},
    {10, 1, 121, 407, 62, 2, "N1.03", "N1.03.[\\d]*"},
    {11, 1, 121, 407, 62, 2, "N1.04", "N1.04.[\\d]*"},
    {12, 1, 121, 407, 62, 2, "N1.05", "N1.05.[\\d]*"},
    {13, 1, 121, 407, 62, 2, "N1.06", "N1.06.[\\d]*"},
    {14, 1, 121, 407, 62, 2, "N1.07", "N1.07.[\\d]*"},
    {15, 1, 126, 422, 62, 2, "N1.08", "N1.08.[\\d]*"},
    {16, 2, 121, 422, 62, 2, "2.53", ""},
    {17, 2, 121, 422, 62, 2, "2.54", ""},
    {18, 2, 121, 422, 62, 2, "2.55", ""},
    {19, 2, 121, 422, 62, 2, "2.56", ""},
    {20, 2, 121, 422, 62, 2, "2.57", ""},
    {21, 2, 126, 422, 62, 2, "2.58", ""},
    {22, 2, 126, 422, 62, 2, "2.59", ""},
    {23, 4, 135, 466, 62, 2, "3.25", ""},
    {24, 4, 135, 466, 62, 2, "3.26", ""},
    {25, 4, 135, 466, 62, 2, "3.27", ""},
    {26, 4, 135, 466, 62, 2, "3.28", ""},
    {0, 5, 0, 0, 0, 0, "NONE", ""},
};

TEST(VersionCatalogue, HoldsEveryVersionInTableOrder) {
    const auto& catalogue = versionCatalogue();
    // Stops the test here on a mismatch, since the loop uses the same index for both tables and
    // could run past the end of the shorter one.
    ASSERT_EQ(catalogue.size(), std::size(kExpected));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const VersionEntry& entry = catalogue[i];
        const ExpectedEntry& expected = kExpected[i];
        // Names the row in a failure message. The position counts from 1 and is not the id:
        // "1.77.02" with id 6 comes before "2.14" with id 5.
        SCOPED_TRACE("position " + std::to_string(i + 1) + " " + expected.name);
        EXPECT_EQ(entry.id, expected.id);
        EXPECT_EQ(entry.family, expected.family);
        EXPECT_EQ(entry.auxValue, expected.auxValue);
        EXPECT_EQ(entry.settingsSize, expected.settingsSize);
        EXPECT_EQ(entry.headerSize, expected.headerSize);
        EXPECT_EQ(entry.checksumWidth, expected.checksumWidth);
        EXPECT_EQ(entry.name, expected.name);
        EXPECT_EQ(entry.pattern, expected.pattern);
    }
}

TEST(VersionCatalogue, FindsEveryKnownNameExactly) {
    for (const ExpectedEntry& expected : kExpected) {
        const VersionEntry* found = findEntryByName(expected.name);
        // findEntryByName skips NONE, while findEntryById(0) returns it. A header holding the text
        // "NONE" is therefore an unknown version.
        if (expected.id == kNoneVersionId) {
            EXPECT_EQ(found, nullptr) << "the closing NONE entry is never compared";
        } else {
            ASSERT_NE(found, nullptr) << expected.name;
            EXPECT_EQ(found->id, expected.id) << expected.name;
        }
    }
}

TEST(VersionCatalogue, NameSearchRejectsAllButExactNames) {
    // Covers prefixes, extensions, surrounding blanks and tabs, and different case. The search
    // does no trimming, so callers pass text that is already trimmed. "N1.03.1" is refused
    // although it matches the pattern of N1.03.
    const char* const rejected[] = {
        "",    "NONE",  "none", "N1.03.1", "N1.03 ", " N1.03", "N1.0", "n1.03",
        "2.1", "2.177", "1.77", "1.77.0",  "2.14\t", "2.09",   "3.29", "2.14x",
    };
    for (const char* text : rejected) {
        EXPECT_EQ(findEntryByName(text), nullptr) << '"' << text << '"';
    }
}

TEST(VersionCatalogue, SettingsSizeById) {
    EXPECT_EQ(settingsSizeById(1), 2626);
    EXPECT_EQ(settingsSizeById(6), 2659);
    EXPECT_EQ(settingsSizeById(9), 2740);
    EXPECT_EQ(settingsSizeById(15), 422);
    EXPECT_EQ(settingsSizeById(26), 466);
    // Unknown ids give 0 instead of an error, the same value as for NONE, so 0 has to be read as
    // "no such block".
    for (std::int32_t unknown : {0, -1, 27, 100}) {
        EXPECT_EQ(settingsSizeById(unknown), 0) << unknown;
    }
}

TEST(VersionCatalogue, EntryByIdIncludesNone) {
    ASSERT_NE(findEntryById(0), nullptr);
    EXPECT_EQ(findEntryById(0)->name, "NONE");
    EXPECT_EQ(findEntryById(6)->name, "1.77.02");
    EXPECT_EQ(findEntryById(27), nullptr);
    // Every entry is found by its id, and ids it lacks are not.
    for (const VersionEntry& entry : versionCatalogue()) {
        ASSERT_NE(findEntryById(entry.id), nullptr) << entry.id;
        EXPECT_EQ(findEntryById(entry.id), &entry) << entry.id;
    }
    for (std::int32_t unknown : {-1, 27, 31, 32, 100, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(findEntryById(unknown), nullptr) << unknown;
    }
}

TEST(SoftwareVersion, FromIdCopiesTheCatalogueEntry) {
    // Id 6 is a useful choice because it is not in id order in the table: taking the id as a
    // position would give "2.14" instead.
    const SoftwareVersion version(6);
    EXPECT_EQ(version.id, 6);
    EXPECT_EQ(version.name, "1.77.02");
    EXPECT_EQ(version.family, 0);
    EXPECT_EQ(version.entry.settingsSize, 2659);
    EXPECT_EQ(version.entry.headerSize, 50);
    EXPECT_EQ(version.entry.checksumWidth, 4);

    const SoftwareVersion n108(15);
    EXPECT_EQ(n108.name, "N1.08");
    EXPECT_EQ(n108.family, 1);
    EXPECT_EQ(n108.entry.pattern, "N1.08.[\\d]*");
}

TEST(SoftwareVersion, FromIdZeroIsNone) {
    const SoftwareVersion none(0);
    EXPECT_EQ(none.name, "NONE");
    EXPECT_EQ(none.family, kNoneFamily);
    EXPECT_EQ(none.entry.settingsSize, 0);
    EXPECT_EQ(none.entry.headerSize, 0);
    EXPECT_EQ(none.entry.checksumWidth, 0);
}

TEST(SoftwareVersion, NameConstructorsLogAndLeaveTheEntryEmpty) {
    // Created before the versions so that it captures what their constructors write.
    test::LogCapture log;
    const SoftwareVersion fromId(7);  // writes nothing
    const SoftwareVersion empty(0, "");
    // Id 10 exists in the catalogue, yet the entry is not looked up: its size is 0 and its name
    // empty below. Code that needs sizes has to construct from the id alone.
    const SoftwareVersion detected(10, "N1.03");
    const SoftwareVersion withFamily(22, "2.59", 2);

    EXPECT_EQ(empty.family, kNoneFamily);
    EXPECT_EQ(detected.family, kNoneFamily);
    EXPECT_EQ(detected.entry.settingsSize, 0);
    EXPECT_EQ(detected.entry.name, "");
    EXPECT_EQ(withFamily.family, 2);
    // Four objects but three records, as the first constructor is silent. The number after "for"
    // is the family: 5 when none was passed, 2 for the last object.
    EXPECT_EQ(log.records(),
              (std::vector<test::LogRecord>{
                  test::info("SoftwareVersion constructor: 0 for 5 with  string"),
                  test::info("SoftwareVersion constructor: 10 for 5 with N1.03 string"),
                  test::info("SoftwareVersion constructor: 22 for 2 with 2.59 string"),
              }));
}

TEST(VersionCatalogue, EntriesTellTheirFilesLayout) {
    // Files of family 0 have a 50-byte header without extra header info and
    // a 4-byte checksum field holding the checksum twice; the other families
    // a 62-byte header with it and a 2-byte field.
    for (const ExpectedEntry& expected : kExpected) {
        // NONE has zero for header size and checksum width and describes no file, so neither of
        // the two layouts applies to it.
        if (expected.id == kNoneVersionId) {
            continue;
        }
        const VersionEntry& entry = *findEntryById(expected.id);
        const bool family0 = expected.family == 0;
        EXPECT_EQ(entry.hasExtraHeaderInfo(), !family0) << expected.name;
        EXPECT_EQ(entry.checksumCopies(), family0 ? 2u : 1u) << expected.name;
        EXPECT_EQ(entry.measInfoOffset(),
                  static_cast<std::size_t>(expected.headerSize + expected.settingsSize))
            << expected.name;
    }
    EXPECT_EQ(findEntryByName("2.08")->measInfoOffset(), 2676u);  // block at 50 to 2675
    EXPECT_EQ(findEntryByName("N1.03")->measInfoOffset(), 469u);  // block at 62 to 468
}

TEST(SoftwareVersion, CopyKeepsEveryField) {
    SoftwareVersion copy(0);
    // Assigns over a NONE object, so a field that the assignment left out would keep its old
    // value, such as a settings size of 0 instead of 466. The source is a temporary that is gone
    // before the checks run.
    copy = SoftwareVersion(24);
    EXPECT_EQ(copy.id, 24);
    EXPECT_EQ(copy.name, "3.26");
    EXPECT_EQ(copy.family, 4);
    EXPECT_EQ(copy.entry.settingsSize, 466);
}

}  // namespace
}  // namespace orvane

#include "settingsfile/VersionCatalogue.h"

namespace orvane {
namespace {

// Ids are not in table order: "1.77.02" (id 6) stands between "2.13" and
// "2.14" and no conversion step leads from or to it. Only the position of
// "NONE" matters: two of the searches stop there.
// clang-format off
constexpr std::array<VersionEntry, kVersionCatalogueSize> kCatalogue{{
    // id  family auxValue settingsSize headerSize checksumWidth name pattern
    {1,  0,  836, 2626, 50, 4, "2.08",    ""},
    {2,  0,  834, 2656, 50, 4, "2.10",    ""},
    {3,  0,  836, 2659, 50, 4, "2.12",    ""},
    {4,  0,  838, 2659, 50, 4, "2.13",    ""},
    {6,  0,  838, 2659, 50, 4, "1.77.02", ""},
    {5,  0,  841, 2659, 50, 4, "2.14",    ""},
    {7,  0,  850, 2675, 50, 4, "2.15",    ""},
    {8,  0,  850, 2675, 50, 4, "2.16",    ""},
    {9,  0,  867, 2740, 50, 4, "2.17",    ""},
    {10, 1,  121, 407,  62, 2, "N1.03",   "N1.03.[\\d]*"},
    {11, 1,  121, 407,  62, 2, "N1.04",   "N1.04.[\\d]*"},
    {12, 1,  121, 407,  62, 2, "N1.05",   "N1.05.[\\d]*"},
    {13, 1,  121, 407,  62, 2, "N1.06",   "N1.06.[\\d]*"},
    {14, 1,  121, 407,  62, 2, "N1.07",   "N1.07.[\\d]*"},
    {15, 1,  126, 422,  62, 2, "N1.08",   "N1.08.[\\d]*"},
    {16, 2,  121, 422,  62, 2, "2.53",    ""},
    {17, 2,  121, 422,  62, 2, "2.54",    ""},
    {18, 2,  121, 422,  62, 2, "2.55",    ""},
    {19, 2,  121, 422,  62, 2, "2.56",    ""},
    {20, 2,  121, 422,  62, 2, "2.57",    ""},
    {21, 2,  126, 422,  62, 2, "2.58",    ""},
    {22, 2,  126, 422,  62, 2, "2.59",    ""},
    {23, 4,  135, 466,  62, 2, "3.25",    ""},
    {24, 4,  135, 466,  62, 2, "3.26",    ""},
    {25, 4,  135, 466,  62, 2, "3.27",    ""},
    {26, 4,  135, 466,  62, 2, "3.28",    ""},
    {kNoneVersionId, kNoneFamily, 0, 0, 0, 0, "NONE", ""},
}};
// clang-format on

// Every id below this has its place in the catalogue written down by
// kPlaceById; the catalogue's ids are 0 to 26.
constexpr std::int32_t kIdsIndexed = 32;
constexpr std::int8_t kNoPlace = -1;

// The place of each id in kCatalogue, so that a look-up by id, made dozens of
// times in every call, is no search.
constexpr std::array<std::int8_t, kIdsIndexed> kPlaceById = [] {
    std::array<std::int8_t, kIdsIndexed> places{};
    for (std::int8_t& place : places) {
        place = kNoPlace;
    }
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        const std::int32_t id = kCatalogue[i].id;
        if (id >= 0 && id < kIdsIndexed && places[static_cast<std::size_t>(id)] == kNoPlace) {
            places[static_cast<std::size_t>(id)] = static_cast<std::int8_t>(i);
        }
    }
    return places;
}();

}  // namespace

const std::array<VersionEntry, kVersionCatalogueSize>& versionCatalogue() { return kCatalogue; }

const VersionEntry* findEntryById(std::int32_t id) {
    if (id >= 0 && id < kIdsIndexed) {
        const std::int8_t place = kPlaceById[static_cast<std::size_t>(id)];
        return place == kNoPlace ? nullptr : &kCatalogue[static_cast<std::size_t>(place)];
    }
    for (const VersionEntry& entry : kCatalogue) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

const VersionEntry* findEntryByName(std::string_view name) {
    for (const VersionEntry& entry : kCatalogue) {
        // A file whose version field reads "NONE" is thus treated as unknown. A row added after
        // "NONE" would be found by findEntryById but not here, so new versions belong before it.
        if (entry.id == kNoneVersionId) {
            break;
        }
        // The whole text has to match: "2.1" finds nothing although "2.10" exists, so padding must
        // be trimmed from the field beforehand.
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives 2675 for id 8, for example, and 0 for both id 0 and an id not in the table; no row before
// "NONE" has size 0, so 0 clearly means no known version.
std::int32_t settingsSizeById(std::int32_t id) {
    for (const VersionEntry& entry : kCatalogue) {
        if (entry.id == kNoneVersionId) {
            break;
        }
        if (entry.id == id) {
            return entry.settingsSize;
        }
    }
    return 0;
}

}  // namespace orvane

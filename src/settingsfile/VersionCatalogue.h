#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settingsfile/SettingsFileLayout.h"

namespace orvane {

// Groups the software versions of one device line: 0, 1, 2 or 4. There is no
// family 3; kNoneFamily marks the catalogue's closing "NONE" entry.
using DeviceFamily = std::int32_t;
inline constexpr DeviceFamily kNoneFamily = 5;

// Catalogue id of the closing "NONE" entry, which stands for no known version.
inline constexpr std::int32_t kNoneVersionId = 0;

// One known software version. Its three sizes fix the layout of the settings
// files that the version writes.
struct VersionEntry {
    std::int32_t id = 0;
    DeviceFamily family = 0;
    std::uint16_t auxValue = 0;      // kept per version, consulted nowhere
    std::int32_t settingsSize = 0;   // length of the settings data block
    std::int32_t headerSize = 0;     // 50 or 62: file offset of the settings data block
    std::int32_t checksumWidth = 0;  // 4 or 2: checksum field that ends the block
    std::string_view name;           // the text a settings file carries in its version field
    std::string_view pattern;        // carried along; nothing matches against it

    // Whether the header of this version's files holds the extra header info
    // field (a header of 62 bytes; family 0 has 50 and none).
    constexpr bool hasExtraHeaderInfo() const {
        return static_cast<std::size_t>(headerSize) >= layout::kHeaderSizeWithExtraHeaderInfo;
    }

    // How many copies of the 16-bit checksum the checksum field holds: 2 in a
    // field of 4 bytes (low, high, low, high), 1 in a field of 2.
    constexpr std::size_t checksumCopies() const {
        return static_cast<std::size_t>(checksumWidth) / layout::kChecksumLength;
    }

    // File offset of the measInfo block: the end of the settings data block.
    constexpr std::size_t measInfoOffset() const {
        return static_cast<std::size_t>(headerSize) + static_cast<std::size_t>(settingsSize);
    }
};

inline constexpr std::size_t kVersionCatalogueSize = 27;

// The fixed table of known versions, "NONE" last.
const std::array<VersionEntry, kVersionCatalogueSize>& versionCatalogue();

// First entry whose id is `id`, searching all entries ("NONE" included), or
// nullptr when the catalogue lacks it.
const VersionEntry* findEntryById(std::int32_t id);

// First entry whose name equals `name` exactly (same length, same bytes), or
// nullptr. The search stops at the "NONE" entry, which is never compared.
const VersionEntry* findEntryByName(std::string_view name);

// settingsSize of the first entry with this id before the "NONE" entry; 0 when
// there is none (id 0 included).
std::int32_t settingsSizeById(std::int32_t id);

}  // namespace orvane

#pragma once

#include <cstdint>
#include <string>

#include "settingsfile/VersionCatalogue.h"

namespace orvane {

// A software version as the rest of the library carries it: its catalogue id,
// name, device family and a copy of its catalogue entry. Users read the
// family from `family`, not from `entry`.
struct SoftwareVersion {
    // Looks `id` up in the whole catalogue and copies its name, family and
    // entry; writes no log line. Id 0 gives the "NONE" version. An id that the
    // catalogue lacks (no caller passes one) gives the "NONE" entry's values
    // under that id.
    explicit SoftwareVersion(std::int32_t id);

    // Takes the three fields as given and leaves `entry` empty. Logs
    // "SoftwareVersion constructor: {id} for {family} with {name} string".
    SoftwareVersion(std::int32_t id, std::string name, DeviceFamily family);

    // The constructor above with family kNoneFamily; the settings file reader
    // builds its detected version this way.
    SoftwareVersion(std::int32_t id, std::string name);

    std::int32_t id;
    std::string name;
    DeviceFamily family;
    VersionEntry entry;
};

}  // namespace orvane

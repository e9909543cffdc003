#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <vector>

#include "conversion/Owned.h"
#include "conversion/SettingsFileConverter.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {

// The conversion steps of one device family, keyed by the catalogue id of the
// version each step converts from: an ordered map that owns its converters.
// The map, its converters, their rule lists and rules are made in one block
// of memory that the map holds (more blocks only when one does not suffice),
// where each would otherwise be allocated on its own; they are destroyed one
// by one all the same, and the block goes with the map.
class ConverterMap {
  public:
    using Steps = std::pmr::map<std::int32_t, Owned<SettingsFileConverter>>;

    // A map whose first block holds `bytes`.
    explicit ConverterMap(std::size_t bytes);
    ConverterMap(const ConverterMap&) = delete;
    ConverterMap& operator=(const ConverterMap&) = delete;

    // Where the map's converters, lists and rules are made (makeOwned()).
    std::pmr::memory_resource& memory() { return memory_; }

    // The converter stored under `fromId`; storing replaces what it held.
    Owned<SettingsFileConverter>& operator[](std::int32_t fromId) { return steps_[fromId]; }

    Steps::iterator begin() { return steps_.begin(); }
    Steps::iterator end() { return steps_.end(); }
    Steps::const_iterator begin() const { return steps_.begin(); }
    Steps::const_iterator end() const { return steps_.end(); }
    Steps::const_iterator find(std::int32_t fromId) const { return steps_.find(fromId); }
    std::size_t count(std::int32_t fromId) const { return steps_.count(fromId); }
    std::size_t size() const { return steps_.size(); }

  private:
    // Declared first: released after the steps, whose memory it holds.
    std::pmr::monotonic_buffer_resource memory_;
    Steps steps_;
};

// The converter maps of the families 0, 1, 2 and 4 (there is no family 3, and
// the "NONE" family 5 has none). It owns its maps.
using ConverterMapsByFamily = std::map<DeviceFamily, std::unique_ptr<ConverterMap>>;

// Builds the maps of every family, in the order 0, 1, 2, 4; every step, rule
// and converter logs its construction. A call builds its own maps and
// releases them with destroyConverterMaps().
std::unique_ptr<ConverterMapsByFamily> createConverterMaps();

// The converter of a step from version `versionId` in `family`, or nullptr
// when the family has no map or the map no step from that version.
const SettingsFileConverter* findConverter(const ConverterMapsByFamily& maps, DeviceFamily family,
                                           std::int32_t versionId);

// The steps that convert a file of version `versionId` in `family` to the
// newest version the family's steps reach, in the order they run: from
// findConverter() of the version to that of each step's target version, until
// one has none. Empty when no step starts from `versionId`.
std::vector<const SettingsFileConverter*> conversionSteps(const ConverterMapsByFamily& maps,
                                                          DeviceFamily family,
                                                          std::int32_t versionId);

// Logs "destroy ConverterMap", then releases each converter in ascending key
// order (its rules in list order, then its list, then the converter itself),
// then the map.
void destroyConverterMap(std::unique_ptr<ConverterMap> map);

// destroyConverterMap() on each family's map in ascending family order, then
// releases `maps`.
void destroyConverterMaps(std::unique_ptr<ConverterMapsByFamily> maps);

}  // namespace orvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "conversion/SettingsFileConverter.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {

// The conversion steps of one device family, keyed by the catalogue id of the
// version each step converts from. It owns its converters.
using ConverterMap = std::map<std::int32_t, std::unique_ptr<SettingsFileConverter>>;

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

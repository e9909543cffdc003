/*
 * Gathers the families' converter maps, looks up conversion steps in them and takes them down
 * again. A lookup goes by family first and then by source version id, and a chain of conversions
 * is found by repeating it with each step's target id. The converter pointers handed out are
 * borrowed, so they must not be used once destroyConverterMaps() has run.
 */
#include "rulesets/ConverterMap.h"

#include <utility>

#include "log/DiagnosticLog.h"
#include "rulesets/RuleSets.h"

namespace orvane {

ConverterMap::ConverterMap(std::size_t bytes) : memory_(bytes), steps_(&memory_) {}

std::unique_ptr<ConverterMapsByFamily> createConverterMaps() {
    auto maps = std::make_unique<ConverterMapsByFamily>();
    // emplace keeps an entry already present; the four keys are distinct.
    maps->emplace(0, createRuleSetsFamily0());
    maps->emplace(1, createRuleSetsFamily1());
    maps->emplace(2, createRuleSetsFamily2());
    maps->emplace(4, createRuleSetsFamily4());
    return maps;
}

const SettingsFileConverter* findConverter(const ConverterMapsByFamily& maps, DeviceFamily family,
                                           std::int32_t versionId) {
    const auto familyMap = maps.find(family);
    if (familyMap == maps.end()) {
        return nullptr;
    }
    const auto step = familyMap->second->find(versionId);
    return step != familyMap->second->end() ? step->second.get() : nullptr;
}

std::vector<const SettingsFileConverter*> conversionSteps(const ConverterMapsByFamily& maps,
                                                          DeviceFamily family,
                                                          std::int32_t versionId) {
    std::vector<const SettingsFileConverter*> steps;
    // Every step leads to a later version of the family, so the walk ends; the
    // bound only guards against a table that would loop.
    while (const SettingsFileConverter* step = findConverter(maps, family, versionId)) {
        if (steps.size() == kVersionCatalogueSize) {
            break;
        }
        steps.push_back(step);
        // From id 5 in family 0 the walk takes 5 to 7, 7 to 8 and 8 to 9; nothing is stored under
        // 9, so three steps are returned.
        versionId = step->toVersion().id;
    }
    return steps;
}

void destroyConverterMap(std::unique_ptr<ConverterMap> map) {
    auto log = mainLog();
    logInfoText(*log, "destroy ConverterMap");
    // The entries stay in the map with empty converters until the map itself goes; `map` must not
    // be null.
    for (auto& [fromId, converter] : *map) {
        converter.reset();
    }
    map.reset();
}

void destroyConverterMaps(std::unique_ptr<ConverterMapsByFamily> maps) {
    for (auto& [family, map] : *maps) {
        destroyConverterMap(std::move(map));
    }
    maps.reset();
}

}  // namespace orvane

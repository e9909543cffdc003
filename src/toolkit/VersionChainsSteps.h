#pragma once
// What VersionChains holds, shared by the toolkit's files that read the
// steps themselves; no tool includes it.

#include <memory>

#include "rulesets/ConverterMap.h"
#include "settingsfile/VersionCatalogue.h"
#include "toolkit/CoreForTools.h"

namespace orvane::toolkit {

// Building the maps logs each step to the log "main", which this copy of the
// core never registers: the lines go nowhere.
struct VersionChains::Steps {
    std::unique_ptr<ConverterMapsByFamily> maps = createConverterMaps();
    ~Steps() { destroyConverterMaps(std::move(maps)); }
};

// The facts of a catalogue entry, as findVersion() gives them.
VersionFacts factsOf(const VersionEntry& entry);

}  // namespace orvane::toolkit

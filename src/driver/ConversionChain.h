#pragma once

#include <cstdint>
#include <string>

#include "rulesets/ConverterMap.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {

// What one call knows about the file it converts, replaced step by step.
struct ChainState {
    std::int32_t versionId = kNoneVersionId;  // version of the file at workingPath
    DeviceFamily family = kNoneFamily;        // family of the input
    std::string workingPath;                  // the file the next step reads
    std::string deviceName;                   // of the file read last
    std::string deviceId;
    bool converted = false;  // a step was made
};

// Converts the file at state.workingPath step by step, for as long as the map
// of state.family holds a converter for state.versionId (conversionSteps()).
// Each step reads the working file afresh as a SettingsFile, which lives for
// that step alone, writes the next working file (named by nextWorkingPath()
// from the version read) and continues from the converter's target version.
// Throws what the reading or the step throws.
void runConversionChain(const ConverterMapsByFamily& maps, ChainState& state);

}  // namespace orvane

/*
 * Runs the conversion steps in order, each reading the file that the previous one wrote, with the
 * caller's state carrying the result from step to step.
 */
#include "driver/ConversionChain.h"

#include "driver/WorkingFiles.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {

void runConversionChain(const ConverterMapsByFamily& maps, ChainState& state) {
    for (const SettingsFileConverter* converter :
         conversionSteps(maps, state.family, state.versionId)) {
        SettingsFile current(state.workingPath);
        state.deviceName = current.deviceName();
        state.deviceId = current.deviceID();

        const std::string readVersion = SoftwareVersion(current.version().id).name;
        const std::string nextPath = nextWorkingPath(state.workingPath, readVersion);
        converter->writeToFile(nextPath, current);

        // Moved on only after the write has returned: if it throws, path and version still
        // describe the last finished file.
        state.workingPath = nextPath;
        state.versionId = converter->toVersion().id;
        state.converted = true;
    }
}

}  // namespace orvane

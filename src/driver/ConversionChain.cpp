#include "driver/ConversionChain.h"

#include "driver/WorkingFiles.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {

void runConversionChain(const ConverterMapsByFamily& maps, ChainState& state) {
    while (const SettingsFileConverter* converter =
               findConverter(maps, state.family, state.versionId)) {
        state.current.reset();
        state.current = std::make_unique<SettingsFile>(state.workingPath);
        state.deviceName = state.current->deviceName();
        state.deviceId = state.current->deviceID();

        const std::string readVersion = SoftwareVersion(state.current->version().id).name;
        const std::string nextPath = nextWorkingPath(state.workingPath, readVersion);
        converter->writeToFile(nextPath, *state.current);

        state.workingPath = nextPath;
        state.versionId = converter->toVersion().id;
        state.converted = true;
    }
}

}  // namespace orvane

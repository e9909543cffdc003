#pragma once

#include <cstddef>
#include <string>

namespace orvane {

// Size of the caller's result buffer that the contract guarantees.
inline constexpr std::size_t kResultTextBufferSize = 255;

// The texts that begin lines 1, 2, 3 and (after a step) 5 of the result text.
inline constexpr const char* kFoundVersionPrefix = "Found version: ";
inline constexpr const char* kDeviceNamePrefix = "Device name: ";
inline constexpr const char* kDeviceIdPrefix = "Device id: ";
inline constexpr const char* kConvertedPrefix = "Succesfully converted to v";

// Line 5 of the result text when no conversion step was made.
inline constexpr const char* kNotConvertedLine =
    "The set file was not converted. Maybe this is already for the last version...";

// The five lines of the result text, joined by single line feeds with none
// after the last: "Found version: " + foundVersion, "Device name: " +
// deviceName, "Device id: " + deviceId, an empty line, then "Succesfully
// converted to v" + convertedTo when `converted`, kNotConvertedLine otherwise.
// At most 163 characters for the texts a settings file can hold.
std::string buildResultText(const std::string& foundVersion, const std::string& deviceName,
                            const std::string& deviceId, bool converted,
                            const std::string& convertedTo);

// Copies `text` with its terminating NUL into `buffer`, writing at most
// kResultTextBufferSize bytes (a longer text is cut, still terminated).
void copyResultText(const std::string& text, char* buffer);

}  // namespace orvane

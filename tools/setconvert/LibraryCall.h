#pragma once

#include <optional>
#include <string>

namespace orvane::setconvert {

// One call of the library's export, as a host program makes it.
struct LibraryCall {
    int result = 1;
    std::string resultText;  // result 0: the five lines the library wrote
    std::string failure;     // result 1: what the library wrote to standard error
};

// Calls OrvaneSettingsFileConverter_convert(in, out, buffer). The library
// reports a refused file on the process's standard error only, so that stream
// is collected for the length of the call. Throws std::runtime_error when it
// cannot be.
LibraryCall convertWithLibrary(const std::string& in, const std::string& out);

// The result text read back into its values.
struct ResultTextValues {
    std::string foundVersion;
    std::string deviceName;
    std::string deviceId;
    bool converted = false;
    std::string convertedTo;  // when converted
};

// nullopt when `text` does not have the five lines of a result text.
std::optional<ResultTextValues> parseResultText(const std::string& text);

}  // namespace orvane::setconvert

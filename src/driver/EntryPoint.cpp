#include <exception>
#include <iostream>

#include "OrvaneSettingsFileConverter.h"
#include "driver/ConversionCall.h"

namespace {

constexpr const char* kNullArgument = "OrvaneSettingsFileConverter_convert: null argument";

}  // namespace

// The C boundary: no C++ exception may reach the host, so whatever the
// conversion throws ends here as result 1 with its message on standard error.
extern "C" int ORVANE_SFC_CALL OrvaneSettingsFileConverter_convert(const char* inFileFullPath,
                                                                   const char* outPath,
                                                                   char* resultText) {
    if (inFileFullPath == nullptr || outPath == nullptr || resultText == nullptr) {
        std::cerr << kNullArgument;
        return 1;
    }
    try {
        return orvane::convertSettingsFile(inFileFullPath, outPath, resultText);
    } catch (const std::exception& e) {
        std::cerr << orvane::failureMessage(e);
    } catch (...) {
        std::cerr << orvane::kUnknownException;
    }
    return 1;
}

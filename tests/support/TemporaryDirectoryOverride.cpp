/*
 * Redirects the temporary directory through environment variables: the constructor saves each old
 * value before it sets the new one, and the destructor puts the saved values back.
 */
#include "TemporaryDirectoryOverride.h"

#include <cstdlib>

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane::test {
namespace {

#ifdef _WIN32
constexpr const char* kTempVariables[] = {"TMP", "TEMP"};
#else
constexpr const char* kTempVariables[] = {"TMPDIR"};
#endif

// Sets both the process environment, which the Windows query reads, and the C
// library's copy, which getenv reads.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
    // An empty value removes the variable from the C library's copy, as the null does in the call
    // above.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

}  // namespace

TemporaryDirectoryOverride::TemporaryDirectoryOverride(const std::string& path) {
    for (const char* name : kTempVariables) {
        const char* value = std::getenv(name);
        // Presence is kept apart from the text, so that an unset variable is unset again, not left
        // empty. The text is copied because setVariable may invalidate getenv's pointer.
        saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
        setVariable(name, path.c_str());
    }
}

TemporaryDirectoryOverride::~TemporaryDirectoryOverride() {
    for (const Saved& s : saved_) {
        setVariable(s.name, s.present ? s.value.c_str() : nullptr);
    }
}

}  // namespace orvane::test

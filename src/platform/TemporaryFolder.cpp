#include "platform/TemporaryFolder.h"

#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <cstdlib>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

// The value of the environment variable `name`, empty when it is not set.
std::wstring variable(const wchar_t* name) {
    std::wstring value(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length + 1);
    }
}

fs::path queriedFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) {
            break;
        }
        if (length < folder.size()) {
            folder.resize(length);
            return fs::path(folder);
        }
        folder.resize(length + 1);
    }
    // GetTempPathW names nothing when TMP or TEMP is longer than a plain path
    // may be; the variable itself then names the folder, in the order the
    // system reads them, with the separator that the query ends with.
    for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
        std::wstring value = variable(name);
        if (!value.empty()) {
            if (value.back() != L'\\' && value.back() != L'/') {
                value += L'\\';
            }
            return fs::path(value);
        }
    }
    throw std::runtime_error("temporary folder: the system names none");
}

std::string textForMessage(const fs::path& folder) { return folder.u8string(); }

#else

fs::path queriedFolder() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = secure_getenv(name);
        if (value != nullptr && *value != '\0') {
            return fs::path(value);
        }
    }
    return fs::path("/tmp");
}

std::string textForMessage(const fs::path& folder) { return folder.native(); }

#endif

}  // namespace

fs::path systemTemporaryFolder() {
    const fs::path folder = queriedFolder();
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) {
        throw std::runtime_error("temporary folder does not exist: " + textForMessage(folder));
    }
    if (error || !fs::is_directory(status)) {
        throw std::runtime_error("temporary folder is not a folder: " + textForMessage(folder));
    }
    return folder;
}

}  // namespace orvane

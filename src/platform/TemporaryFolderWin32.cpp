// The system's temporary folder on Windows: GetTempPathW, or the variables it
// reads where it names none.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/TemporaryFolder.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

fs::path queriedTemporaryFolder() {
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

std::string temporaryFolderText(const fs::path& folder) { return folder.u8string(); }

}  // namespace orvane

#include "WorkingFolder.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "CoreForTools.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <cerrno>
#    include <cstdlib>
#    include <cstring>
#    include <vector>
#endif

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPrefix = "setconvert.";

#ifdef _WIN32
std::optional<std::wstring> environmentValue(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

void setEnvironmentValue(const wchar_t* name, const std::optional<std::wstring>& value) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// A new folder of a unique name in the system temporary folder; the user's
// temporary folder is private to the user already.
std::string makePrivateFolder() {
    const fs::path base = toolkit::systemTemporaryFolder();
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = kFolderPrefix + std::to_string(GetCurrentProcessId()) + "." +
                                 std::to_string(device() % 1000000000u);
        const fs::path folder = base / name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return toolkit::textOfPath(folder);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw std::runtime_error("cannot make a working folder in " + base.u8string());
}
#else
std::string makePrivateFolder() {
    const fs::path base = toolkit::systemTemporaryFolder();
    std::string pattern = (base / (std::string(kFolderPrefix) + "XXXXXX")).native();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) {  // mode 0700
        throw std::runtime_error("cannot make a working folder in " + base.native() + ": " +
                                 std::strerror(errno));
    }
    return text.data();
}
#endif

}  // namespace

WorkingFolder::WorkingFolder(const std::string& keepIn) {
    if (keepIn.empty()) {
        path_ = makePrivateFolder();
    } else {
        keep_ = true;
        path_ = keepIn;
        std::error_code error;
        fs::create_directories(toolkit::pathFromText(keepIn), error);
        if (!fs::is_directory(toolkit::pathFromText(keepIn), error)) {
            throw std::runtime_error("--keep-working-files " + keepIn + ": cannot make the folder");
        }
    }
    pointTheLibraryHere();
}

WorkingFolder::~WorkingFolder() {
    restore();
    if (!keep_) {
        std::error_code error;
        fs::remove_all(toolkit::pathFromText(path_), error);
    }
}

#ifdef _WIN32
void WorkingFolder::pointTheLibraryHere() {
    savedTmp_ = environmentValue(L"TMP");
    savedTemp_ = environmentValue(L"TEMP");
    const std::wstring folder = toolkit::pathFromText(path_).native();
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
}

void WorkingFolder::restore() {
    setEnvironmentValue(L"TMP", savedTmp_);
    setEnvironmentValue(L"TEMP", savedTemp_);
}
#else
void WorkingFolder::pointTheLibraryHere() {
    if (const char* value = std::getenv("TMPDIR")) {
        savedTmpdir_ = value;
    }
    setenv("TMPDIR", path_.c_str(), 1);
}

void WorkingFolder::restore() {
    if (savedTmpdir_) {
        setenv("TMPDIR", savedTmpdir_->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}
#endif

}  // namespace orvane::setconvert

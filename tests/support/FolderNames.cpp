/*
 * Collects alternative spellings of a folder so that a test can reach the same place under
 * different names. A spelling that the system cannot provide is left out instead of failing, so
 * the list differs between machines, but the one with dots is present on every platform. The
 * constructor creates the drive letter or the link, and `drive_` and `link_` stay empty unless it
 * succeeded, which is how the destructor knows what to undo.
 */
#include "FolderNames.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// "a/b" gives "a/./b/.".
std::string withDots(const std::string& folder) {
    // The last separator stays with the final element, so "C:\t\in" gives "C:\t/.\in/."; a bare
    // "b" gives "./b/.".
    const std::size_t last = folder.find_last_of("/\\");
    if (last == std::string::npos) {
        return "./" + folder + "/.";
    }
    return folder.substr(0, last) + "/." + folder.substr(last) + "/.";
}

#ifdef _WIN32

std::string backslashed(std::string path) {
    for (char& ch : path) {
        if (ch == '/') ch = '\\';
    }
    return path;
}

std::string shortName(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means that the buffer holds no name.
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// Under Wine: the folder's Unix path on drive Z:, which maps the Unix root.
std::string unixSpelling(const std::string& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because Windows itself does not export this function; a null result
    // means that this is not Wine.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return {};
    }
    const std::wstring wide = fs::path(path).wstring();
    char* name = unixName(wide.c_str());
    if (name == nullptr) {
        return {};
    }
    const std::string spelling = backslashed(std::string("Z:") + name);
    // The name was allocated on the process heap and belongs to the caller.
    HeapFree(GetProcessHeap(), 0, name);
    return spelling;
}

// A free drive letter made a link to `folder` as subst makes it; empty when
// the system maps no files through it.
std::string substDrive(const std::string& folder) {
    const DWORD used = GetLogicalDrives();
    // Bit 0 of the mask is drive A, so X is bit 23. The search runs from X down to M, and the
    // first free letter settles the result, working or not.
    for (char letter = 'X'; letter > 'L'; --letter) {
        if ((used & (1u << (letter - 'A'))) != 0) {
            continue;
        }
        const std::string drive = std::string(1, letter) + ":";
        const std::string target = backslashed("\\??\\" + folder);
        if (DefineDosDeviceA(DDD_RAW_TARGET_PATH, drive.c_str(), target.c_str())) {
            if (GetFileAttributesA((drive + "\\").c_str()) != INVALID_FILE_ATTRIBUTES) {
                return drive;
            }
            DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
        }
        return {};
    }
    return {};
}

#endif

}  // namespace

FolderNames::FolderNames(const std::string& folder) {
    others_.push_back(withDots(folder));
#ifdef _WIN32
    const std::string shortened = shortName(folder);
    // A folder whose name is already short comes back unchanged and would be no other name.
    if (!shortened.empty() && shortened != backslashed(folder)) {
        others_.push_back(shortened);
    }
    drive_ = substDrive(folder);
    if (!drive_.empty()) {
        others_.push_back(drive_);
    }
    const std::string unix = unixSpelling(folder);
    if (!unix.empty()) {
        others_.push_back(unix);
    }
#else
    link_ = folder + ".link";
    std::error_code error;
    fs::create_directory_symlink(folder, link_, error);
    if (!error) {
        others_.push_back(link_);
    } else {
        // Something may already stand at this path; with `link_` cleared the destructor does not
        // remove what this object did not make.
        link_.clear();
    }
#endif
}

FolderNames::~FolderNames() {
#ifdef _WIN32
    if (!drive_.empty()) {
        DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
    }
#endif
    if (!link_.empty()) {
        std::error_code ignored;
        fs::remove(link_, ignored);
    }
}

}  // namespace orvane::test

// The file system module on Windows: every call in the long-path form of
// systemPath(), through the wide functions (the C runtime's calls that
// std::filesystem uses there take no \\?\ paths).
#include <windows.h>

#include <algorithm>

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kLongPathPrefix = L"\\\\?\\";
constexpr const wchar_t* kLongUncPrefix = L"\\\\?\\UNC\\";

// Below this length every file function takes the plain form (folders are
// limited to 248 characters, files to 259).
constexpr std::size_t kPlainPathLimit = 248;

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The second code means that a folder on the way is missing; both make an entry Missing rather
// than Unreadable.
bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

fs::path systemPath(const fs::path& path) {
    const std::wstring& wide = path.native();
    // A path that has the prefix comes back unchanged, so applying systemPath twice does no harm:
    // makeFolders passes its converted paths to entryStatus, which converts again.
    if (wide.empty() || startsWith(wide, kLongPathPrefix) || isDevicePath(wide)) {
        return path;
    }
    // With no buffer the call returns the size needed, counting the closing null; the second call
    // returns the length without it. A length that reaches `needed` therefore means that the text
    // did not fit, as when the current folder changed in between, and the path is left as given.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return path;
    }
    full.resize(length);
    // The device test is repeated because a plain name such as NUL can turn into a device path
    // only once it is made absolute.
    if (full.size() < kPlainPathLimit || isDevicePath(full)) {
        return full;
    }
    if (startsWith(full, L"\\\\")) {
        return kLongUncPrefix + full.substr(2);
    }
    return kLongPathPrefix + full;
}

fs::path systemPath(const std::string& text) { return systemPath(pathFromText(text)); }

EntryStatus entryStatus(const fs::path& path, bool followLinks) {
    EntryStatus status;
    const fs::path native = systemPath(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (!isMissing(error)) {
            status.kind = EntryKind::Unreadable;
            status.error = systemErrorText(static_cast<int>(error));
        }
        return status;
    }
    status.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Starts as the entry's own attributes and is replaced by the target's when a link is
    // followed. A folder link that is not followed is thus a Folder with `link` set.
    DWORD seen = attributes;
    if (status.link && followLinks) {
        // Access 0 asks for attributes only and full sharing keeps out of the way of other users
        // of the file. The backup flag is what lets CreateFileW open a folder, and without the
        // open-reparse-point flag the open goes through the link to its target.
        const FileHandle file(
            CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file.isOpen()) {
            const DWORD error = GetLastError();
            if (!isMissing(error)) {
                status.kind = EntryKind::Unreadable;
                status.error = systemErrorText(static_cast<int>(error));
            }
            return status;  // a link to nothing
        }
        if (!attributesOf(file.get(), seen)) {
            status.kind = EntryKind::Unreadable;
            status.error = systemErrorText(lastSystemError());
            return status;
        }
    }
    status.kind = (seen & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                  : (seen & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                         : EntryKind::Regular;
    return status;
}

std::vector<fs::path> namesIn(const fs::path& folder, std::string& error) {
    std::vector<fs::path> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((systemPath(folder) / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = systemErrorText(lastSystemError());
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    // Taken before FindClose, which may overwrite it. ERROR_NO_MORE_FILES is the normal end; with
    // another code the names read so far are still returned, beside the error.
    const DWORD last = GetLastError();
    FindClose(search);
    if (last != ERROR_NO_MORE_FILES) error = systemErrorText(static_cast<int>(last));
    std::sort(names.begin(), names.end());
    return names;
}

bool putFolderOnDisk(const std::string&, std::string&) { return true; }

bool makeFolders(const std::string& folder, std::string& error) {
    fs::path target;
    try {
        target = systemPath(folder.empty() ? std::string(".") : folder);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    std::vector<fs::path> missing;
    // Climbs until something stands, collecting the deepest folder first. For C:\a\b\c where only
    // C:\a exists, `missing` holds C:\a\b\c and then C:\a\b, and the loop below walks it backwards
    // so that each parent is made before its child.
    for (fs::path at = target; entryStatus(at).kind == EntryKind::Missing; at = at.parent_path()) {
        missing.push_back(at);
        // A root is its own parent, so without this stop a drive that is not there would keep the
        // loop going forever.
        if (at.parent_path() == at || !at.has_relative_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may have made the folder since the climb, which is no failure. The same
        // code comes back when a file stands there; the check of `target` at the end catches that
        // for the last folder.
        if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = systemErrorText(lastSystemError());
            return false;
        }
    }
    // Also reached with nothing to make: a regular file at `target` ends the climb at once and is
    // refused here.
    if (entryStatus(target).kind != EntryKind::Folder) {
        error = folder + " is not a folder";
        return false;
    }
    return true;
}

bool makeNewFolder(const std::string& folder, std::string& error) {
    try {
        if (CreateDirectoryW(systemPath(folder).c_str(), nullptr)) {
            return true;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    const DWORD why = GetLastError();
    // An empty `error` together with false tells the caller that the name is taken, not that the
    // system refused.
    error = why == ERROR_ALREADY_EXISTS ? std::string() : systemErrorText(static_cast<int>(why));
    return false;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    try {
        const FileHandle file(CreateFileW(
            systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!file.isOpen() || GetFileInformationByHandle(file.get(), &information) == 0) {
            return std::nullopt;
        }
        // The index comes in two 32-bit halves. The high one is widened before the shift, which
        // would otherwise lose it: high 1 and low 2 give 4294967298.
        return FileIdentity{information.dwVolumeSerialNumber,
                            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                                information.nFileIndexLow};
    } catch (const std::exception&) {
        return std::nullopt;  // a name outside the code page
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    // Files with different indexes are different files, whatever their
    // volumes; the volumes are asked for only when the indexes match.
    const auto indexAt = [](const std::string& path) -> std::optional<std::uint64_t> {
        try {
            const FileHandle file(CreateFileW(
                systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            return file.isOpen() ? fileIndexOf(file.get()) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;  // a name outside the code page
        }
    };
    const std::optional<std::uint64_t> index = indexAt(a);
    // The test for an empty index comes first because two empty optionals compare equal, and two
    // missing files must not count as one file.
    if (!index || index != indexAt(b)) {
        return false;
    }
    const std::optional<FileIdentity> x = fileIdentity(a);
    return x && x == fileIdentity(b);
}

std::optional<std::string> whyFolderTakesNoFile(const std::string& folder) {
    // The probe is made with CREATE_NEW, which fails on a name in use, so deletion on close can
    // only ever hit the probe's own file.
    const fs::path place = systemPath(folder.empty() ? std::string(".") : folder);
    // Removed when its handle closes, also when the program is killed.
    const FileHandle file(
        CreateFileW((place / makeReplacementName()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.isOpen()) {
        return systemErrorText(lastSystemError());
    }
    return std::nullopt;
}

std::optional<std::string> whyFileIsNotWritable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it is ruled out before single bits are read.
    // Folders are passed over because their read-only attribute does not forbid writing in them.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "read-only";
    }
    return std::nullopt;
}

bool fileNamesIgnoreCase() { return true; }

// Upper case as the file systems fold names, with the invariant locale's
// table (LCMapStringW is KERNEL32's, so that the DLL imports from no other
// system DLL for it).
std::string fileNameKey(const std::string& name) {
    const std::wstring wide = pathFromText(name).native();
    // LCMapStringW fails on a source of length 0, so the empty name is answered here.
    if (wide.empty()) {
        return std::string();
    }
    std::wstring upper(wide.size(), L'\0');
    const int length =
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                     upper.data(), static_cast<int>(upper.size()));
    // Without a mapping the name as spelled serves as the key. Normally "Set.txt" and "SET.TXT"
    // both give "SET.TXT".
    if (length <= 0) {
        return utf8OfPath(fs::path(wide));
    }
    upper.resize(static_cast<std::size_t>(length));
    return utf8OfPath(fs::path(upper));
}

std::optional<std::vector<fs::path>> filesMatching(const std::string& pattern) {
    // nullopt means that the text is no pattern and should be used as it is; a pattern that
    // matches nothing gives an empty list instead.
    if (pattern.find_first_of("*?") == std::string::npos) {
        return std::nullopt;
    }
    const fs::path path = pathFromText(pattern);
    const fs::path parent = path.parent_path();
    std::vector<fs::path> matches;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(systemPath(path).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                // The search returns bare names, so each is joined to the folder as the caller
                // wrote it, not to its systemPath form: in\*.txt yields in\a.txt.
                matches.push_back(parent / name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(matches.begin(), matches.end());
    return matches;
}

}  // namespace orvane

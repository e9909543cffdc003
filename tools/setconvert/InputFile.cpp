#include "InputFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "CoreForTools.h"
#include "platform/FolderMaking.h"
#include "platform/PathText.h"

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane::setconvert {

namespace fs = std::filesystem;

fs::path longForm(const fs::path& path) {
#ifdef _WIN32
    if (path.native().rfind(L"\\\\?\\", 0) == 0) return path;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path;
    // The long-path form takes no '/' and no "." or "..": the system
    // passes it on as it stands.
    std::wstring text = absolute.lexically_normal().native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.rfind(L"\\\\?\\", 0) == 0) return text;
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
#else
    return path;
#endif
}

fs::path systemPath(const std::string& text) { return longForm(pathFromText(text)); }

#ifdef _WIN32

namespace {

std::string windowsErrorText(DWORD error) {
    return std::error_code(static_cast<int>(error), std::system_category()).message();
}

}  // namespace

EntryStatus entryStatus(const fs::path& path, bool followLinks) {
    EntryStatus status;
    const fs::path native = longForm(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return status;
        }
        status.kind = EntryKind::Unreadable;
        status.error = windowsErrorText(error);
        return status;
    }
    status.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    DWORD seen = attributes;
    if (status.link && followLinks) {
        HANDLE file =
            CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return status;  // a link to nothing
            }
            status.kind = EntryKind::Unreadable;
            status.error = windowsErrorText(error);
            return status;
        }
        const bool known = GetFileInformationByHandle(file, &information) != 0;
        CloseHandle(file);
        if (!known) {
            status.kind = EntryKind::Unreadable;
            status.error = windowsErrorText(GetLastError());
            return status;
        }
        seen = information.dwFileAttributes;
    }
    status.kind = (seen & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                  : (seen & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                         : EntryKind::Regular;
    return status;
}

std::vector<fs::path> namesIn(const fs::path& folder, std::string& error) {
    std::vector<fs::path> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((longForm(folder) / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = windowsErrorText(GetLastError());
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    const DWORD last = GetLastError();
    FindClose(search);
    if (last != ERROR_NO_MORE_FILES) error = windowsErrorText(last);
    std::sort(names.begin(), names.end());
    return names;
}

bool makeFolders(const std::string& folder, std::string& error) {
    const fs::path target = longForm(pathFromText(folder));
    std::vector<fs::path> missing;
    for (fs::path at = target; entryStatus(at).kind == EntryKind::Missing; at = at.parent_path()) {
        missing.push_back(at);
        if (at.parent_path() == at || !at.has_relative_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = windowsErrorText(GetLastError());
            return false;
        }
    }
    if (entryStatus(target).kind != EntryKind::Folder) {
        error = "not a folder";
        return false;
    }
    return true;
}

#else

EntryStatus entryStatus(const fs::path& path, bool followLinks) {
    EntryStatus status;
    std::error_code error;
    const fs::file_status link = fs::symlink_status(path, error);
    if (error && link.type() != fs::file_type::not_found) {
        status.kind = EntryKind::Unreadable;
        status.error = error.message();
        return status;
    }
    status.link = fs::is_symlink(link);
    fs::file_status seen = link;
    if (status.link && followLinks) {
        seen = fs::status(path, error);
        if (error && seen.type() != fs::file_type::not_found) {
            status.kind = EntryKind::Unreadable;
            status.error = error.message();
            return status;
        }
    }
    switch (seen.type()) {
        case fs::file_type::not_found:
            status.kind = EntryKind::Missing;
            break;
        case fs::file_type::regular:
            status.kind = EntryKind::Regular;
            break;
        case fs::file_type::directory:
            status.kind = EntryKind::Folder;
            break;
        default:
            status.kind = EntryKind::Other;
            break;
    }
    return status;
}

std::vector<fs::path> namesIn(const fs::path& folder, std::string& error) {
    std::vector<fs::path> names;
    std::error_code failure;
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
         it.increment(failure)) {
        names.push_back(it->path().filename());
    }
    if (failure) error = failure.message();
    std::sort(names.begin(), names.end());
    return names;
}

bool makeFolders(const std::string& folder, std::string& error) {
    return orvane::makeFolders(folder, error);
}

#endif

std::optional<std::string> whyNotReadable(const std::string& path) {
    const EntryStatus status = entryStatus(pathFromText(path));
    if (status.kind == EntryKind::Missing) {
        return "no such file";
    }
    if (status.kind == EntryKind::Folder) {
        return "is a folder";
    }
    if (status.kind != EntryKind::Regular) {
        return "is not a regular file";
    }
    std::ifstream in(systemPath(path), std::ios::binary);
    if (!in.is_open()) {
        return "cannot be read";
    }
    return std::nullopt;
}

std::string fileNameOf(const std::string& path) {
    return textOfPath(pathFromText(path).filename());
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    return textOfPath(pathFromText(folder) / pathFromText(name));
}

bool pathExists(const std::string& path) {
    return entryStatus(pathFromText(path), false).kind != EntryKind::Missing;
}

bool isFolder(const std::string& path) {
    return entryStatus(pathFromText(path)).kind == EntryKind::Folder;
}

}  // namespace orvane::setconvert

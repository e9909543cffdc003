#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::setconvert {

// Why `path` (a narrow text, ANSI on Windows) cannot be read as a settings
// file: "no such file", "is a folder", "is not a regular file" or "cannot be
// read"; nullopt when it is a regular file that opens.
std::optional<std::string> whyNotReadable(const std::string& path);

// The form in which the tool opens `path` itself: on Windows the long-path
// form (\\?\C:\..., \\?\UNC\server\...), which has no limit of 260
// characters; the path itself elsewhere.
std::filesystem::path longForm(const std::filesystem::path& path);

// The path that the narrow text `text` names, in that form.
std::filesystem::path systemPath(const std::string& text);

// What stands at a path, as the tool's own walks and checks see it; on
// Windows read through the long-path form, which the C runtime's calls that
// std::filesystem uses there do not take.
enum class EntryKind { Missing, Regular, Folder, Other, Unreadable };
struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    bool link = false;  // a symbolic link (on Windows any reparse point)
    std::string error;  // Unreadable: why
};

// The status of `path`; of what a link leads to when `followLinks`.
EntryStatus entryStatus(const std::filesystem::path& path, bool followLinks = true);

// The names in `folder`, by name; `error` says why it could not be read.
std::vector<std::filesystem::path> namesIn(const std::filesystem::path& folder, std::string& error);

// Makes `folder` and the folders before it that are missing, each put on the
// disk before it returns (on Linux the folder it was made in is flushed);
// false with `error` when it cannot.
bool makeFolders(const std::string& folder, std::string& error);

// The last element of `path`, as a narrow text (tank.set).
std::string fileNameOf(const std::string& path);

// `folder` and `name` joined with the platform's separator.
std::string pathInFolder(const std::string& folder, const std::string& name);

bool isFolder(const std::string& path);
bool pathExists(const std::string& path);

}  // namespace orvane::setconvert

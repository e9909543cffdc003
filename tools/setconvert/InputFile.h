#pragma once

#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace orvane::setconvert {

// Why `path` (a narrow text, ANSI on Windows) cannot be read as a settings
// file: "no such file", "is a folder", "is not a regular file" or "cannot be
// read"; nullopt when it is a regular file that opens.
std::optional<std::string> whyNotReadable(const std::string& path);

// The last element of `path`, as a narrow text (tank.set).
std::string fileNameOf(const std::string& path);

// `folder` and `name` joined with the platform's separator.
std::string pathInFolder(const std::string& folder, const std::string& name);

// The folder of `path` as a narrow text ("" for a bare name), and as
// messages name it ("." for a bare name).
std::string folderOf(const std::string& path);
std::string shownFolderOf(const std::string& path);

bool isFolder(const std::string& path);
bool pathExists(const std::string& path);

}  // namespace orvane::setconvert

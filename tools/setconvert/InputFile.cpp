/*
 * Answers questions about a path given as narrow text by turning it into a filesystem path first,
 * and gives path results back as narrow text; nothing is kept between calls.
 */
#include "InputFile.h"

#include <fstream>

#include "platform/PathText.h"

namespace orvane::setconvert {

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
    // The open comes last because the kind has to be settled first: on Linux a folder can be
    // opened for reading without an error, and opening a pipe can wait for a writer.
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

std::string folderOf(const std::string& path) {
    return textOfPath(pathFromText(path).parent_path());
}

std::string shownFolderOf(const std::string& path) {
    const std::string folder = folderOf(path);
    return folder.empty() ? "." : folder;
}

bool pathExists(const std::string& path) {
    return entryStatus(pathFromText(path), false).kind != EntryKind::Missing;
}

bool isFolder(const std::string& path) {
    return entryStatus(pathFromText(path)).kind == EntryKind::Folder;
}

}  // namespace orvane::setconvert

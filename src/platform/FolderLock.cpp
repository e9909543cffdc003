/*
 * Directs the opening of working files through the folder that a lock holds open. The free
 * functions find that folder by the text before a path's last separator, while the FolderLock
 * methods use their own handle and build the path from a bare name.
 */
#include "platform/FolderLock.h"

#include "platform/PathText.h"

namespace orvane {
namespace {

// The held folder of the file `path`, when this thread's lock holds it.
FileHandle::Native heldFolderOf(const std::string& path) {
    const std::size_t last = lastPathSeparator(path);
    // For "/work/a.bin" the last separator is at 5, so "/work" is looked up. A bare name, or a
    // file directly under "/", is reached by its own path.
    return last == std::string::npos || last == 0
               ? FileHandle::invalid()
               : FolderLock::heldFolder(std::string_view(path).substr(0, last));
}

}  // namespace

WorkingFile createWorkingFile(const std::string& path) {
    return WorkingFile(heldFolderOf(path), path);
}

std::optional<ReadOnlyFile> openForReading(const std::string& path) {
    return ReadOnlyFile::openIn(heldFolderOf(path), path);
}

WorkingFile FolderLock::create(const std::string& name) const {
    return WorkingFile(folderHandle(), pathOf(name));
}

std::optional<ReadOnlyFile> FolderLock::openForCopy(const std::string& name) const {
    return ReadOnlyFile::openHeldIn(folderHandle(), pathOf(name));
}

std::string FolderLock::pathOf(const std::string& name) const {
    // An empty folder adds no separator, which would turn the name into a path from the root.
    if (folder_.empty() || std::string(kPathSeparators).find(folder_.back()) != std::string::npos) {
        return folder_ + name;
    }
    return folder_ + kPathSeparator + name;
}

}  // namespace orvane

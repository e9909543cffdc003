/*
 * Makes a chain of folders in two passes: it climbs from the target towards the root, noting what
 * is missing, then makes the noted folders in reverse, parents first. A last look at the target
 * decides whether a folder really stands there, since an "already exists" answer is accepted on
 * the way. The POSIX version also flushes the parent of each folder it makes.
 */
#include "platform/FolderMaking.h"

#include <vector>

#include "platform/SystemError.h"

#ifdef _WIN32
#    include <windows.h>

#    include "platform/NativePath.h"
#else
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>

#    include <cerrno>

#    include "platform/FileHandle.h"
#    include "platform/SharedFolder.h"
#endif

namespace orvane {

#ifdef _WIN32

bool makeFolders(const std::string& folder, std::string& error) {
    std::wstring target;
    try {
        target = nativePath(folder);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // Without this, the parent of "a\b\" could come out as the same folder again. A lone separator
    // is kept, as it is the root.
    while (target.size() > 1 && (target.back() == L'\\' || target.back() == L'/')) {
        target.pop_back();
    }
    std::vector<std::wstring> missing;
    // With only C:\a standing, C:\a\b\c notes c, then b, and stops at C:\a; the loop below makes
    // b, then c.
    for (std::wstring at = target; GetFileAttributesW(at.c_str()) == INVALID_FILE_ATTRIBUTES;) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
            break;  // the making says why
        }
        missing.push_back(at);
        const std::wstring parent = nativeFolderOf(at);
        if (parent.empty() || parent == at) {
            break;
        }
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may have made the folder since the climb, which is no failure.
        if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = systemErrorText(lastSystemError());
            return false;
        }
    }
    // Also catches a file standing at the target, which the climb takes for existing and does not
    // look into.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = systemErrorText(lastSystemError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = folder + " is not a folder";
        return false;
    }
    return true;
}

#else

namespace {

// Flushes the folder `folder` to the disk; false with `error` when it
// cannot.
bool flushFolder(const std::string& folder, std::string& error) {
    const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen() || fsync(handle.get()) != 0) {
        error = "made, but not known to be on the disk: " + folder + " could not be flushed (" +
                systemErrorText(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool makeFolders(const std::string& folder, std::string& error) {
    std::string target = folder.empty() ? "." : folder;
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    // The folders to make, the last one first.
    std::vector<std::string> missing;
    struct stat status {};
    for (std::string at = target;;) {
        // stat follows links, so a link to a folder counts as a folder. A link that leads nowhere
        // gives ENOENT and is noted as missing; mkdir then answers EEXIST, and the check at the
        // end refuses it.
        if (stat(at.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                error = at + " is not a folder";
                return false;
            }
            break;
        }
        if (errno != ENOENT) {
            error = systemErrorText(errno);
            return false;
        }
        missing.push_back(at);
        const std::string parent = split(at).folder;
        // The climb ends where a path is its own parent; without this it would never stop there.
        if (parent == at) {
            break;
        }
        at = parent;
    }
    // A flush that fails does not stop the making: the folders stand, not
    // known to be on the disk, and the first such failure is told.
    std::string unflushed;
    // With only /a standing, /a/b/c is made as /a/b, then /a/b/c, and /a and /a/b are flushed in
    // turn: a new folder's entry lives in its parent.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            error = systemErrorText(errno);
            return false;
        }
        std::string why;
        if (!flushFolder(split(*it).folder, why) && unflushed.empty()) {
            unflushed = why;
        }
    }
    if (!missing.empty() && (stat(target.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        error = target + " is not a folder";
        return false;
    }
    // Success clears whatever `error` held. A false here can mean that every folder stands and
    // only a flush failed.
    error = unflushed;
    return unflushed.empty();
}

#endif

}  // namespace orvane

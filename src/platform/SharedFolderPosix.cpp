/*
 * Judges whether a file or link in a sticky, world-writable folder belongs to somebody this
 * process should not follow or overwrite. The path walk keeps two things: a stack of elements
 * still to take, and the link-free path of the folders passed so far. Each link is checked against
 * its folder before its target is read and pushed on the stack. The checks only compare status
 * data, so they change nothing on disk.
 */
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/SharedFolder.h"

namespace orvane {
namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit

// The elements of `path` in the order they are walked, last one first, so
// that the walk takes them from the back.
void pushElements(const std::string& path, std::vector<std::string>& pending) {
    // Empty elements are dropped, so "a//b/" gives "a" and "b". If `pending` holds "c", it becomes
    // "c", "b", "a": a link's target is walked before whatever followed the link.
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        if (stop > start) {
            elements.push_back(path.substr(start, stop - start));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    pending.insert(pending.end(), elements.rbegin(), elements.rend());
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

PathParts split(const std::string& path) {
    const std::size_t last = path.find_last_of('/');
    if (last == std::string::npos) {
        return {".", path};
    }
    if (last == 0) {
        return {"/", path.substr(1)};
    }
    return {path.substr(0, last), path.substr(last + 1)};
}

bool isSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool isForeignLink(const struct stat& folder, const struct stat& link) {
    return isSharedFolder(folder) && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

std::string foreignLinkAlong(const std::string& path) {
    std::vector<std::string> pending;
    pushElements(path, pending);
    // The folders passed so far, without links: ".." goes back to the one
    // before, as the system goes back from where a link led.
    std::string resolved = !path.empty() && path.front() == '/' ? "/" : ".";
    int links = 0;
    while (!pending.empty()) {
        const std::string element = pending.back();
        pending.pop_back();
        if (element == ".") {
            continue;
        }
        // A relative walk has no name to drop at its start, so "." becomes "./..", then "./../..".
        // Otherwise the last name goes: "./out" gives ".", "/out" gives "/", and "/" stays "/".
        if (element == "..") {
            const std::size_t last = resolved.find_last_of('/');
            const std::string tail =
                last == std::string::npos ? resolved : resolved.substr(last + 1);
            if (tail == "." || tail == "..") {
                resolved += "/..";
            } else if (last == 0) {
                resolved = "/";
            } else if (last != std::string::npos) {
                resolved.erase(last);
            }
            continue;
        }
        const std::string next = join(resolved, element);
        struct stat status {};
        // lstat reports on the link itself, where stat would already have followed it. Any failure
        // ends the walk, not just a missing element.
        if (lstat(next.c_str(), &status) != 0) {
            return {};
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = next;
            continue;
        }
        struct stat folder {};
        if (stat(resolved.c_str(), &folder) == 0 && isForeignLink(folder, status)) {
            return next;
        }
        // The 41st link ends the walk with an empty result, which also stops links that lead in a
        // circle.
        if (++links > kMaxLinks) {
            return {};
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(next.c_str(), target.data(), target.size());
        if (length <= 0) {
            return {};
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative target continues from the link's own folder, because `resolved` was not moved
        // on to `next`.
        if (target.front() == '/') {
            resolved = "/";
        }
        pushElements(target, pending);
    }
    return {};
}

std::string sharedFolderObjection(const struct stat& folder, const struct stat& file) {
    if (!isSharedFolder(folder)) {
        return {};
    }
    if (file.st_uid != geteuid() && file.st_uid != folder.st_uid) {
        return "belongs to another user in a shared folder";
    }
    // Folders are exempt, since their link count normally exceeds one through "." and subfolders.
    if (!S_ISDIR(file.st_mode) && file.st_nlink > 1) {
        return "a hard link in a shared folder";
    }
    return {};
}

}  // namespace orvane

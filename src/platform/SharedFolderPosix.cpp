#include <unistd.h>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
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

// The paths that walks of a call found clean, and the identity of the folder
// each led to, kept by the CheckedFoldersOfCall in use.
struct CleanWalk {
    std::string path;
    dev_t device;
    ino_t inode;
};

// The scope in use, if any.
std::atomic<CheckedFoldersOfCall*> scopeInUse{nullptr};

}  // namespace

struct CheckedFoldersOfCall::Walks {
    std::thread::id thread = std::this_thread::get_id();
    std::vector<CleanWalk> clean;
};

namespace {

void remember(const std::string& path, const struct stat& folder) {
    CheckedFoldersOfCall::Walks* checkedWalks = CheckedFoldersOfCall::ofThisThread();
    if (checkedWalks == nullptr) {
        return;
    }
    for (CleanWalk& walk : checkedWalks->clean) {
        if (walk.path == path) {
            walk.device = folder.st_dev;
            walk.inode = folder.st_ino;
            return;
        }
    }
    checkedWalks->clean.push_back({path, folder.st_dev, folder.st_ino});
}

// Whether `path` was found clean in this call and still leads to the same
// folder: whatever links it passes now, they end where the clean walk ended.
bool stillLeadsWhereCleanWalkEnded(const std::string& path) {
    const CheckedFoldersOfCall::Walks* checkedWalks = CheckedFoldersOfCall::ofThisThread();
    if (checkedWalks == nullptr) {
        return false;
    }
    for (const CleanWalk& walk : checkedWalks->clean) {
        if (walk.path == path) {
            struct stat now {};
            return stat(path.c_str(), &now) == 0 && S_ISDIR(now.st_mode) &&
                   now.st_dev == walk.device && now.st_ino == walk.inode;
        }
    }
    return false;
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

CheckedFoldersOfCall::CheckedFoldersOfCall() : walks_(std::make_unique<Walks>()) {
    CheckedFoldersOfCall* none = nullptr;
    inUse_ = scopeInUse.compare_exchange_strong(none, this);
}

CheckedFoldersOfCall::~CheckedFoldersOfCall() {
    if (inUse_) {
        scopeInUse.store(nullptr);
    }
}

// Only the thread that made the scope ends it, so what it remembers stays
// while that thread looks at it.
CheckedFoldersOfCall::Walks* CheckedFoldersOfCall::ofThisThread() {
    CheckedFoldersOfCall* scope = scopeInUse.load();
    if (scope == nullptr || scope->walks_->thread != std::this_thread::get_id()) {
        return nullptr;
    }
    return scope->walks_.get();
}

FolderWalk walkToFolder(const std::string& path) {
    FolderWalk walk;
    std::vector<std::string> pending;
    pushElements(path, pending);
    // The folders passed so far, without links: ".." goes back to the one
    // before, as the system goes back from where a link led.
    std::string resolved = !path.empty() && path.front() == '/' ? "/" : ".";
    int links = 0;
    // Whether the last element taken was a folder whose status walk.folder
    // holds: the folder the path names, once nothing is pending.
    bool atFolder = false;
    while (!pending.empty()) {
        const std::string element = pending.back();
        pending.pop_back();
        if (element == "." || element == "..") {
            atFolder = false;
            if (element == ".") {
                continue;
            }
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
        if (lstat(next.c_str(), &status) != 0) {
            return walk;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = next;
            walk.folder = status;
            atFolder = S_ISDIR(status.st_mode);
            continue;
        }
        atFolder = false;
        struct stat folder {};
        if (stat(resolved.c_str(), &folder) == 0 && isForeignLink(folder, status)) {
            walk.foreignLink = next;
            return walk;
        }
        if (++links > kMaxLinks) {
            return walk;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(next.c_str(), target.data(), target.size());
        if (length <= 0) {
            return walk;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.front() == '/') {
            resolved = "/";
        }
        pushElements(target, pending);
    }
    walk.reached = atFolder;
    if (walk.reached) {
        remember(path, walk.folder);
    }
    return walk;
}

std::string foreignLinkAlong(const std::string& path) {
    if (stillLeadsWhereCleanWalkEnded(path)) {
        return {};
    }
    return walkToFolder(path).foreignLink;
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

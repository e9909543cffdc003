#pragma once

// What the kernel's protected_symlinks and protected_regular do, and a path's
// parts: helpers of the platform layer's POSIX code alone (the .cpp is built
// for POSIX systems only).

#include <sys/stat.h>

#include <string>

#include "platform/CheckedFolders.h"

namespace orvane {

// A path's folder and its last element: "out/tank.set" gives "out" and
// "tank.set", "tank.set" gives "." and "tank.set", "/tank.set" gives "/" and
// "tank.set"; "out/" has no name.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts split(const std::string& path);

// What the kernel's protected_symlinks and protected_regular do in folders
// that others may write, checked by the library itself, since many systems
// run with both off.

// True for a sticky folder that everybody may write, such as /tmp or a shared
// drop folder: anybody may put a file or link there, and only its owner may
// remove it.
bool isSharedFolder(const struct stat& folder);

// True when a symbolic link with `link`'s owner, in a folder with `folder`'s
// status, is another user's link in a shared folder: owned neither by this
// process's effective user nor by the folder's owner. Such a link is never
// followed.
bool isForeignLink(const struct stat& folder, const struct stat& link);

// What a walk along the path of a folder found.
struct FolderWalk {
    // The first element (followed as the system would, through the links it
    // meets) that is another user's symbolic link in a shared folder: its
    // path as met, or an empty text when there is none.
    std::string foreignLink;
    // Whether the walk reached the folder the path names (every element
    // exists and none is a foreign link), and that folder's status then.
    bool reached = false;
    struct stat folder {};
};

// Walks `path` element by element; elements that do not exist end the walk.
// Inside a CheckedFoldersOfCall scope, a walk that reached its folder is
// remembered for the scope's checks below.
FolderWalk walkToFolder(const std::string& path);

// walkToFolder(path).foreignLink; inside a CheckedFoldersOfCall scope, a
// path remembered there that still leads to the folder it led to then (one
// stat) is not walked again, and gives no link.
std::string foreignLinkAlong(const std::string& path);

// Why this process must not write to, or replace, the existing file with
// `file`'s status in a folder with `folder`'s status: in a shared folder, a
// file of another user ("belongs to another user in a shared folder") or a
// file with more than one name ("a hard link in a shared folder"); an empty
// text when nothing stands against it.
std::string sharedFolderObjection(const struct stat& folder, const struct stat& file);

}  // namespace orvane

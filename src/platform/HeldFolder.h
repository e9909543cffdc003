#pragma once

#include <filesystem>
#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// A folder, checked once and held open from then on: every file of it is
// created, moved, read and removed through this handle, never by looking its
// path up again, so that a folder swapped for a link (or for another folder)
// after the check is never entered. On Windows the handle is held without
// delete sharing, as a process's current folder is, which keeps the folder
// from being renamed or removed while it is open; the files in it come and go
// as ever.
class HeldFolder {
  public:
    // Opens the existing folder `path` (a narrow text, ANSI on Windows) as it
    // stands: a symbolic link there (on Windows any reparse point) is
    // refused. Throws std::runtime_error ("<what> <path>: <reason>") when it
    // cannot be opened or is no folder.
    static HeldFolder open(const std::string& path, const std::string& what = "folder");

    HeldFolder(HeldFolder&&) = default;
    HeldFolder& operator=(HeldFolder&&) = default;

    // Its text, in the form the files in it are named from (on Windows, for
    // a private folder, ending with a separator, as the system's temporary
    // folder does).
    const std::string& path() const { return path_; }
    FileHandle::Native handle() const { return handle_.get(); }

    // Throws std::runtime_error naming the folder when its path no longer
    // leads to the folder that is open ("<what> <path>: was moved or replaced
    // while in use"): somebody renamed it or put something else at its name.
    // On Windows, where the open handle forbids both, never.
    void checkStillInPlace() const;

  private:
    HeldFolder(std::string path, std::string what, FileHandle handle)
        : path_(std::move(path)), what_(std::move(what)), handle_(std::move(handle)) {}
    friend HeldFolder openPrivateFolder(const std::filesystem::path&, const std::string&,
                                        const std::string&);

    std::string path_;
    std::string what_;
    FileHandle handle_;
};

// A folder of the user's alone inside `parent` (a temporary folder that
// others may share), as programs share /tmp with other users: `name` and
// "-<uid>" on Linux (the effective user's id), `name` alone on Windows
// (inside the user's own temporary folder). Made 0700 when missing; used
// only when it is a real folder (not a symbolic link) of the effective user
// with no access for the group or others (on Windows: a folder, not a
// reparse point), checked on the folder as opened, and handed back open.
// Throws std::runtime_error ("<what> <folder>: <what is wrong>": "can't be
// made: ...", "is a symbolic link, not a folder", "belongs to another user
// (name, uid N)", also when the caller cannot open it, "is not a folder", "is
// open to other users (mode 0755)").
HeldFolder openPrivateFolder(const std::filesystem::path& parent, const std::string& name,
                             const std::string& what);

// Where openPrivateFolder makes the folder `name` in the system temporary
// folder, in the words of this system's users: "setconvert-UID in the
// temporary folder (TMPDIR, else /tmp)" on Linux, "%TEMP%\setconvert" on
// Windows.
std::string privateTemporaryFolderText(const std::string& name);

}  // namespace orvane

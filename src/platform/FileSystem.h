#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Folders and what stands in them, as the library and its tools see them,
// with one policy for long paths and one wording of the system's errors
// (systemErrorText). Paths are narrow texts (the ANSI code page on Windows)
// or paths; on Windows every call goes through systemPath(), so that depth is
// no limit.

// The form of `path` that the system's file functions take: on Windows made
// absolute against the current folder ("." and ".." resolved, '/' made '\')
// and given the \\?\ prefix (\\?\UNC\ for a share) from 248 characters on, so
// that paths past 260 characters work; device paths (\\.\NUL, \\.\pipe\...)
// and paths that carry a prefix already stay as they are. Elsewhere `path`
// itself.
std::filesystem::path systemPath(const std::filesystem::path& path);

// systemPath of the path that the narrow text `text` names. Throws
// std::runtime_error naming the text when it is not valid in the ANSI code
// page.
std::filesystem::path systemPath(const std::string& text);

// What stands at a path.
enum class EntryKind { Missing, Regular, Folder, Other, Unreadable };
struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    bool link = false;  // a symbolic link (on Windows any reparse point)
    bool mine = true;   // owned by the effective user (always on Windows)
    std::string error;  // Unreadable: why, in systemErrorText's words
};

// The status of `path`; of what a link leads to when `followLinks` (a link
// to nothing is Missing then).
EntryStatus entryStatus(const std::filesystem::path& path, bool followLinks = true);

// The names in `folder` ("." and ".." left out), sorted; `error` says why it
// could not be read (the names read until then are returned).
std::vector<std::filesystem::path> namesIn(const std::filesystem::path& folder, std::string& error);

// Makes `folder` and every folder before it that is missing, as mkdir -p
// does, and puts each one made on the disk before it returns: after each
// folder is made, the folder it was made in is flushed, up the chain that was
// made, so that an output reported done in the last one is not lost with its
// folders in a power cut. (Windows file systems journal the making of a
// folder themselves: there the folders are only made.) True when `folder`
// stands as a folder; otherwise false with `error` telling why: the system's
// reason for the first folder that could not be made, "<path> is not a
// folder", or, when every folder was made but a flush failed, "made, but not
// known to be on the disk: <folder> could not be flushed (<reason>)".
bool makeFolders(const std::string& folder, std::string& error);

// Puts what was last made or moved in the folder `folder` on the disk (its
// flush; on Windows, whose file systems journal it, nothing). False with
// `error` naming the folder and the reason when it cannot.
bool putFolderOnDisk(const std::string& folder, std::string& error);

// Makes the one folder `folder`, private to the user (mode 0700 on POSIX
// systems), without putting it on the disk (for folders of work that no power
// cut needs to keep). True when it was made; false with `error` empty when
// something stands there already, else with the system's reason.
bool makeNewFolder(const std::string& folder, std::string& error);

// Why no file can be written in the existing folder `folder`: tried by
// making one (a file without a name, O_TMPFILE, on Linux where the file
// system makes one, else one of a fixed name, ".setconvert-probe", which the
// next try removes when a kill left it; on Windows a file deleted when it is
// closed), so that permissions, access lists, a read-only file system and a
// full quota all tell. nullopt when one can.
std::optional<std::string> whyFolderTakesNoFile(const std::string& folder);

// Why the existing regular file `path` cannot be written, as the library's
// replacement of an output takes it: "read-only" (no write permission for
// anybody, also for root; on Windows the read-only attribute), or the
// system's reason this user may not write it. nullopt when it can be, or is
// no regular file.
std::optional<std::string> whyFileIsNotWritable(const std::string& path);

// Whether the system's file systems take two names that differ only in the
// case of a letter for one (Windows), and the key under which they do: the
// name in upper case (in UTF-8) there, the name itself elsewhere.
bool fileNamesIgnoreCase();
std::string fileNameKey(const std::string& name);

// The files that `pattern` (a narrow text with * or ? in its last element)
// matches, sorted: on Windows, whose programs expand their arguments
// themselves (cmd.exe hands them on as they are). nullopt elsewhere, where
// the shell expands them, and for a text without * or ?.
std::optional<std::vector<std::filesystem::path>> filesMatching(const std::string& pattern);

// The identity of a file: its device and inode (the volume and file index
// on Windows), which a replacement of the file by a move changes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : file < other.file;
    }
};

// The identity of the file that `path` names (through a link); nullopt when
// nothing is there or it cannot be looked at.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Whether `a` and `b` name one file, by its identity, whatever the spelling
// of the paths: a link, "..", another case, a hard link. False when either
// is missing.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace orvane

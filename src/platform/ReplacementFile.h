#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileHandle.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {

// What a ReplacementFile stands for.
enum class ReplacementKind {
    // A working file in the temporary folder: created private to the caller
    // (mode 0600); whatever name stands at the target, a planted symbolic link
    // included, is replaced as a name and never written through.
    WorkingFile,
    // The caller's output: keeps what its owner set up and reaches the disk
    // before it replaces the old file. A symbolic link at the target stays and
    // its target is replaced (beside that target); an existing file keeps its
    // permission bits, and its owner and group where the process may set them
    // (on Windows its attributes and security descriptor); a read-only file is
    // refused, as cp refuses it.
    Output,
};

// Why a ReplacementFile is not open or could not be completed.
enum class ReplacementProblem {
    None,
    NotRegularFile,  // a FIFO, socket or device stands at the target: left alone
    CannotCreate,    // the target cannot take a new file (reason() says why)
    CannotWrite,     // writing or moving the new file failed (reason() says why)
};

// A new file that replaces `target` in one step once it is complete. It is
// created exclusively (never through what stands at a name) under a short
// unique name in the target's folder, written, and moved over the target by
// commit(). Until then the target keeps what it held; a ReplacementFile that
// is not committed removes its new file. The names of the new files never
// collide with a file or folder of anybody else.
//
// No method throws for a file error: isOpen(), problem() and reason() tell.
class ReplacementFile {
  public:
    using NameSource = std::function<std::string()>;

    // Checks what stands at `target` (a narrow text, ANSI on Windows) and
    // creates the new file; `names` gives the candidate names (tests plant
    // files at them).
    ReplacementFile(const std::string& target, ReplacementKind kind, const NameSource& names = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool isOpen() const { return handle_.isOpen(); }
    ReplacementProblem problem() const { return problem_; }
    // Why: "is a folder", "read-only", "name too long", "disk full", ...
    const std::string& reason() const { return reason_; }
    // The new file's path while it is being written.
    const std::string& newFilePath() const { return newFilePath_; }

    // Appends `size` bytes; false when the file is not open or the write
    // failed.
    bool write(const void* bytes, std::size_t size);

    // Appends the first `length` bytes of `source`: on Linux copied by the
    // system without passing through the process (copy_file_range), where
    // the file systems allow it, else through one buffer. Returns how many
    // bytes were copied, fewer when the source ends before or cannot be read
    // further; a failed write fails the file as write() does.
    std::uint64_t appendFrom(const ReadOnlyFile& source, std::uint64_t length);

    // Puts the new file in place of the target: for an output first its
    // permissions and owner, then a flush to the disk, then the move and a
    // flush of the folder. On Windows a move that another program holds up for
    // a moment (a virus scanner, the search indexer) is tried again for about a
    // second. False when any of it failed; the target is then as it was.
    bool commit();

  private:
    std::uint64_t appendThroughBuffer(const ReadOnlyFile& source, std::uint64_t offset,
                                      std::uint64_t end);
    void fail(ReplacementProblem problem, std::string reason);
    void failWithSystemError(ReplacementProblem problem);
    void inspectTarget();
    void create(const NameSource& names);
    void removeNewFile();
#ifdef _WIN32
    bool targetCanGo() const;
#endif

    ReplacementKind kind_;
    std::string target_;  // as the caller named it
    std::string newFilePath_;
    ReplacementProblem problem_ = ReplacementProblem::None;
    std::string reason_;
    bool committed_ = false;

    // What the existing output had.
    bool existing_ = false;
    unsigned permissions_ = 0;  // mode bits; on Windows the file attributes
    unsigned owner_ = 0;
    unsigned group_ = 0;

#ifdef _WIN32
    std::wstring nativeTarget_;   // the file that is replaced (a link's target), wide
    std::wstring nativeNewFile_;  // the new file, likewise
    bool created_ = false;        // the new file exists (also once closed)
#else
    std::string effective_;    // the file that is replaced (a link's target)
    std::string folder_;       // folder of effective_
    std::string targetName_;   // last element of effective_
    std::string newFileName_;  // last element of the new file
    FileHandle folderHandle_;  // the folder of both files
#endif
    FileHandle handle_;  // the new file, while it is written
};

// Removes from `folder` the new files of ReplacementFiles whose writers are
// gone (a process that was killed while it wrote). Never touches a file that
// a live writer holds, a file of another user, or anything but regular files
// under the names ReplacementFile gives. Errors are ignored.
void removeAbandonedReplacements(const std::string& folder);

}  // namespace orvane

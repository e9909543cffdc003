#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileBeingWritten.h"
#include "platform/FileHandle.h"
#include "platform/FileProblem.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {

// One working file, rewritten at its own name in the caller's working folder.
// Nobody but the user can enter that folder and its lock (FolderLock) gives
// its names to one call at a time, so a working file needs neither a new name
// nor a move: the file that stands at the name is opened without following a
// link and without being truncated (or created exclusively, private to the
// user, where none stands), written from its start, and cut to the length
// written when it is complete.
//
// What may not be written through is replaced as a name instead: a symbolic
// link planted at the name, a file with a second name elsewhere (a hard
// link), a file of another user, and a file that an earlier call still reads
// for its copy to the output after it released the folder's lock
// (FolderLock::openForCopy). A folder at the name is refused ("is a folder"),
// a FIFO, socket or device is left alone (FileProblem::NotRegularFile), and
// the names that the working folder keeps for itself are refused as targets.
// On Windows a file that another program holds for a moment (a virus scanner)
// is waited for, for about a second, as an output's move is.
//
// A working file that is not committed is removed: no half-written file stays
// under a working name. No method throws for a file error: isOpen(),
// problem() and reason() tell.
class WorkingFile final : public FileBeingWritten {
  public:
    // The working file `path` (a narrow text, ANSI on Windows), written in
    // `folder`, the open folder of its last element (on POSIX systems; on
    // Windows, whose files are reached by name, and outside a call,
    // FileHandle::invalid(): the folder is then opened by its text).
    WorkingFile(FileHandle::Native folder, std::string path);
    ~WorkingFile();
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    // Whether it could not be opened because its name is longer than the
    // file system takes.
    bool nameTooLong() const { return nameTooLong_; }
    // The file's path, as messages name it.
    const std::string& path() const { return path_; }
    // The file whose write failed: the working file itself.
    const std::string& failedFile() const { return path_; }

    // Cuts the file to the length written and closes it; false when that
    // failed (the file is removed then).
    bool commit();

  private:
    // Opens the file at the name, or makes it anew where what stands there
    // may not be written through (on POSIX systems: creates it exclusively
    // where nothing stands any more).
    void open();
    bool createAnew();
    // Whether `name`, the file's last element, may be a working file's; the
    // file fails when not.
    bool acceptsName(const std::string& name);
    void failWithSystemError(FileProblem problem) override;
    void remove();

    std::string path_;
    std::uint64_t oldLength_ = 0;  // of the file that was rewritten
    bool committed_ = false;
    bool nameTooLong_ = false;

    // What the system's own code keeps (the folder it writes in, the file's
    // name in it): defined in its .cpp.
    struct SystemState;
    std::unique_ptr<SystemState> system_;
};

}  // namespace orvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/FileBeingWritten.h"
#include "platform/FileHandle.h"
#include "platform/FileProblem.h"
#include "platform/OutputRecord.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {

class HeldFolder;

// A ReplacementFile stands for the caller's output (or a backup, a report):
// it keeps what its owner set up and reaches the disk before it replaces the
// old file. A symbolic link at the target stays and its target is replaced
// (beside that target); an existing file keeps its permission bits, and its
// owner and group where the process may set them (on Windows its attributes
// and security descriptor); a read-only file is refused, as cp refuses it. In
// a sticky folder that everybody may write (/tmp, a shared drop folder) a
// file, FIFO or hard link of another user at the target is refused, and no
// symbolic link of another user is followed at any element of the path, as
// the kernel's protected_regular and protected_symlinks would (many systems
// run with both off). Working files are WorkingFiles.
//
// A new file that replaces `target` in one step once it is complete. It is
// created exclusively (never through what stands at a name) in the target's
// folder, written, and moved over the target by commit(). Until then the
// target keeps what it held; a ReplacementFile that is not committed removes
// its new file. An output's new file takes a short name of the library's that
// never collides with a file or folder of anybody else: first the one taken
// from the output's own name (outputNewFileName), locked while it is written,
// so that the next conversion to the same output finds and removes what a
// killed writer left there; when that one is in use, a unique one. A record of
// it is kept in the caller's working folder while it exists, so that the next
// call can remove it too (removeAbandonedOutputs); neither ever lists the
// output's folder.
//
// No method throws for a file error: isOpen(), problem() and reason() tell.
class ReplacementFile final : public FileBeingWritten {
  public:
    using NameSource = std::function<std::string()>;

    // Checks what stands at `target` (a narrow text, ANSI on Windows) and
    // creates the new file; `names` gives the candidate names of the new file
    // instead of the library's own (tests plant files at them). With
    // `recordFolder` (the caller's working folder, open) the new file is
    // recorded there while it exists; a record that cannot be kept fails the
    // file.
    explicit ReplacementFile(const std::string& target, const NameSource& names = {},
                             const HeldFolder* recordFolder = nullptr);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The new file's path while it is being written.
    const std::string& newFilePath() const { return newFilePath_; }
    // The file whose write failed: the target, or the record of its new file
    // in the caller's working folder when that could not be kept (a full
    // temporary folder is not a full output disk).
    const std::string& failedFile() const { return failedFile_.empty() ? target_ : failedFile_; }

    // Puts the new file in place of the target: first its permissions and
    // owner, then a flush to the disk, then the move and a
    // flush of the folder. An output moves only the file it wrote: in a
    // folder that others may write, somebody may remove the new file or put
    // a file of theirs at its name meanwhile; the new name is checked to hold
    // this file right before the move, the target right after it, and
    // either failing fails the commit ("another user's file took the place
    // of the new output while it was written"; "its new file ... was removed
    // while it was written"). On Windows a move that another program holds up for
    // a moment (a virus scanner, the search indexer) is tried again for about a
    // second. False when any of it failed; the target is then as it was, but
    // for a flush of the folder that failed after the move: the new file is
    // in place then, not known to be on the disk, and reason() says so.
    bool commit();

    // For an output that must not replace anything (a backup): puts the new
    // file at the target only where nothing stands there, as commit() does
    // otherwise (flushed, moved, the folder flushed). On Linux the move is a
    // renameat2 with RENAME_NOREPLACE, or a hard link on file systems
    // without it; on Windows a move that does not replace. False when any
    // of it failed; reason() is "it exists" when something took the name.
    bool commitAsNew();

    // Gives the new file the permission bits of `file` (on Windows nothing:
    // a new file takes its folder's access list).
    void keepPermissionsOf(const ReadOnlyFile& file);

  private:
    void failWithSystemError(FileProblem problem) override;
    void inspectTarget();
    void create(const NameSource& names);
    void bindFolder(const std::string& folder);
    bool createOutputFile(const std::string& name, unsigned mode, bool locked);
    void removeAbandonedNewFile(const std::string& name);
    bool createRecord(const std::string& name, const std::filesystem::path& folder);
    void removeRecord();
    void removeNewFile();
    // Steps of the Windows code:
    bool targetCanGo() const;
    // Steps of the POSIX code:
    bool flushBeforeMove();
    bool newFileStillOurs();
    bool movedFileIsOurs();
    bool finishMove();

    std::string target_;  // as the caller named it
    std::string newFilePath_;
    std::string failedFile_;  // when it is not the target
    bool committed_ = false;
    const HeldFolder* recordFolder_;  // where the record of an output's new file goes
    OutputRecord record_;             // the record of the new file, held while it exists

    // What the existing output had.
    bool existing_ = false;
    unsigned permissions_ = 0;  // mode bits; on Windows the file attributes
    unsigned owner_ = 0;
    unsigned group_ = 0;

    // What the system's own code keeps of the two files (the names it
    // reaches them by, the folder it holds): defined in its .cpp.
    struct SystemState;
    std::unique_ptr<SystemState> system_;
};

}  // namespace orvane

// The records of outputs' new files on Linux and other POSIX systems. A call
// first takes the working folder's one record file (kOutputRecordName): it
// flocks it, writes the output's folder and the new file's name into it,
// and empties it once the new file is gone; the file stays, so that the
// next call makes and removes no file for its record. When another call
// holds that one, the record is a LockFile of its own in the held folder of
// the records, locked while its new file exists. Either lock tells a later
// removeAbandonedOutputs that the writer is alive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/HeldFolder.h"
#include "platform/LockFile.h"
#include "platform/OutputRecord.h"
#include "platform/PosixFiles.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {

constexpr std::size_t kLongestRecord = PATH_MAX;

// The absolute form of `folder`, which a later call in another current
// folder finds again: `folder` itself when it is absolute, else after the
// current folder. Links and ".." in it stay as they are: the later call
// looks the folder up as this call does, and removes nothing there but a
// regular file of the user's under the recorded name.
std::string absoluteFolder(const std::string& folder) {
    if (!folder.empty() && folder.front() == '/') {
        return folder;
    }
    std::string current(PATH_MAX, '\0');
    if (getcwd(current.data(), current.size()) == nullptr) {
        return {};
    }
    current.resize(std::char_traits<char>::length(current.c_str()));
    if (folder.empty() || folder == ".") {
        return current;
    }
    return current == "/" ? current + folder : current + "/" + folder;
}

// The folder of the records in `working`, made when it is missing; a link or
// file of the user's at its name goes and the folder is made.
FileHandle openRecords(const HeldFolder& working, std::string& reason, int& systemError) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileHandle records(openat(working.handle(), kOutputRecordsFolderName,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (records.isOpen()) {
            return records;
        }
        // Missing: made; a link or file of the user's there: removed first.
        if (errno == ENOENT) {
            (void)mkdirat(working.handle(), kOutputRecordsFolderName, 0700);
        } else if ((errno != ELOOP && errno != ENOTDIR) ||
                   unlinkat(working.handle(), kOutputRecordsFolderName, 0) != 0) {
            break;
        }
    }
    systemError = errno;
    reason = "cannot keep the record of its new file in " + working.path() + "/" +
             kOutputRecordsFolderName + ": " + systemErrorText(systemError);
    return FileHandle();
}

// Removes the new file that an abandoned record names, when it is a regular
// file of this user's under a name that ReplacementFile gives.
void removeRecordedFile(const std::string& folder, const std::string& name) {
    const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen() || !isReplacementName(name)) {
        return;
    }
    // A new file under the name taken from its output's is flock'ed by its
    // live writer, who may have taken the name since its killed writer left
    // it: only a file nobody holds goes.
    const FileHandle file(openat(handle.get(), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.isOpen() && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == geteuid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        stillNamed(handle.get(), name, file.get())) {
        (void)unlinkat(handle.get(), name.c_str(), 0);
    }
}

// What the record `record` holds, up to `limit` bytes; empty when it holds
// nothing or cannot be read.
std::string readRecord(int record, std::size_t limit) {
    std::string recorded(limit, '\0');
    ssize_t length = 0;
    do {
        length = pread(record, recorded.data(), recorded.size(), 0);
    } while (length < 0 && errno == EINTR);
    recorded.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return recorded;
}

// What the one record file holds while it records a new file: the output's
// folder, a newline, the new file's name.
constexpr char kRecordSeparator = '\n';

// Removes the new file that the one record file `record` (open, locked by
// this process) names, and empties it.
void clearSharedRecord(int record) {
    struct stat status {};
    if (fstat(record, &status) != 0 || status.st_size == 0) {
        return;
    }
    const std::string recorded = readRecord(record, kLongestRecord + 1 + NAME_MAX);
    const std::size_t separator = recorded.rfind(kRecordSeparator);
    if (separator != std::string::npos && recorded.front() == '/') {
        removeRecordedFile(recorded.substr(0, separator), recorded.substr(separator + 1));
    }
    (void)ftruncate(record, 0);
}

// The working folder's one record file, locked, when nobody else holds it
// and it is a regular file of the user's with no other name (never written
// through to a file elsewhere); an invalid handle otherwise.
FileHandle takeSharedRecord(int workingFolder, bool create) {
    FileHandle record(openat(
        workingFolder, kOutputRecordName,
        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
    struct stat status {};
    if (!record.isOpen() || fstat(record.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid() || status.st_nlink != 1) {
        return FileHandle();
    }
    int locked = -1;
    while ((locked = flock(record.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0 ? std::move(record) : FileHandle();
}

}  // namespace

OutputRecord::Made OutputRecord::make(const HeldFolder& workingFolder,
                                      const std::filesystem::path& folder, const std::string& name,
                                      std::string& reason, int& systemError) {
    const std::string recorded = absoluteFolder(folder.native());
    if (recorded.empty() || recorded.size() > kLongestRecord) {
        return Made::Recorded;  // nothing that a later call could find again
    }
    // The one record file first: what a killed call left in it goes, then
    // this record goes in.
    sharedRecord_ = takeSharedRecord(workingFolder.handle(), true);
    if (sharedRecord_.isOpen()) {
        clearSharedRecord(sharedRecord_.get());
        const std::string text = recorded + kRecordSeparator + name;
        if (sharedRecord_.writeAll(text.data(), text.size())) {
            return Made::Recorded;
        }
        // A record that cannot be written fails the output as any failed
        // write does.
        systemError = errno;
        reason = "cannot keep the record of its new file: " + systemErrorText(systemError);
        (void)ftruncate(sharedRecord_.get(), 0);
        sharedRecord_.close();
        return Made::Failed;
    }
    if (!recordsStand_) {
        records_ = openRecords(workingFolder, reason, systemError);
        if (!records_.isOpen()) {
            return Made::Failed;
        }
        recordsStand_ = true;
    }
    // Locked before anything names the new file; a removeAbandonedOutputs
    // that locked it first removes it: take another name then.
    LockFile::Made made = LockFile::Made::NameTaken;
    std::optional<LockFile> record = LockFile::createIn(records_.get(), name, made, systemError);
    if (made == LockFile::Made::NameTaken) {
        return Made::NameTaken;
    }
    if (made == LockFile::Made::Failed) {
        reason = "cannot keep the record of its new file: " + systemErrorText(systemError);
        return Made::Failed;
    }
    // A record that cannot be written fails the output as any failed write
    // does.
    if (!record->handle().writeAll(recorded.data(), recorded.size())) {
        systemError = errno;
        reason = "cannot keep the record of its new file: " + systemErrorText(systemError);
        record->removeAndRelease();
        return Made::Failed;
    }
    record_ = std::move(record);
    return Made::Recorded;
}

void OutputRecord::remove() {
    if (sharedRecord_.isOpen()) {
        (void)ftruncate(sharedRecord_.get(), 0);
        sharedRecord_.close();
    }
    if (record_) {
        record_->removeAndRelease();
        record_.reset();
    }
}

void removeAbandonedOutputs(const std::string& workingFolder) {
    try {
        const HeldFolder folder = HeldFolder::open(workingFolder);
        const FileHandle record = takeSharedRecord(folder.handle(), false);
        if (record.isOpen()) {
            clearSharedRecord(record.get());
        }
        removeAbandonedOutputs(folder);
    } catch (const std::exception&) {
        // No folder there: nothing of it to remove.
    }
}

void removeAbandonedOutputs(const HeldFolder& workingFolder) {
    // Through a FileHandle, so that the folder never takes descriptor 0 to 2.
    FileHandle opened(openat(workingFolder.handle(), kOutputRecordsFolderName,
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.isOpen()) {
        return;
    }
    const int folder = opened.get();
    DIR* dir = fdopendir(folder);
    if (dir == nullptr) {
        return;
    }
    opened.release();  // closedir closes it
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isReplacementName(name)) {
            continue;
        }
        // A writer holds the lock of its record while its new file exists,
        // and the kernel releases it when the writer dies.
        std::optional<LockFile> record = LockFile::takeIfAbandonedIn(folder, name);
        if (!record) {
            continue;
        }
        const std::string recorded = readRecord(record->handle().get(), kLongestRecord);
        if (!recorded.empty() && recorded.front() == '/') {
            removeRecordedFile(recorded, name);
        }
        record->removeAndRelease();
    }
    closedir(dir);
}

}  // namespace orvane

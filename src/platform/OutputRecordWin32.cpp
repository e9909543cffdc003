// The records of outputs' new files on Windows: a record is a LockFile, held
// open and shared with nobody while its new file exists, which keeps
// removeAbandonedOutputs from opening it while its writer is alive.
#include <windows.h>

#include <algorithm>
#include <exception>

#include "platform/HeldFolder.h"
#include "platform/LockFile.h"
#include "platform/OutputRecord.h"
#include "platform/PathText.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {

constexpr DWORD kLongestRecord = 64 * 1024;  // bytes of a record: a folder's wide path

// A record's folder: `workingFolder` (which may end with a separator) and the
// folder name of the records.
std::wstring recordsFolderOf(const std::string& workingFolder) {
    std::string folder = workingFolder;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return nativePath(folder + kOutputRecordsFolderName);
}

// The record `name` in `workingFolder` (which may end with a separator), as
// a narrow text.
std::string recordPathOf(const std::string& workingFolder, const std::string& name) {
    std::string path = workingFolder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    return path + kOutputRecordsFolderName + "\\" + name;
}

// The folder of the records, made when it is missing; a file or link of the
// user's at its name goes and the folder is made.
bool openRecords(const std::wstring& records, std::string& reason, int& systemError) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        CreateDirectoryW(records.c_str(), nullptr);
        const DWORD attributes = GetFileAttributesW(records.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            return true;
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            break;
        }
        const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                 ? RemoveDirectoryW(records.c_str()) != 0
                                 : DeleteFileW(records.c_str()) != 0;
        if (!removed) {
            break;
        }
    }
    systemError = static_cast<int>(GetLastError());
    reason = "cannot keep the record of its new file in " + textOfNative(records) + ": " +
             systemErrorText(systemError);
    return false;
}

}  // namespace

OutputRecord::Made OutputRecord::make(const HeldFolder& workingFolder,
                                      const std::filesystem::path& folder, const std::string& name,
                                      std::string& reason, int& systemError) {
    std::wstring records;
    try {
        records = recordsFolderOf(workingFolder.path());
    } catch (const std::exception& e) {
        reason = e.what();
        return Made::Failed;
    }
    if (!recordsStand_) {
        if (!openRecords(records, reason, systemError)) {
            return Made::Failed;
        }
        recordsStand_ = true;
    }
    // Held open and shared with nobody while the new file exists:
    // removeAbandonedOutputs cannot open it then.
    LockFile::Made made = LockFile::Made::NameTaken;
    std::optional<LockFile> record = LockFile::createIn(
        FileHandle::invalid(), recordPathOf(workingFolder.path(), name), made, systemError);
    if (made == LockFile::Made::NameTaken) {
        return Made::NameTaken;
    }
    if (made == LockFile::Made::Failed) {
        reason = "cannot keep the record of its new file: " + systemErrorText(systemError);
        return Made::Failed;
    }
    const std::wstring& recorded = folder.native();
    // A record that cannot be written fails the output as any failed write
    // does.
    if (!record->handle().writeAll(recorded.data(), recorded.size() * sizeof(wchar_t))) {
        systemError = lastSystemError();
        reason = "cannot keep the record of its new file: " + systemErrorText(systemError);
        record->removeAndRelease();
        return Made::Failed;
    }
    record_ = std::move(record);
    return Made::Recorded;
}

void OutputRecord::remove() {
    if (record_) {
        record_->removeAndRelease();
        record_.reset();
    }
}

void removeAbandonedOutputs(const HeldFolder& workingFolder) {
    removeAbandonedOutputs(workingFolder.path());
}

void removeAbandonedOutputs(const std::string& workingFolder) {
    std::wstring records;
    try {
        records = recordsFolderOf(workingFolder);
    } catch (const std::exception&) {
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(
        joinNative(records, std::string(kReplacementNamePrefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
            continue;
        }
        const std::wstring wideName = found.cFileName;
        if (std::any_of(wideName.begin(), wideName.end(), [](wchar_t ch) { return ch > 0x7F; })) {
            continue;
        }
        const std::string name(wideName.begin(), wideName.end());
        if (!isReplacementName(name)) {
            continue;
        }
        // A live writer holds its record, shared with nobody: this fails
        // then.
        std::optional<LockFile> record;
        try {
            record = LockFile::takeIfAbandonedIn(FileHandle::invalid(),
                                                 recordPathOf(workingFolder, name));
        } catch (const std::exception&) {
            continue;
        }
        if (!record) {
            continue;
        }
        std::wstring folder(kLongestRecord / sizeof(wchar_t), L'\0');
        DWORD got = 0;
        if (ReadFile(record->handle().get(), folder.data(), kLongestRecord, &got, nullptr) &&
            got > 0) {
            folder.resize(got / sizeof(wchar_t));
            const std::wstring file = joinNative(folder, name);
            const DWORD attributes = GetFileAttributesW(file.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
                DeleteFileW(file.c_str());
            }
        }
        record->removeAndRelease();
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace orvane

/*
 * Finds out whether a folder, an output or a backup name can be used, and makes the backup copy.
 * The two functions that tell why give a reason to show, or nullopt when they find no objection,
 * which does not promise that a later write succeeds. makeBackup reports by exception instead, and
 * isBackupOf recognises an earlier copy by its bytes.
 */
#include "FileChecks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "CoreForTools.h"
#include "InputFile.h"
#include "platform/FileWriteError.h"
#include "platform/PathText.h"
#include "platform/tools/DurableFiles.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::optional<std::string> whyFolderCannotBeWritten(const std::string& folder) {
    fs::path existing = pathFromText(folder.empty() ? "." : folder);
    // Climbs to the nearest entry that exists. The last test ends the loop at a root, which is its
    // own parent. For "new/sub" with neither folder there, it stops at "new", still Missing.
    while (entryStatus(existing).kind == EntryKind::Missing && existing.has_parent_path() &&
           existing.parent_path() != existing) {
        existing = existing.parent_path();
    }
    const EntryKind kind = entryStatus(existing).kind;
    if (kind == EntryKind::Missing) {
        return std::nullopt;  // a relative path of folders to make in the current one
    }
    if (kind != EntryKind::Folder) {
        return textOfPath(existing) + " is not a folder";
    }
    return whyFolderTakesNoFile(textOfPath(existing));
}

std::optional<std::string> whyOutputIsInTheWay(const std::string& path) {
    const EntryKind kind = entryStatus(pathFromText(path)).kind;
    if (kind == EntryKind::Missing) {
        return std::nullopt;
    }
    if (kind == EntryKind::Folder) {
        return "a folder is in the way";
    }
    // As the library takes it: an output with no write permission for
    // anybody is read-only, also for root; one this user may not write is
    // refused with the system's reason.
    if (const auto why = whyFileIsNotWritable(path)) {
        return why;
    }
    return std::nullopt;
}

void makeBackup(const std::string& path, const std::string& backup) {
    try {
        copyToNewFile(path, backup);
    } catch (const FileWriteError& e) {
        // Caught ahead of std::exception so that diskFull is carried over. Both handlers throw the
        // same type, naming the backup as the file that failed.
        throw FileWriteError("cannot make the backup " + backup + ": " + e.what(), backup,
                             e.diskFull());
    } catch (const std::exception& e) {
        throw FileWriteError("cannot make the backup " + backup + ": " + e.what(), backup, false);
    }
}

bool isBackupOf(const std::string& backup, const std::string& path) {
    const EntryStatus status = entryStatus(pathFromText(backup), false);
    if (status.kind != EntryKind::Regular || status.link) {
        return false;
    }
    std::ifstream a(systemPath(backup), std::ios::binary);
    std::ifstream b(systemPath(path), std::ios::binary);
    if (!a || !b) {
        return false;
    }
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<char> x(kChunk);
    std::vector<char> y(kChunk);
    for (;;) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        const std::streamsize got = a.gcount();
        if (got != b.gcount() || !std::equal(x.begin(), x.begin() + got, y.begin())) {
            return false;
        }
        // Two equal files of exactly 64 KiB reach their end only in a second round that reads 0
        // bytes. A read error can also cut a round short, so both must be at their end and neither
        // may be bad.
        if (got == 0 || a.eof() || b.eof()) {
            return a.eof() == b.eof() && !a.bad() && !b.bad();
        }
    }
}

}  // namespace orvane::setconvert

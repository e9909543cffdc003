#pragma once

#include <optional>
#include <string>

#include "platform/FileWriteError.h"

namespace orvane::setconvert {

// Why no file can be written in `folder`, which a run may still have to make
// (as mkdir -p would): whyFolderTakesNoFile of the folder, or of its nearest
// folder that exists; nullopt when that takes files.
std::optional<std::string> whyFolderCannotBeWritten(const std::string& folder);

// Why the output `path` could not be replaced, as far as what stands there
// tells: a folder in the way, a read-only file. nullopt when nothing does.
std::optional<std::string> whyOutputIsInTheWay(const std::string& path);

// Copies `path` to `backup`, which must not exist yet: the copy is written
// under a name of its own beside it, put on the disk and only then given the
// name `backup` (where nothing stands) and its folder put on the disk, so that
// `backup` is never seen incomplete, also after a kill or a power cut. Throws
// FileWriteError for the backup when it cannot, what() "cannot make the
// backup <backup>: <reason>" ("it exists" when something took the name).
void makeBackup(const std::string& path, const std::string& backup);

// Whether `backup` is a regular file (not a link) that holds exactly the
// bytes of `path`: the backup that a run made before it was stopped, in
// place of which no other is made.
bool isBackupOf(const std::string& backup, const std::string& path);

}  // namespace orvane::setconvert

#pragma once

#include <optional>
#include <string>

#include "platform/HeldFolder.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {

// The first working file of a call: `inFileName` in the temporary directory.
// Exactly one separator stands between the two, whether or not the
// directory's text ends with one (it does on Windows, not on Linux).
std::string firstWorkingPath(const std::string& tempDirText, const std::string& inFileName);

// The working file that a step from `versionName` writes: `workingPath`
// without its last four characters (the ".set" of its name, whatever they
// are; a path shorter than four characters is kept whole, and a file name
// shorter than four loses only its own characters, so that the file stays in
// its folder), then "_", the version name with every "." replaced by "_", and
// ".set". tank.set and 2.15 give tank_2_15.set.
std::string nextWorkingPath(const std::string& workingPath, const std::string& versionName);

// The last element of a working path: the working file's name in its folder.
std::string workingFileName(const std::string& workingPath);

// Makes the working file `destination` a byte copy of `source`: the working
// file is rewritten (WorkingFile, in the folder that this thread's lock of
// the working folder holds), so it holds the whole copy, or is gone when the
// copy fails; a copy of a file onto itself leaves it intact (it is not copied
// then).
// Throws std::runtime_error naming the file when `source` cannot be opened
// or read ("copyFile: can't open/read <source>") or `destination` cannot be
// written ("copyFile: can't write <destination>: <reason>"),
// NotRegularFileError when either is a FIFO, socket or device.
void copyFile(std::string source, std::string destination);

// Opens `source` for a copy. Throws std::runtime_error ("copyFile: can't open
// <source>") when it cannot, NotRegularFileError for a FIFO, socket or
// device.
std::optional<ReadOnlyFile> openSource(const std::string& source);

// Replaces the caller's output `outPath` with a byte copy of `source` (opened
// from `sourcePath`, the last working file, by FolderLock::openForCopy) as a
// ReplacementFile: its owner's set-up kept, flushed to the disk and moved
// over `outPath` in one step once complete, with the record of its new file
// in `workingFolder`. The copy reads through the handle, so it needs no lock
// of the working folder: a later call that writes a working file of the same
// name puts a new file at the name, and the one that is read stays. Throws
// as copyFile does.
void copyToOutput(std::optional<ReadOnlyFile> source, const std::string& sourcePath,
                  const std::string& outPath, const HeldFolder& workingFolder);

}  // namespace orvane

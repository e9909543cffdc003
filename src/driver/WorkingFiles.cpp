#include "driver/WorkingFiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/FileWriteError.h"
#include "platform/FolderLock.h"
#include "platform/NotRegularFileError.h"
#include "platform/PathText.h"
#include "platform/ReadOnlyFile.h"
#include "platform/ReplacementFile.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {

constexpr std::size_t kSetExtensionLength = 4;  // ".set"
constexpr const char* kSetExtension = ".set";
constexpr char kVersionNameSeparator = '_';

bool endsWithSeparator(const std::string& path) {
    return !path.empty() && std::string(kPathSeparators).find(path.back()) != std::string::npos;
}

}  // namespace

std::string firstWorkingPath(const std::string& tempDirText, const std::string& inFileName) {
    if (tempDirText.empty() || endsWithSeparator(tempDirText)) {
        return tempDirText + inFileName;
    }
    return tempDirText + kPathSeparator + inFileName;
}

std::string nextWorkingPath(const std::string& workingPath, const std::string& versionName) {
    std::size_t dropped = 0;
    if (workingPath.size() >= kSetExtensionLength) {
        // The ".set" of the name, whatever the four characters are; a shorter
        // file name loses only its own characters, never its folder's.
        const std::size_t separator = lastPathSeparator(workingPath);
        const std::size_t nameLength = separator == std::string::npos
                                           ? workingPath.size()
                                           : workingPath.size() - separator - 1;
        dropped = std::min(kSetExtensionLength, nameLength);
    }
    std::string next = workingPath.substr(0, workingPath.size() - dropped);
    next += kVersionNameSeparator;
    for (const char ch : versionName) {
        next += ch == '.' ? kVersionNameSeparator : ch;
    }
    next += kSetExtension;
    return next;
}

namespace {

// Copies the whole of `in` (opened from `source`) into `out` (a WorkingFile
// or a ReplacementFile) and completes it; the source is closed first, since on
// Windows an open file cannot be replaced.
template <typename File>
void copyInto(std::optional<ReadOnlyFile> in, const std::string& source, File& out,
              const std::string& destination) {
    if (out.problem() == FileProblem::NotRegularFile) {
        throw NotRegularFileError(destination);
    }
    auto cantWrite = [&destination, &out] {
        return FileWriteError("copyFile: can't write " + destination + ": " + out.reason(),
                              out.failedFile(), out.diskFull());
    };
    if (!out.isOpen()) {
        throw cantWrite();
    }
    const std::uint64_t size = in->size();
    const std::uint64_t copied = out.appendFrom(*in, size);
    if (out.problem() != FileProblem::None) {
        throw cantWrite();
    }
    // The copy takes the size the file had when it was opened; a read that
    // stopped before it fails.
    if (copied < size) {
        throw std::runtime_error("copyFile: can't read " + source);
    }
    in.reset();
    if (!out.commit()) {
        throw cantWrite();
    }
}

}  // namespace

std::optional<ReadOnlyFile> openSource(const std::string& source) {
    std::optional<ReadOnlyFile> in = ReadOnlyFile::open(source);
    if (!in) {
        throw std::runtime_error("copyFile: can't open " + source);
    }
    return in;
}

std::string workingFileName(const std::string& workingPath) {
    const std::size_t last = lastPathSeparator(workingPath);
    return last == std::string::npos ? workingPath : workingPath.substr(last + 1);
}

void copyFile(std::string source, std::string destination) {
    std::optional<ReadOnlyFile> in = openSource(source);
    // An input that lies in the working folder at its own working name is
    // its working copy already: a working file that rewrote it would copy it
    // onto itself, and one that then failed would lose the input. A name that
    // the working folder keeps for itself is refused as a target before that.
    if (!isReservedWorkingName(workingFileName(destination)) && sameFile(source, destination)) {
        return;
    }
    WorkingFile out = createWorkingFile(destination);
    copyInto(std::move(in), source, out, destination);
}

void copyToOutput(std::optional<ReadOnlyFile> source, const std::string& sourcePath,
                  const std::string& outPath, const HeldFolder& workingFolder) {
    ReplacementFile out(outPath, {}, &workingFolder);
    copyInto(std::move(source), sourcePath, out, outPath);
}

}  // namespace orvane

#include "driver/WorkingFiles.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {
namespace {

constexpr std::size_t kSetExtensionLength = 4;  // ".set"
constexpr const char* kSetExtension = ".set";
constexpr char kVersionNameSeparator = '_';

// Appended to the destination's name for the copy being written.
constexpr const char* kPartialSuffix = ".partial";

constexpr std::size_t kCopyChunk = 64 * 1024;

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

bool endsWithSeparator(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const char last = path.back();
#ifdef _WIN32
    return last == '\\' || last == '/';
#else
    return last == '/';
#endif
}

// Moves `from` over `to`, replacing it in one step.
bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // The narrow texts are in the process's ANSI code page, as the A function
    // takes them.
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Copies all of `source` into `partial`; false when a write fails. Throws when
// `source` cannot be read.
bool writeCopy(const std::string& source, const std::string& partial) {
    std::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("copyFile: can't open " + source);
    }
    std::ofstream out(partial, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    std::string chunk(kCopyChunk, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (in.bad()) {
            throw std::runtime_error("copyFile: can't read " + source);
        }
        if (got > 0 && !out.write(chunk.data(), got)) {
            return false;
        }
    }
    out.close();
    return !out.fail();
}

}  // namespace

std::string firstWorkingPath(const std::string& tempDirText, const std::string& inFileName) {
    if (tempDirText.empty() || endsWithSeparator(tempDirText)) {
        return tempDirText + inFileName;
    }
    return tempDirText + kPathSeparator + inFileName;
}

std::string nextWorkingPath(const std::string& workingPath, const std::string& versionName) {
    std::string next = workingPath.size() >= kSetExtensionLength
                           ? workingPath.substr(0, workingPath.size() - kSetExtensionLength)
                           : workingPath;
    next += kVersionNameSeparator;
    for (const char ch : versionName) {
        next += ch == '.' ? kVersionNameSeparator : ch;
    }
    next += kSetExtension;
    return next;
}

void copyFile(std::string source, std::string destination) {
    const std::string partial = destination + kPartialSuffix;
    bool written = false;
    try {
        written = writeCopy(source, partial);
    } catch (...) {
        std::remove(partial.c_str());
        throw;
    }
    if (!written || !replaceFile(partial, destination)) {
        std::remove(partial.c_str());
        throw std::runtime_error("copyFile: can't write " + destination);
    }
}

}  // namespace orvane

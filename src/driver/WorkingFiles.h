#pragma once

#include <string>

namespace orvane {

// The first working file of a call: `inFileName` in the temporary directory.
// Exactly one separator stands between the two, whether or not the
// directory's text ends with one (it does on Windows, not on Linux).
std::string firstWorkingPath(const std::string& tempDirText, const std::string& inFileName);

// The working file that a step from `versionName` writes: `workingPath`
// without its last four characters (the ".set" of its name, whatever they
// are; a shorter path is kept whole), then "_", the version name with every
// "." replaced by "_", and ".set". tank.set and 2.15 give tank_2_15.set.
std::string nextWorkingPath(const std::string& workingPath, const std::string& versionName);

// Replaces `destination` with a byte copy of `source`, both opened in binary
// mode. The copy is written to a file next to `destination` first and then
// moved over it in one step, so `destination` holds either its old content or
// the whole copy, and a copy of a file onto itself leaves it intact. Throws
// std::runtime_error naming the file when `source` cannot be read or
// `destination` cannot be written; `destination` is unchanged then. On
// Windows no stream of this process may hold `destination` open.
void copyFile(std::string source, std::string destination);

}  // namespace orvane

#pragma once

#include <set>
#include <string>

#include "TempDir.h"
#include "TemporaryDirectoryOverride.h"

namespace orvane::test {

// The folders of conversions under a fresh TempDir: in/ for the inputs, out/
// for the outputs and their log, and tmp/, which is the system temporary
// folder (where the caller's working folder, and in it the working files, go)
// for the lifetime of the object.
class ConversionFolders {
  public:
    ConversionFolders();

    const TempDir& dir() const { return dir_; }
    std::string in(const std::string& name) const { return dir_.file("in/" + name); }
    std::string out(const std::string& name) const { return dir_.file("out/" + name); }
    // The caller's working folder inside tmp/, as the library logs it
    // (tempDirPath): on Windows with the backslash that ends it.
    std::string workingFolder() const;
    // The path of a working file as the library names it: the working
    // folder's text followed by `name`.
    std::string working(const std::string& name) const;
    // The names in the working folder but those of its lock and of the
    // records' folder: the working files, and new files that stayed.
    std::set<std::string> workingFiles() const;

  private:
    // The folder's text as the temporary-folder variables get it.
    std::string tempFolderSetting();

    TempDir dir_;
    TemporaryDirectoryOverride temp_;
};

// The names in `folder` of the new files that the library writes beside
// their targets before it moves them into place (".~sfc.<process>.<random>",
// ".~sfc.new"), and, in a working folder, the records of outputs being
// written (".~sfc.outputs/<name>"): none may stay after a call. The working
// folder's lock is no such file.
std::set<std::string> newFilesIn(const std::string& folder);

}  // namespace orvane::test

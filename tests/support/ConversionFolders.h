#pragma once

#include <set>
#include <string>

#include "TempDir.h"
#include "TemporaryDirectoryOverride.h"

namespace orvane::test {

// The folders of conversions under a fresh TempDir: in/ for the inputs, out/
// for the outputs and their log, and tmp/, which is the system temporary
// folder (where the working files go) for the lifetime of the object.
class ConversionFolders {
  public:
    ConversionFolders();

    const TempDir& dir() const { return dir_; }
    std::string in(const std::string& name) const { return dir_.file("in/" + name); }
    std::string out(const std::string& name) const { return dir_.file("out/" + name); }
    // The path of a working file as the library names it: the temporary
    // folder's text (on Windows with the backslash the query ends it with)
    // followed by `name`.
    std::string working(const std::string& name) const;

  private:
    // The folder's text as the temporary-folder variables get it.
    std::string tempFolderSetting();

    TempDir dir_;
    TemporaryDirectoryOverride temp_;
};

// The names in `folder` of the new files that the library writes beside
// their targets before it moves them into place (".~sfc.<process>.<random>"):
// none may stay after a call.
std::set<std::string> newFilesIn(const std::string& folder);

}  // namespace orvane::test

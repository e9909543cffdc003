#pragma once

#include <string>

namespace orvane::test {

// A fresh, empty directory under the system temporary directory, removed with
// everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's path, without a trailing separator.
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;

  private:
    std::string path_;
};

}  // namespace orvane::test

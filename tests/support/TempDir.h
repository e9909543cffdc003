#pragma once

#include <chrono>
#include <set>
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
    // The names of what stands in the directory.
    std::set<std::string> names() const;

  private:
    std::string path_;
};

// Waits until something stands at `path`, at most `limit`: whether it does,
// so that a child process that ended before it made the file fails its test
// instead of holding it up.
bool appearsWithin(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace orvane::test

#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// Points the system temporary-directory query at `path` (a narrow text, ANSI
// on Windows) for the lifetime of the object, and restores the variables it
// changed afterwards: TMP and TEMP on Windows, TMPDIR elsewhere.
class TemporaryDirectoryOverride {
  public:
    explicit TemporaryDirectoryOverride(const std::string& path);
    ~TemporaryDirectoryOverride();
    TemporaryDirectoryOverride(const TemporaryDirectoryOverride&) = delete;
    TemporaryDirectoryOverride& operator=(const TemporaryDirectoryOverride&) = delete;

  private:
    struct Saved {
        const char* name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

}  // namespace orvane::test

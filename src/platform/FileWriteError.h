#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

// A file of the call (a working file, the output) that could not be written:
// what() is the message the call reports; the path and whether the disk was
// full let a caller that converts many files stop at a full disk instead of
// failing every file after it.
class FileWriteError : public std::runtime_error {
  public:
    FileWriteError(const std::string& message, std::string path, bool diskFull)
        : std::runtime_error(message), path_(std::move(path)), diskFull_(diskFull) {}

    const std::string& path() const { return path_; }
    bool diskFull() const { return diskFull_; }

  private:
    std::string path_;
    bool diskFull_;
};

}  // namespace orvane

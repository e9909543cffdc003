#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

// Refusal of a path at which a FIFO, a socket or a device stands where a
// settings file, a working file or an output belongs: nothing is read from
// or written to it, so that a call never waits on it.
class NotRegularFileError : public std::runtime_error {
  public:
    explicit NotRegularFileError(const std::string& path)
        : std::runtime_error("not a regular file: " + path) {}
};

}  // namespace orvane

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileConversion.h"
#include "Inputs.h"

namespace orvane::setconvert {

// The messages between a batch and the processes that convert for it: fields
// of bytes, each written as its length in decimal digits, a line end and the
// bytes, after a field that holds how many follow.
using Fields = std::vector<std::string>;

// The bytes of a message of `fields`.
std::string messageOf(const Fields& fields);

// Reads messages from a source of bytes (a process's output, the standard
// input).
class MessageReader {
  public:
    // Reads up to its second argument's bytes into its first; 0 at the end.
    using Source = std::function<std::size_t(char*, std::size_t)>;
    explicit MessageReader(Source source) : source_(std::move(source)) {}

    // The next message; nullopt at the end of the bytes or when they are no
    // message.
    std::optional<Fields> next();

  private:
    bool fill();
    std::optional<std::string> field();

    Source source_;
    std::string buffer_;
    std::size_t start_ = 0;
};

// The settings of a batch's conversions that a worker takes (the temporary
// folder is its own), and back.
Fields fieldsOf(const ConversionSettings& settings);
std::optional<ConversionSettings> settingsFrom(const Fields& fields);

// A file to convert: the input and its output, and back.
struct FileToConvert {
    Input input;
    std::string output;
};
Fields fieldsOf(const Input& input, const std::string& output);
std::optional<FileToConvert> fileFrom(const Fields& fields);

// What became of a file, and back; nullopt for fields that are no such
// message.
Fields fieldsOf(const BatchEntry& entry);
std::optional<BatchEntry> entryFrom(Fields fields);

}  // namespace orvane::setconvert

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

// What the messages are, each with a struct of its own: the first field of
// every message names its type, the rest are the struct's fields.
//   Settings  batch -> worker, first: how to convert (ConversionSettings;
//             the temporary folder is the worker's own)
//   Ready     worker -> batch: its run folder is made, it takes files
//   File      batch -> worker: a file to convert (FileToConvert)
//   Done      worker -> batch: what became of it (BatchEntry, its fields as
//             entryFields() lists them, then its log errors)
enum class MessageType { Settings, Ready, File, Done };

// A file to convert: the input and its output.
struct FileToConvert {
    Input input;
    std::string output;
};

// The bytes of each message.
std::string settingsMessage(const ConversionSettings& settings);
std::string readyMessage();
std::string fileMessage(const Input& input, const std::string& output);
std::string doneMessage(const BatchEntry& entry);

// The type of a message read; nullopt for fields that are no message of a
// type.
std::optional<MessageType> typeOf(const Fields& fields);

// Each message back from its fields; nullopt for fields that are no such
// message (another type, fields missing or left over, a value that is none
// of its field).
std::optional<ConversionSettings> settingsFrom(const Fields& fields);
std::optional<FileToConvert> fileFrom(const Fields& fields);
std::optional<BatchEntry> entryFrom(Fields fields);

}  // namespace orvane::setconvert

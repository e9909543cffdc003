/*
 * Turns the messages between a batch and its workers into bytes and back. Writing goes from a
 * struct to a list of fields and through messageOf to one string. Reading goes the other way:
 * MessageReader::next cuts a field list out of the byte stream, typeOf tells its type, and
 * settingsFrom, fileFrom or entryFrom rebuilds the struct. Fields are matched by position alone,
 * so each writer and its reader must change together.
 */
#include "WorkerMessages.h"

#include <iterator>

#include "BatchEntryFields.h"

namespace orvane::setconvert {
namespace {

// A length or count above these limits is refused before the bytes it announces are read, which
// bounds what garbled input can make the reader buffer.
constexpr std::size_t kLargestField = 64u << 20;
constexpr std::size_t kMostFields = 1024;

// The length lets a field hold any bytes, line ends included: "file" becomes "4", a line end, then
// "file".
void addField(std::string& message, const std::string& field) {
    message += std::to_string(field.size());
    message += '\n';
    message += field;
}

std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// The count is itself written as a field, so a message with the one field "ready" starts with "1",
// a line end and "1", followed by "5", a line end and "ready".
std::string messageOf(const Fields& fields) {
    std::string message;
    addField(message, std::to_string(fields.size()));
    for (const std::string& field : fields) addField(message, field);
    return message;
}

// Failing partway leaves the fields already read consumed, so a later call would not start at the
// beginning of a message.
std::optional<Fields> MessageReader::next() {
    const std::optional<std::string> count = field();
    // At most four digits reach std::stoul, so it cannot throw here.
    if (!count || count->empty() || count->size() > 4 ||
        count->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t n = std::stoul(*count);
    if (n > kMostFields) return std::nullopt;
    Fields fields;
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::string> next = field();
        if (!next) return std::nullopt;
        fields.push_back(std::move(*next));
    }
    return fields;
}

bool MessageReader::fill() {
    char chunk[16384];
    const std::size_t got = source_(chunk, sizeof chunk);
    buffer_.append(chunk, got);
    return got > 0;
}

// Nothing is consumed until the whole field is in the buffer; start_ moves past it only then.
std::optional<std::string> MessageReader::field() {
    std::size_t end = 0;
    while ((end = buffer_.find('\n', start_)) == std::string::npos) {
        // An accepted length needs far fewer than 20 digits, so a longer run without a line end is
        // no field.
        if (buffer_.size() - start_ > 20 || !fill()) return std::nullopt;
    }
    std::size_t length = 0;
    for (std::size_t i = start_; i < end; ++i) {
        if (buffer_[i] < '0' || buffer_[i] > '9') return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(buffer_[i] - '0');
        // Checked after every digit, so the multiplication cannot overflow however many digits
        // follow.
        if (length > kLargestField) return std::nullopt;
    }
    if (end == start_) return std::nullopt;
    // fill only appends, so `end` stays valid while the buffer grows.
    while (buffer_.size() - end - 1 < length) {
        if (!fill()) return std::nullopt;
    }
    std::string text = buffer_.substr(end + 1, length);
    start_ = end + 1 + length;
    // Consumed bytes are dropped in bulk, since erasing after every small field would move the
    // rest of the buffer each time.
    if (start_ > 65536) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return text;
}

namespace {

// The first field of a message of each type.
const char* typeName(MessageType type) {
    switch (type) {
        case MessageType::Settings:
            return "settings";
        case MessageType::Ready:
            return "ready";
        case MessageType::File:
            return "file";
        case MessageType::Done:
            return "done";
    }
    return "";
}

// The fields of a message of `type`, after the type's own; empty for fields
// that are of another type.
bool isOfType(const Fields& fields, MessageType type) {
    return !fields.empty() && fields.front() == typeName(type);
}

}  // namespace

std::optional<MessageType> typeOf(const Fields& fields) {
    for (const MessageType type :
         {MessageType::Settings, MessageType::Ready, MessageType::File, MessageType::Done}) {
        if (isOfType(fields, type)) return type;
    }
    return std::nullopt;
}

std::string settingsMessage(const ConversionSettings& settings) {
    return messageOf({typeName(MessageType::Settings), flag(settings.noClobber),
                      flag(settings.force), flag(settings.inPlace), settings.logFolder,
                      flag(settings.dropped)});
}

std::optional<ConversionSettings> settingsFrom(const Fields& fields) {
    // Six is the type name plus the five values settingsMessage writes.
    if (!isOfType(fields, MessageType::Settings) || fields.size() != 6) return std::nullopt;
    ConversionSettings settings;
    settings.noClobber = fields[1] == "1";
    settings.force = fields[2] == "1";
    settings.inPlace = fields[3] == "1";
    settings.logFolder = fields[4];
    settings.dropped = fields[5] == "1";
    return settings;
}

std::string readyMessage() { return messageOf({typeName(MessageType::Ready)}); }

std::string fileMessage(const Input& input, const std::string& output) {
    return messageOf(
        {typeName(MessageType::File), input.path, input.outputName, input.unusable, output});
}

std::optional<FileToConvert> fileFrom(const Fields& fields) {
    if (!isOfType(fields, MessageType::File) || fields.size() != 5) return std::nullopt;
    return FileToConvert{{fields[1], fields[2], fields[3]}, fields[4]};
}

std::string doneMessage(const BatchEntry& entry) {
    Fields fields{typeName(MessageType::Done)};
    for (std::size_t i = 0; i < entryFieldCount(); ++i) {
        fields.push_back(entryFields()[i].get(entry));
    }
    // The log errors come last because their number varies; the message's field count shows where
    // they end.
    fields.insert(fields.end(), entry.logErrors.begin(), entry.logErrors.end());
    return messageOf(fields);
}

std::optional<BatchEntry> entryFrom(Fields fields) {
    const std::size_t count = entryFieldCount();
    // Just 1 + count fields is valid too: an entry without log errors.
    if (!isOfType(fields, MessageType::Done) || fields.size() < 1 + count) return std::nullopt;
    BatchEntry entry;
    for (std::size_t i = 0; i < count; ++i) {
        if (!entryFields()[i].set(entry, std::move(fields[1 + i]))) return std::nullopt;
    }
    entry.logErrors.assign(std::make_move_iterator(fields.begin() + 1 + count),
                           std::make_move_iterator(fields.end()));
    return entry;
}

}  // namespace orvane::setconvert

/*
 * Turns settings, files and results into lists of text fields, frames those lists as bytes, and
 * reads both back. The fields carry no names, so each fieldsOf and its reverse must agree on their
 * order and number. MessageReader keeps the bytes read ahead in buffer_ between calls, with start_
 * at the first one not yet used. A failed read can leave start_ in the middle of a message, so the
 * reader cannot find the next one after that.
 */
#include "WorkerMessages.h"

namespace orvane::setconvert {
namespace {

constexpr std::size_t kLargestField = 64u << 20;
constexpr std::size_t kMostFields = 1024;
// The fixed fields of an entry, ahead of its log errors; it changes together with fieldsOf and
// entryFrom.
constexpr std::size_t kEntryFields = 13;

void addField(std::string& message, const std::string& field) {
    message += std::to_string(field.size());
    message += '\n';
    message += field;
}

std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

std::string messageOf(const Fields& fields) {
    std::string message;
    // The fields "abc" and "" become "1\n2", "3\nabc" and "0\n" in a row: the count is framed like
    // any other field.
    addField(message, std::to_string(fields.size()));
    for (const std::string& field : fields) addField(message, field);
    return message;
}

std::optional<Fields> MessageReader::next() {
    const std::optional<std::string> count = field();
    // At most four digits, so stoul cannot throw; 1025 to 9999 pass here and are refused below. A
    // count of 0 gives an empty message, not nullopt.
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

std::optional<std::string> MessageReader::field() {
    std::size_t end = 0;
    while ((end = buffer_.find('\n', start_)) == std::string::npos) {
        // Gives up on a length that has no line end after more than 20 bytes, rather than
        // buffering the whole source in search of one.
        if (buffer_.size() - start_ > 20 || !fill()) return std::nullopt;
    }
    std::size_t length = 0;
    for (std::size_t i = start_; i < end; ++i) {
        if (buffer_[i] < '0' || buffer_[i] > '9') return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(buffer_[i] - '0');
        // Checked after each digit, so that a long run of digits is refused before the length can
        // overflow.
        if (length > kLargestField) return std::nullopt;
    }
    if (end == start_) return std::nullopt;
    // fill() only appends, so `end` and start_ stay valid while the rest of the field arrives.
    while (buffer_.size() - end - 1 < length) {
        if (!fill()) return std::nullopt;
    }
    std::string text = buffer_.substr(end + 1, length);
    start_ = end + 1 + length;
    // Used bytes are dropped only once they pass 64 KiB, so that short fields don't each shift the
    // buffer.
    if (start_ > 65536) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return text;
}

Fields fieldsOf(const ConversionSettings& settings) {
    return {flag(settings.noClobber), flag(settings.force), flag(settings.inPlace),
            settings.logFolder};
}

std::optional<ConversionSettings> settingsFrom(const Fields& fields) {
    if (fields.size() != 4) return std::nullopt;
    ConversionSettings settings;
    settings.noClobber = fields[0] == "1";
    settings.force = fields[1] == "1";
    settings.inPlace = fields[2] == "1";
    settings.logFolder = fields[3];
    return settings;
}

Fields fieldsOf(const Input& input, const std::string& output) {
    return {input.path, input.outputName, input.unusable, output};
}

std::optional<FileToConvert> fileFrom(const Fields& fields) {
    if (fields.size() != 4) return std::nullopt;
    return FileToConvert{{fields[0], fields[1], fields[2]}, fields[3]};
}

Fields fieldsOf(const BatchEntry& entry) {
    Fields fields{entry.input,
                  entry.output,
                  std::to_string(static_cast<int>(entry.outcome)),
                  entry.foundVersion,
                  entry.version,
                  entry.deviceName,
                  entry.deviceId,
                  entry.reason,
                  entry.resultText,
                  entry.backup,
                  flag(entry.outputExisted),
                  flag(entry.diskFull),
                  entry.failedFile};
    // The log errors come last since their number varies: two of them make 15 fields.
    fields.insert(fields.end(), entry.logErrors.begin(), entry.logErrors.end());
    return fields;
}

std::optional<BatchEntry> entryFrom(Fields fields) {
    // The outcome must be one digit from 0 to 4 before it is cast; a further Outcome value needs
    // this range widened.
    if (fields.size() < kEntryFields || fields[2].size() != 1 || fields[2][0] < '0' ||
        fields[2][0] > '4') {
        return std::nullopt;
    }
    BatchEntry entry;
    entry.input = std::move(fields[0]);
    entry.output = std::move(fields[1]);
    entry.outcome = static_cast<Outcome>(fields[2][0] - '0');
    entry.foundVersion = std::move(fields[3]);
    entry.version = std::move(fields[4]);
    entry.deviceName = std::move(fields[5]);
    entry.deviceId = std::move(fields[6]);
    entry.reason = std::move(fields[7]);
    entry.resultText = std::move(fields[8]);
    entry.backup = std::move(fields[9]);
    entry.outputExisted = fields[10] == "1";
    entry.diskFull = fields[11] == "1";
    entry.failedFile = std::move(fields[12]);
    entry.logErrors.assign(fields.begin() + kEntryFields, fields.end());
    return entry;
}

}  // namespace orvane::setconvert

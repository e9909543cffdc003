#include "conversion/SettingsFileConverter.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "driver/DiagnosticLog.h"
#include "platform/NotRegularFileError.h"
#include "platform/ReplacementFile.h"
#include "settingsfile/SettingsFileLayout.h"
#include "settingsfile/SettingsFileValidator.h"

namespace orvane {
namespace {

// Family 0 stores the checksum in a 4-byte field, twice; the others once in 2.
constexpr DeviceFamily kDoubledChecksumFamily = 0;
// The one family whose header has no extra header info.
constexpr DeviceFamily kNoExtraHeaderInfoFamily = 0;

constexpr char kExtraHeaderInfoPadding = '\0';

// `text` followed by `padding` up to `fieldLength` characters.
void appendField(std::string& header, const std::string& text, std::size_t fieldLength,
                 char padding) {
    header += text;
    if (text.size() < fieldLength) {
        header.append(fieldLength - text.size(), padding);
    }
}

// Logs `message` as an error and raises it, so that the step fails instead of
// leaving a file behind that the next step would take for a good one.
[[noreturn]] void failWriting(const std::string& message) {
    mainLog()->error(message);
    throw std::runtime_error(message);
}

// Writes `size` bytes to the new file; fails the step when that fails.
void writeOrFail(ReplacementFile& out, const void* bytes, std::size_t size,
                 const std::string& path) {
    if (!out.write(bytes, size)) {
        failWriting("SettingsFileConverter writeToFile: can't write " + path + ": " + out.reason());
    }
}

}  // namespace

SettingsFileConverter::SettingsFileConverter(std::int32_t fromId, std::int32_t toId,
                                             std::unique_ptr<RuleList> rules)
    : fromVersion_(fromId), toVersion_(toId), rules_(std::move(rules)) {
    auto log = mainLog();
    log->info("SettingsFileConverter construct from {} to {}", fromId, toId);
}

SettingsFileConverter::~SettingsFileConverter() {
    for (auto& rule : *rules_) {
        rule.reset();
    }
    rules_.reset();
}

ByteVector SettingsFileConverter::convert(SettingsFile& file) const {
    auto log = mainLog();
    log->info("SettingsFileConverter convert from {} to {}", fromVersion_.name, toVersion_.name);

    ByteVector& data = file.settingsData();
    for (const auto& rule : *rules_) {
        rule->Apply(data);
    }

    SettingsFileValidator validator(toVersion_, data);
    const std::uint16_t crc = validator.calculateChecksum();
    const auto low = static_cast<std::uint8_t>(crc & 0xFFu);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    const auto width = static_cast<std::size_t>(toVersion_.entry.checksumWidth);
    // The validator has already refused a block shorter than its checksum field.
    const std::size_t field = data.size() - width;
    byteAt(data, field) = low;
    byteAt(data, field + 1) = high;
    if (toVersion_.family == kDoubledChecksumFamily) {
        byteAt(data, field + 2) = low;
        byteAt(data, field + 3) = high;
    }
    log->info("SettingsFileConverter convert new CRC: {0:o}", unsigned{crc});
    return data;
}

void SettingsFileConverter::writeToFile(const std::string& path, SettingsFile& file) const {
    auto log = mainLog();
    // The file is written under a name of its own beside `path` and takes
    // that name only when it is complete: a failed step leaves no truncated
    // file under a working name, and nothing that stands at `path` is written
    // through.
    ReplacementFile out(path, ReplacementKind::WorkingFile);
    const ByteVector settings = convert(file);
    log->info("SettingsFileConverter writeToFile: {}", path);
    if (out.problem() == ReplacementProblem::NotRegularFile) {
        failWriting(NotRegularFileError(path).what());
    }
    if (!out.isOpen()) {
        failWriting("SettingsFileConverter writeToFile: can't open " + path);
    }
    // The header names the target version, so the block must have that
    // version's size, or the next reader would take the wrong bytes for it.
    const auto expectedSize = static_cast<std::size_t>(toVersion_.entry.settingsSize);
    if (settings.size() != expectedSize) {
        failWriting(fmt::format(
            "SettingsFileConverter writeToFile: settings data of {} chars, but {} has {}, for {}",
            settings.size(), toVersion_.name, expectedSize, path));
    }

    const std::string header = buildHeader(file);
    log->info("SettingsFileConverter writeToFile: header");
    writeOrFail(out, header.data(), header.size(), path);

    log->info("SettingsFileConverter writeToFile: settings data of {} chars", settings.size());
    writeOrFail(out, settings.data(), settings.size(), path);

    const ByteVector& measInfo = file.measInfoData();
    log->info("SettingsFileConverter writeToFile: measInfo data of {} chars", measInfo.size());
    writeOrFail(out, measInfo.data(), measInfo.size(), path);

    log->info("SettingsFileConverter writeToFile: done writing");
    if (!out.commit()) {
        failWriting("SettingsFileConverter writeToFile: can't write " + path + ": " + out.reason());
    }
}

std::string SettingsFileConverter::buildHeader(const SettingsFile& file) const {
    std::string header;
    appendField(header, file.deviceName(), layout::kDeviceNameFieldLength, layout::kFieldPadding);
    header += layout::kFieldSeparator;
    appendField(header, file.deviceID(), layout::kDeviceIdFieldLength, layout::kFieldPadding);
    header += layout::kFieldSeparator;
    appendField(header, toVersion_.name, layout::kVersionFieldLength, layout::kFieldPadding);
    header += layout::kFieldSeparator;
    if (toVersion_.family != kNoExtraHeaderInfoFamily) {
        // Padded with NULs, which the reader cuts off, so that the settings data
        // block starts at the 62 bytes of the version's header.
        appendField(header, file.extraHeaderInfo(), layout::kExtraHeaderInfoLength,
                    kExtraHeaderInfoPadding);
    }
    return header;
}

}  // namespace orvane

#include "conversion/SettingsFileConverter.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "log/DiagnosticLog.h"
#include "platform/FileWriteError.h"
#include "platform/FolderLock.h"
#include "platform/NotRegularFileError.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SettingsFileWriter.h"

namespace orvane {
namespace {

// Logs `message` as an error and raises it, so that the step fails instead of
// leaving a file behind that the next step would take for a good one.
[[noreturn]] void failWriting(const std::string& message, const std::string& path, bool diskFull) {
    logErrorText(*mainLog(), message);
    throw FileWriteError(message, path, diskFull);
}

// Fails the step when a part of the file could not be written.
void checkWritten(bool written, const WorkingFile& out, const std::string& path) {
    if (!written) {
        failWriting("SettingsFileConverter writeToFile: can't write " + path + ": " + out.reason(),
                    path, out.diskFull());
    }
}

}  // namespace

SettingsFileConverter::SettingsFileConverter(std::int32_t fromId, std::int32_t toId,
                                             Owned<RuleList> rules)
    : fromVersion_(fromId), toVersion_(toId), rules_(std::move(rules)) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("SettingsFileConverter construct from {} to {}"), fromId, toId);
}

SettingsFileConverter::~SettingsFileConverter() {
    for (auto& rule : *rules_) {
        rule.reset();
    }
    rules_.reset();
}

ByteVector SettingsFileConverter::convert(SettingsFile& file) const {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("SettingsFileConverter convert from {} to {}"), fromVersion_.name,
            toVersion_.name);

    ByteVector& data = file.settingsData();
    for (const auto& rule : *rules_) {
        rule->Apply(data);
    }

    SettingsFileValidator validator(toVersion_, data);
    const std::uint16_t crc = validator.calculateChecksum();
    storeChecksum(data, toVersion_.entry, crc);
    logInfo(*log, FMT_COMPILE("SettingsFileConverter convert new CRC: {0:o}"), unsigned{crc});
    return data;
}

void SettingsFileConverter::writeToFile(const std::string& path, SettingsFile& file) const {
    auto log = mainLog();
    const ByteVector settings = convert(file);
    // Opened once the rules have run, so that a rule that fails leaves what
    // stands at `path` as it was. A step that fails removes the file it began:
    // no half-written file stays under a working name.
    WorkingFile out = createWorkingFile(path);
    logInfo(*log, FMT_COMPILE("SettingsFileConverter writeToFile: {}"), path);
    if (out.problem() == FileProblem::NotRegularFile) {
        failWriting(NotRegularFileError(path).what(), path, false);
    }
    if (!out.isOpen()) {
        // A name too long for the file system is said as such, as every
        // other write of the step that fails says why.
        failWriting(out.nameTooLong() ? "SettingsFileConverter writeToFile: can't write " + path +
                                            ": " + out.reason()
                                      : "SettingsFileConverter writeToFile: can't open " + path,
                    path, out.diskFull());
    }
    // The header names the target version, so the block must have that
    // version's size, or the next reader would take the wrong bytes for it.
    const auto expectedSize = static_cast<std::size_t>(toVersion_.entry.settingsSize);
    if (settings.size() != expectedSize) {
        failWriting(fmt::format("SettingsFileConverter writeToFile: settings data of {} chars, but "
                                "{} has {}, for {}",
                                settings.size(), toVersion_.name, expectedSize, path),
                    path, false);
    }

    const std::string header = settingsFileHeader(toVersion_.entry, file.deviceName(),
                                                  file.deviceID(), file.extraHeaderInfo());
    SettingsFileWriter<WorkingFile> writer(out);
    logInfoText(*log, "SettingsFileConverter writeToFile: header");
    checkWritten(writer.writeHeader(header), out, path);

    logInfo(*log, FMT_COMPILE("SettingsFileConverter writeToFile: settings data of {} chars"),
            settings.size());
    checkWritten(writer.writeSettingsData(settings), out, path);

    const ByteVector& measInfo = file.measInfoData();
    logInfo(*log, FMT_COMPILE("SettingsFileConverter writeToFile: measInfo data of {} chars"),
            measInfo.size());
    checkWritten(writer.writeMeasInfo(measInfo), out, path);

    logInfoText(*log, "SettingsFileConverter writeToFile: done writing");
    checkWritten(out.commit(), out, path);
}

}  // namespace orvane

#include "settingsfile/SettingsFileValidator.h"

#include <utility>

#include "log/DiagnosticLog.h"
#include "settingsfile/Checksum.h"
#include "settingsfile/LittleEndian.h"
#include "settingsfile/SettingsFileLayout.h"

namespace orvane {

SettingsFileValidator::SettingsFileValidator(SoftwareVersion version, ByteVector data)
    : version_(std::move(version)), data_(std::move(data)) {
    const std::size_t width = checksumWidth();
    if (data_.size() < width) {
        throw std::out_of_range(kSubscriptOutOfRange);
    }
    // The first copy of the checksum; a second one in a 4-byte field is not read.
    const std::size_t field = data_.size() - width;
    checkSubscript(field + layout::kChecksumLength - 1, data_.size());
    fileChecksum_ = decodeLittleEndian16(data_.data() + field);
}

std::uint16_t SettingsFileValidator::calculateChecksum() {
    const std::size_t trailer = checksumWidth() + layout::kUncoveredBytesBeforeChecksum;
    if (data_.size() < trailer) {
        throw std::out_of_range(kSubscriptOutOfRange);
    }
    const std::uint16_t crc = crc16Xmodem(data_.data(), data_.size() - trailer);
    calculatedChecksum_ = crc;
    return crc;
}

bool SettingsFileValidator::isValid() {
    calculateChecksum();
    auto log = mainLog();
    logInfo(*log,
            FMT_COMPILE("SettingsFileValidator::isValid checking fileChecksum {} against "
                        "calculatedChecksum {}"),
            fileChecksum_, calculatedChecksum_);
    return fileChecksum_ == calculatedChecksum_;
}

std::size_t SettingsFileValidator::checksumWidth() const {
    return static_cast<std::size_t>(version_.entry.checksumWidth);
}

}  // namespace orvane

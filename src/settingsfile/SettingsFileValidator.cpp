#include "settingsfile/SettingsFileValidator.h"

#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "log/DiagnosticLog.h"
#include "settingsfile/Checksum.h"
#include "settingsfile/LittleEndian.h"
#include "settingsfile/SettingsFileLayout.h"

namespace orvane {
namespace {

// The checksum computed last, with the bytes that it covers. Every step of a
// conversion computes the checksum of the block it writes, and the next step
// reads that block back from the file and checks it: the same bytes, whose
// checksum is then taken from here instead of a second pass over them. The
// bytes are compared whole, so a block that differs in any byte (a file that
// changed on the disk in between) is computed afresh.
class LastChecksum {
  public:
    std::uint16_t of(const std::uint8_t* bytes, std::size_t length) {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (held_ && length == length_ && std::memcmp(bytes, covered_.data(), length) == 0) {
            return checksum_;
        }
        const std::uint16_t checksum = crc16Xmodem(bytes, length);
        held_ = length <= covered_.size();
        if (held_) {
            std::memcpy(covered_.data(), bytes, length);
            length_ = length;
            checksum_ = checksum;
        }
        return checksum;
    }

  private:
    std::mutex mutex_;
    bool held_ = false;
    std::size_t length_ = 0;
    std::uint16_t checksum_ = 0;
    std::array<std::uint8_t, 4096> covered_{};  // more than any version's block
};

LastChecksum lastChecksum;

}  // namespace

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
    const std::uint16_t crc = lastChecksum.of(data_.data(), data_.size() - trailer);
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

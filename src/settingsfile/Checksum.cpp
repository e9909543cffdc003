#include "settingsfile/Checksum.h"

#include <array>

namespace orvane {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kTableSize = 256;

constexpr std::array<std::uint16_t, kTableSize> makeTable() {
    std::array<std::uint16_t, kTableSize> table{};
    for (std::size_t i = 0; i < kTableSize; ++i) {
        auto crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ kPolynomial
                                                                 : crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, kTableSize> kTable = makeTable();

}  // namespace

std::uint16_t crc16Xmodem(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto index = static_cast<std::uint8_t>((crc >> 8) ^ data[i]);
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[index]);
    }
    return crc;
}

std::uint16_t crc16XmodemTableEntry(std::uint8_t index) { return kTable[index]; }

}  // namespace orvane

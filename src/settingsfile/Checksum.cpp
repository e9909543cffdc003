#include "settingsfile/Checksum.h"

#include <array>

namespace orvane {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kTableSize = 256;
// Bytes taken per round by the sliced loop: table k holds the CRC of a byte
// followed by k zero bytes, so that eight table look-ups replace eight rounds
// of the byte-wise loop.
constexpr std::size_t kSlices = 8;

using Table = std::array<std::uint16_t, kTableSize>;
using SlicedTables = std::array<Table, kSlices>;

constexpr SlicedTables makeTables() {
    SlicedTables tables{};
    for (std::size_t i = 0; i < kTableSize; ++i) {
        auto crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ kPolynomial
                                                                 : crc << 1);
        }
        tables[0][i] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (std::size_t i = 0; i < kTableSize; ++i) {
            const std::uint16_t previous = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
        }
    }
    return tables;
}

constexpr SlicedTables kTables = makeTables();

}  // namespace

std::uint16_t crc16Xmodem(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    std::size_t i = 0;
    // The register's high byte meets the first byte of a round and its low
    // byte the second; every byte then moves through as many zero bytes as
    // follow it in the round.
    for (; i + kSlices <= length; i += kSlices) {
        const std::uint8_t* b = data + i;
        crc = static_cast<std::uint16_t>(kTables[7][static_cast<std::uint8_t>(b[0] ^ (crc >> 8))] ^
                                         kTables[6][static_cast<std::uint8_t>(b[1] ^ crc)] ^
                                         kTables[5][b[2]] ^ kTables[4][b[3]] ^ kTables[3][b[4]] ^
                                         kTables[2][b[5]] ^ kTables[1][b[6]] ^ kTables[0][b[7]]);
    }
    for (; i < length; ++i) {
        const auto index = static_cast<std::uint8_t>((crc >> 8) ^ data[i]);
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTables[0][index]);
    }
    return crc;
}

std::uint16_t crc16XmodemTableEntry(std::uint8_t index) { return kTables[0][index]; }

}  // namespace orvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "settingsfile/ByteVector.h"

// Every multi-byte value in a settings file (the checksum, the default values
// of the rules) is stored least significant byte first, whatever the machine:
// byte k holds bits 8k to 8k+7. These helpers are the only place that says so;
// bytes are read and written with shifts, never by copying host integers.
namespace orvane {

// The `byteCount` low bytes of `value`, least significant byte first.
inline ByteVector littleEndianBytes(std::uint32_t value, std::size_t byteCount) {
    ByteVector bytes(byteCount);
    for (std::size_t k = 0; k < byteCount; ++k) {
        bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    return bytes;
}

// Writes `value` to bytes[0] (low byte) and bytes[1] (high byte).
inline void encodeLittleEndian16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFFu);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// The 16-bit value stored at bytes[0] (low byte) and bytes[1] (high byte).
inline std::uint16_t decodeLittleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The IEEE-754 single-precision bit pattern of `value`.
inline std::uint32_t floatBits(float value) {
    static_assert(sizeof(float) == sizeof(std::uint32_t), "float must be 32 bits");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace orvane

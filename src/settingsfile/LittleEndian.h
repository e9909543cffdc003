#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "settingsfile/ByteVector.h"

namespace orvane {

// The `byteCount` low bytes of `value`, least significant byte first: byte k
// holds bits 8k to 8k+7, whatever the machine.
inline ByteVector littleEndianBytes(std::uint32_t value, std::size_t byteCount) {
    ByteVector bytes(byteCount);
    for (std::size_t k = 0; k < byteCount; ++k) {
        bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    return bytes;
}

// The IEEE-754 single-precision bit pattern of `value`.
inline std::uint32_t floatBits(float value) {
    static_assert(sizeof(float) == sizeof(std::uint32_t), "float must be 32 bits");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace orvane

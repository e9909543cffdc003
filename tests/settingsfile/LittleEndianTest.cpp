/*
 * Pins the byte order of the 16-bit encoder, the decoder and the byte-list helper to fixed
 * literals, since a round trip alone would still pass if encoder and decoder both swapped the two
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "settingsfile/LittleEndian.h"

namespace orvane {
namespace {

TEST(LittleEndian, StoresTheLowByteFirst) {
    std::uint8_t bytes[2] = {};
    encodeLittleEndian16(bytes, 0x1234);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(littleEndianBytes(0x11223344u, 4), (ByteVector{0x44, 0x33, 0x22, 0x11}));
    // With a count of 1 just the low byte of 0xABCD is kept.
    EXPECT_EQ(littleEndianBytes(0xABCDu, 1), (ByteVector{0xCD}));
}

TEST(LittleEndian, DecodesWhatItEncodes) {
    for (const std::uint16_t value : {0x0000, 0x0001, 0x00FF, 0x0100, 0x1234, 0x8000, 0xFFFF}) {
        std::uint8_t bytes[2] = {};
        encodeLittleEndian16(bytes, value);
        EXPECT_EQ(decodeLittleEndian16(bytes), value);
    }
    const std::uint8_t stored[] = {0x34, 0x12};
    EXPECT_EQ(decodeLittleEndian16(stored), 0x1234);
}

}  // namespace
}  // namespace orvane

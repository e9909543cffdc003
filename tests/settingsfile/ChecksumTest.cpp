#include <gtest/gtest.h>

#include <cstring>

#include "SettingsFileFixture.h"
#include "settingsfile/Checksum.h"

namespace orvane {
namespace {

TEST(Checksum, Crc16XmodemCheckValue) {
    // The catalogued check value of CRC-16/XMODEM: the CRC of the nine ASCII
    // digits "123456789".
    const char* digits = "123456789";
    EXPECT_EQ(crc16Xmodem(reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits)),
              0x31C3);
}

TEST(Checksum, EmptyInputGivesZero) { EXPECT_EQ(crc16Xmodem(nullptr, 0), 0); }

TEST(Checksum, TableStartsWithZeroAndThePolynomial) {
    EXPECT_EQ(crc16XmodemTableEntry(0), 0x0000);
    EXPECT_EQ(crc16XmodemTableEntry(1), 0x1021);
    EXPECT_EQ(crc16XmodemTableEntry(255), 0x1EF0);
}

TEST(Checksum, MatchesBitwiseComputation) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const ByteVector data = test::seededBytes(seed, 100 + seed * 37);
        EXPECT_EQ(crc16Xmodem(data.data(), data.size()),
                  test::referenceCrc16(data.data(), data.size()))
            << "seed " << seed;
    }
}

TEST(Checksum, EveryLengthAndStartGivesTheBitwiseResult) {
    // Lengths around the eight-byte rounds of the computation, from starts
    // that are not aligned, so that every split between the rounds and the
    // bytes after them is taken.
    const ByteVector data = test::seededBytes(7, 64 + 8);
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; length <= 64; ++length) {
            EXPECT_EQ(crc16Xmodem(data.data() + start, length),
                      test::referenceCrc16(data.data() + start, length))
                << "start " << start << ", length " << length;
        }
    }
}

}  // namespace
}  // namespace orvane

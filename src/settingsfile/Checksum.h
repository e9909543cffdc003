#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// CRC-16/XMODEM of `length` bytes: polynomial 0x1021, initial value 0, most
// significant bit first, no reflection, no final XOR (check value 0x31C3 over
// "123456789"). Computed eight bytes at a time through eight tables derived
// from the 256-entry table below, the rest one byte at a time through that
// table; both give the byte-wise loop's result.
std::uint16_t crc16Xmodem(const std::uint8_t* data, std::size_t length);

// Entry `index` of that table: the CRC register after eight shift steps of
// index * 256 (entry 0 is 0, entry 1 is 0x1021).
std::uint16_t crc16XmodemTableEntry(std::uint8_t index);

}  // namespace orvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How setconvert writes offsets and bytes of a settings block for a person.

namespace orvane::setconvert {

// "2508 (0x09CC)".
std::string offsetText(std::size_t offset);

// "2508-2509 (0x09CC-0x09CD)"; offsetText() for one byte.
std::string rangeText(std::size_t offset, std::size_t size);

// "0A 00": each byte in two hex digits, as the log's dumps show them; empty
// for no byte.
std::string hexText(const std::vector<std::uint8_t>& bytes);

// "0x004E".
std::string hex16(std::uint16_t value);

}  // namespace orvane::setconvert

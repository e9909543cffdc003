#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orvane {

// In-memory form of a settings data block and of a measInfo block.
using ByteVector = std::vector<std::uint8_t>;

// Message of the std::out_of_range that every checked byte access throws. It is
// the same on every platform, because the entry point logs it and host
// programs may compare it.
inline constexpr const char* kSubscriptOutOfRange = "invalid vector<T> subscript";

// Throws std::out_of_range with kSubscriptOutOfRange when index is not inside
// a vector of `size` elements.
inline void checkSubscript(std::size_t index, std::size_t size) {
    if (index >= size) {
        throw std::out_of_range(kSubscriptOutOfRange);
    }
}

// Returns data[index], checked by checkSubscript.
inline std::uint8_t& byteAt(ByteVector& data, std::size_t index) {
    checkSubscript(index, data.size());
    return data[index];
}

inline std::uint8_t byteAt(const ByteVector& data, std::size_t index) {
    checkSubscript(index, data.size());
    return data[index];
}

}  // namespace orvane

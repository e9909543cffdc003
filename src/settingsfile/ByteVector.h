#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/BlockMemory.h"

namespace orvane {

// What a block's bytes are kept in: BlockMemory, so that a block as large as
// a file is given back to the system the moment it goes.
template <typename T>
struct BlockAllocator {
    using value_type = T;

    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(allocateBlockMemory(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        freeBlockMemory(memory, count * sizeof(T));
    }

    template <typename U>
    bool operator==(const BlockAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const BlockAllocator<U>&) const noexcept {
        return false;
    }
};

// In-memory form of a settings data block and of a measInfo block.
using ByteVector = std::vector<std::uint8_t, BlockAllocator<std::uint8_t>>;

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

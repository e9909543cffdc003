#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ReadOnlyFile.h"

namespace orvane {

// Bytes a copy through the process moves at a time.
inline constexpr std::size_t kCopyChunk = 64 * 1024;

// Copies the bytes of `source` from `offset` up to `end` through one buffer,
// handing each piece to `write` (false: the write failed, the copy stops).
// Returns the offset reached: `end`, or less when the source ends before or
// a write failed.
template <typename Write>
std::uint64_t copyThroughBuffer(const ReadOnlyFile& source, std::uint64_t offset, std::uint64_t end,
                                const Write& write) {
    // Not zero-filled: only what was read is written.
    const std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    while (offset < end) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, end - offset));
        const std::size_t got = source.readAt(offset, chunk.get(), wanted);
        if (got == 0 || !write(chunk.get(), got)) {
            break;
        }
        offset += got;
    }
    return offset;
}

}  // namespace orvane

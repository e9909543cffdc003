#pragma once

#include <cstddef>

namespace orvane {

// Memory for the blocks of a settings file (its settings data, its measInfo,
// which may be as large as the file): a block of kMappedBlockBytes or more is
// mapped from the system on its own and given back to it whole when it is
// freed; a smaller one comes from the heap. A heap keeps what a large block
// freed for the next allocations of any size, and a small one placed in that
// memory between two steps of a call keeps the next step's block from
// fitting there: the call then held two blocks of the file's size.
inline constexpr std::size_t kMappedBlockBytes = 1024 * 1024;

// Throws std::bad_alloc when the memory cannot be had.
void* allocateBlockMemory(std::size_t bytes);

// `memory` and `bytes` as allocateBlockMemory() gave and took them.
void freeBlockMemory(void* memory, std::size_t bytes) noexcept;

}  // namespace orvane

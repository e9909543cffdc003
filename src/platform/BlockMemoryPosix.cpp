// Large blocks on Linux and other POSIX systems: anonymous private mappings.
#include <sys/mman.h>

#include <new>

#include "platform/BlockMemory.h"

namespace orvane {

void* allocateBlockMemory(std::size_t bytes) {
    if (bytes < kMappedBlockBytes) {
        return ::operator new(bytes);
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return memory;
}

void freeBlockMemory(void* memory, std::size_t bytes) noexcept {
    if (bytes < kMappedBlockBytes) {
        ::operator delete(memory);
        return;
    }
    (void)munmap(memory, bytes);
}

}  // namespace orvane

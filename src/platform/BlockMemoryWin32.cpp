// Large blocks on Windows: memory reserved and committed on its own.
#include <windows.h>

#include <new>

#include "platform/BlockMemory.h"

namespace orvane {

void* allocateBlockMemory(std::size_t bytes) {
    if (bytes < kMappedBlockBytes) {
        return ::operator new(bytes);
    }
    void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void freeBlockMemory(void* memory, std::size_t bytes) noexcept {
    if (bytes < kMappedBlockBytes) {
        ::operator delete(memory);
        return;
    }
    (void)VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace orvane

#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>

namespace orvane {

// Gives an object made by makeOwned() back: runs its destructor (through a
// virtual destructor, for an object owned through its base) and returns its
// memory to the resource it came from, with the size and alignment that the
// object's own type asked for.
class ResourceDelete {
  public:
    ResourceDelete() = default;  // of an empty pointer
    ResourceDelete(std::pmr::memory_resource* resource, std::size_t size, std::size_t alignment)
        : resource_(resource), size_(size), alignment_(alignment) {}

    template <typename T>
    void operator()(T* object) const {
        object->~T();
        resource_->deallocate(object, size_, alignment_);
    }

  private:
    std::pmr::memory_resource* resource_ = nullptr;
    std::size_t size_ = 0;
    std::size_t alignment_ = 0;
};

// An object owned by one pointer, in memory of a resource: a converter map's
// one block (its rules, their lists and its converters are made there with
// one allocation), or the heap.
template <typename T>
using Owned = std::unique_ptr<T, ResourceDelete>;

// Makes a T from `args` in `resource`. Throws what the resource or the
// constructor throws; nothing stays allocated then.
template <typename T, typename... Args>
Owned<T> makeOwned(std::pmr::memory_resource& resource, Args&&... args) {
    void* memory = resource.allocate(sizeof(T), alignof(T));
    try {
        T* object = new (memory) T(std::forward<Args>(args)...);
        return Owned<T>(object, ResourceDelete(&resource, sizeof(T), alignof(T)));
    } catch (...) {
        resource.deallocate(memory, sizeof(T), alignof(T));
        throw;
    }
}

// The same on the heap.
template <typename T, typename... Args>
Owned<T> makeOwned(Args&&... args) {
    return makeOwned<T>(*std::pmr::new_delete_resource(), std::forward<Args>(args)...);
}

}  // namespace orvane

#pragma once

#include <cstddef>
#include <new>

namespace platform {

// Tells the system that read-only data (resources compiled into the program) will not be read
// again soon, so that its pages need not stay resident; reading them again brings them back.
// Only the whole pages inside the range are given up.
void ReleaseReadOnlyPages(const void* data, std::size_t size);

// Memory for large buffers that are written whole at once (pixels): a large one comes with all
// its pages already in place, which the system does in one pass instead of stopping the
// program at every page it touches first. Small ones come from the ordinary heap. Null when
// there is no memory.
void* AllocateFilled(std::size_t size);
// Gives back what AllocateFilled gave, with the same size.
void FreeFilled(void* data, std::size_t size) noexcept;

// AllocateFilled for standard containers.
template <typename T> struct FilledAllocator {
    using value_type = T;
    FilledAllocator() = default;
    template <typename U> FilledAllocator(const FilledAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* data = AllocateFilled(count * sizeof(T));
        if (!data)
            throw std::bad_alloc();
        return static_cast<T*>(data);
    }
    void deallocate(T* data, std::size_t count) noexcept { FreeFilled(data, count * sizeof(T)); }
    template <typename U> bool operator==(const FilledAllocator<U>&) const noexcept { return true; }
};

} // namespace platform

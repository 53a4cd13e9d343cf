#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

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

// An array of plain values in AllocateFilled memory, filled or copied whole in one pass.
template <typename T> class FilledArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    FilledArray() = default;
    FilledArray(FilledArray&& other) noexcept
        : Data(std::exchange(other.Data, nullptr)), Count(std::exchange(other.Count, 0)) {}
    FilledArray& operator=(FilledArray&& other) noexcept {
        if (this != &other) {
            Release();
            Data = std::exchange(other.Data, nullptr);
            Count = std::exchange(other.Count, 0);
        }
        return *this;
    }
    FilledArray(const FilledArray&) = delete;
    FilledArray& operator=(const FilledArray&) = delete;
    ~FilledArray() { Release(); }

    // count copies of value, or of the values at from; false, and empty, without the memory.
    bool Assign(std::size_t count, const T& value) {
        if (!Allocate(count))
            return false;
        std::fill_n(Data, count, value);
        return true;
    }
    bool Assign(const T* from, std::size_t count) {
        if (!Allocate(count))
            return false;
        if (count)
            std::memcpy(Data, from, count * sizeof(T));
        return true;
    }

    T* data() { return Data; }
    const T* data() const { return Data; }
    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }

private:
    bool Allocate(std::size_t count) {
        Release();
        if (count == 0)
            return true;
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            return false;
        Data = static_cast<T*>(AllocateFilled(count * sizeof(T)));
        Count = Data ? count : 0;
        return Data != nullptr;
    }
    void Release() {
        FreeFilled(Data, Count * sizeof(T));
        Data = nullptr;
        Count = 0;
    }

    T* Data = nullptr;
    std::size_t Count = 0;
};

} // namespace platform

#include "platform/Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

void ReleaseReadOnlyPages(const void* data, std::size_t size) {
#ifdef MADV_PAGEOUT
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    // Paging out never changes what the memory holds, whatever kind of mapping it is; a kernel
    // that does not know the advice simply refuses it.
    if (data && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_PAGEOUT);
#else
    (void)data;
    (void)size;
#endif
}

namespace {

// Below this the heap serves, as it maps nothing new for each request anyway.
constexpr std::size_t FilledMappingMinimum = 256 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true; // the sanitizers watch only their own heap's bounds
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

bool MappedSize(std::size_t size) {
    return !Sanitized && size >= FilledMappingMinimum;
}

} // namespace

void* AllocateFilled(std::size_t size) {
    if (!MappedSize(size))
        return std::malloc(size ? size : 1);
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
#ifdef MADV_POPULATE_WRITE
    // A kernel without it leaves the pages to come one by one, as for any other memory.
    madvise(data, size, MADV_POPULATE_WRITE);
#endif
    return data;
}

void FreeFilled(void* data, std::size_t size) noexcept {
    if (!data)
        return;
    if (!MappedSize(size))
        std::free(data);
    else
        munmap(data, size);
}

} // namespace platform

#include "platform/Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

} // namespace platform

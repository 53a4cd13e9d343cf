#pragma once

#include <cstddef>

namespace platform {

// Tells the system that read-only data (resources compiled into the program) will not be read
// again soon, so that its pages need not stay resident; reading them again brings them back.
// Only the whole pages inside the range are given up.
void ReleaseReadOnlyPages(const void* data, std::size_t size);

} // namespace platform

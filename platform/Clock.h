#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick it replaces.
// Compare times only by unsigned difference. The headless backend answers from a virtual clock
// that tests advance.
uint32_t NowMs();

// Sleeps the calling thread. On the virtual clock the sleep advances the clock by the amount
// instead, so that code which waits for time to pass still ends.
void SleepMs(uint32_t milliseconds);

} // namespace platform

/*
 * Hands out control timer ids from one shared atomic counter, starting at 8192 and wrapping after
 * 65535.
 */
#include "framework/controls/CCControlTimer.h"

#include <atomic>

namespace {

constexpr uint32_t FirstControlTimerId = 8192;

} // namespace

uint16_t AllocateControlTimerId() {
    static std::atomic<uint32_t> next{0};
    constexpr uint32_t span = 0x10000 - FirstControlTimerId;
    return static_cast<uint16_t>(FirstControlTimerId + next.fetch_add(1) % span);
}

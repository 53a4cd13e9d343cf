#include "device/DeviceClock.h"

#include <atomic>

#include "platform/Clock.h"

namespace {
// The platform's clock: the system's on the desktop, the virtual one on the headless backend.
class SystemClock final : public DeviceClock {
public:
    std::uint32_t NowMs() override { return platform::NowMs(); }
    void SleepMs(std::uint32_t ms) override { platform::SleepMs(ms); }
};

SystemClock TheSystemClock;
std::atomic<DeviceClock*> Current{nullptr};
} // namespace

DeviceClock& GetDeviceClock() {
    DeviceClock* clock = Current.load();
    return clock ? *clock : TheSystemClock;
}

void SetDeviceClock(DeviceClock* clock) {
    Current.store(clock);
}

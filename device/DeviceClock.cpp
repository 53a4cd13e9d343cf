#include "device/DeviceClock.h"

#include <atomic>

#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace {
// The platform's clock: the system's on the desktop, the virtual one on the headless backend.
// A sleep between two looks at the pedal ends on a termination request: the program is ending,
// and the look that follows waits for the pedal only for the grace.
class SystemClock final : public DeviceClock {
public:
    std::uint32_t NowMs() override { return platform::NowMs(); }
    void SleepMs(std::uint32_t ms) override { platform::SleepUnlessTerminated(ms); }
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

#include "device/DeviceClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
class SystemClock final : public DeviceClock {
public:
    std::uint32_t NowMs() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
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

// The clock: the backend's (the headless one is virtual) while one runs, the steady clock
// otherwise.

#include "platform/Clock.h"
#include "platform/LoopInternal.h"

#include <chrono>
#include <memory>
#include <thread>

namespace platform {

using namespace loopinternal;

namespace {
uint32_t SteadyNow() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

uint32_t NowMs() {
    std::shared_ptr<Core> core = Hold();
    return core ? core->Native->Now() : SteadyNow();
}

void SleepMs(uint32_t milliseconds) {
    std::shared_ptr<Core> core = Hold();
    if (core)
        core->Native->Sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform

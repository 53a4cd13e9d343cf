#pragma once

#include <cstdint>

// The millisecond clock and sleep that the waits for the pedal use. Tests put a clock of their
// own in its place so that the waits cost no real time.
class DeviceClock {
public:
    virtual ~DeviceClock() = default;
    // Wraps around after 2^32 ms; differences are taken modulo 2^32.
    virtual std::uint32_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

DeviceClock& GetDeviceClock();
// Null puts the system clock back.
void SetDeviceClock(DeviceClock* clock);

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/DeviceClock.h"
#include "simulator/VirtualPedal.h"

namespace devicetest {

// A clock that moves only when the code under test sleeps.
class FakeClock final : public DeviceClock {
public:
    FakeClock() { SetDeviceClock(this); }
    ~FakeClock() override { SetDeviceClock(nullptr); }
    std::uint32_t NowMs() override { return Now; }
    void SleepMs(std::uint32_t ms) override {
        Now += ms;
        ++Sleeps;
    }
    std::uint32_t Now = 0xFFFFFF00u; // close to the wrap, which every wait must survive
    int Sleeps = 0;
};

// The output reports the pedal received, without their report id.
inline std::vector<std::vector<std::uint8_t>> HostReports(const simulator::VirtualPedal& pedal) {
    std::vector<std::vector<std::uint8_t>> reports;
    for (const simulator::LoggedReport& entry : pedal.Log())
        if (entry.FromHost)
            reports.emplace_back(entry.Bytes.begin() + 1, entry.Bytes.end());
    return reports;
}

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.resize(16, 0);
    return bytes;
}

// The command packet the Parts fix: magic, direction, category, command, 0, address, 0 x 4.
inline std::vector<std::uint8_t> Command(int direction, int category, int command, int a = 0,
                                         int b = 0, int c = 0, int d = 0) {
    return Bytes({0x4F, 0x0E, 0xB0, 0x3E, direction, category, command, 0, a, b, c, d});
}

} // namespace devicetest

#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "simulator/InProcessPedal.h"
#include "tests/device/TestSupport.h"

namespace devicetest {

// Puts the listed byte values at the start of a zeroed field of a command.
template <std::size_t N> void FillBytes(std::uint8_t (&out)[N], std::initializer_list<int> values) {
    std::size_t i = 0;
    for (int v : values)
        out[i++] = static_cast<std::uint8_t>(v);
}

// An in-process pedal, found and opened the way the editor does it.
class PedalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plugged = std::make_unique<simulator::InProcessPedal>(Config());
        ASSERT_EQ(
            Device.Open(PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
            HidOpen::Opened);
        Pedal().ClearLog();
    }
    void TearDown() override {
        EXPECT_TRUE(Pedal().ProtocolErrors().empty()) << Pedal().ProtocolErrors().front();
        Device.Close();
        HidDeviceRegistry.clear();
        Plugged.reset();
    }
    virtual simulator::PedalConfig Config() { return {}; }

    simulator::VirtualPedal& Pedal() { return Plugged->Pedal(); }

    // Sends a write command with its data packet the way the editor does, retries included.
    bool Write(std::uint8_t category, std::uint8_t command, std::initializer_list<int> address,
               std::initializer_list<int> data = {}) {
        std::uint8_t a[4] = {}, d[16] = {};
        FillBytes(a, address);
        FillBytes(d, data);
        return SendDeviceCommandWithRetry(Device, category, command, a, wire::DirectionWrite, d);
    }

    std::unique_ptr<simulator::InProcessPedal> Plugged;
    CHidDevice Device;
};

} // namespace devicetest

#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "device/CHidDevice.h"
#include "simulator/InProcessPedal.h"
#include "tests/device/TestSupport.h"

namespace devicetest {

// An in-process pedal, found and opened the way the editor does it.
class PedalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plugged = std::make_unique<simulator::InProcessPedal>(Config());
        ASSERT_EQ(
            Device.Open(PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
            1);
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

    std::unique_ptr<simulator::InProcessPedal> Plugged;
    CHidDevice Device;
};

} // namespace devicetest

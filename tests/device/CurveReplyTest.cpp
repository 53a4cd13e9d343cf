/*
 * Reads two parameters from a simulated pedal that misreports its ranges, checking that only the
 * one whose range gets shifted is refused.
 */
#include <gtest/gtest.h>

#include "device/BriskoProcess.h"
#include "model/ParameterIndex.h"
#include "platform/Hid.h"
#include "simulator/InProcessPedal.h"

TEST(CurveReply, ARangeThatCannotTakeTheCurveShiftIsRefusedNotWrapped) {
    {
        // Every parameter reply tells a range up to the top of 16 bits.
        simulator::InProcessPedal plugged;
        plugged.Pedal().MisreportRanges(0, 32767);
        BriskoProcess process;
        process.Attach();
        ASSERT_EQ(process.Link().Open(
                      PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
                  HidOpen::Opened);
        process.FollowPedal().SetConnected(true);
        ParameterReadResponse reply;
        // 32767 is the int16_t maximum, so adding even 1 would wrap negative; the read must fail
        // instead.
        EXPECT_FALSE(process.ReadDeviceParameter(Param::VolumeCurve, reply));
        EXPECT_TRUE(process.ReadDeviceParameter(Param::GateAmount, reply))
            << "the same range is fine for a parameter without the shift";
        EXPECT_EQ(reply.Maximum, 32767);
        process.Link().Close();
    }
    // The registry is global and outlives this block, so entries left here would reach later
    // tests.
    HidDeviceRegistry.clear();
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "device/BriskoProcess.h"
#include "model/ParameterIndex.h"
#include "platform/Hid.h"

namespace {

// A pedal that answers every read with the same parameter reply.
class FixedReplyPedal : public platform::HidEndpoint {
public:
    explicit FixedReplyPedal(std::int16_t value, std::int16_t minimum, std::int16_t maximum) {
        const std::int16_t fields[] = {value, minimum, maximum};
        std::memcpy(Reply + 1, fields, sizeof fields);
    }
    platform::HidIo WriteOutputReport(platform::ConstHidReport,
                                      std::chrono::milliseconds) override {
        return platform::HidIo::Ok;
    }
    bool GetInputReport(platform::HidReport report) override {
        std::memcpy(report.data(), Reply, report.size());
        return true;
    }

private:
    std::uint8_t Reply[platform::HidReportSize] = {};
};

} // namespace

TEST(CurveReply, ARangeThatCannotTakeTheCurveShiftIsRefusedNotWrapped) {
    const std::string path =
        "fake#" + PedalIdText(platform::PedalVendorId(), platform::PedalProductId()) + "#curve";
    platform::AttachHidEndpoint(path, platform::PedalVendorId(), platform::PedalProductId(),
                                std::make_shared<FixedReplyPedal>(32760, 0, 32767));
    {
        BriskoProcess process;
        process.Attach();
        ASSERT_EQ(process.Link().Open(
                      PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
                  HidOpen::Opened);
        process.StageConnected();
        ParameterReadResponse reply;
        EXPECT_FALSE(process.ReadDeviceParameter(Param::VolumeCurve, reply));
        EXPECT_TRUE(process.ReadDeviceParameter(Param::GateAmount, reply))
            << "the same reply is fine for a parameter without the shift";
        EXPECT_EQ(reply.Maximum, 32767);
        process.Link().Close();
    }
    HidDeviceRegistry.clear();
    platform::DetachHidEndpoint(path);
}

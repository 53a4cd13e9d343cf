#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/WireConstants.h"
#include "device/BriskoProcess.h"
#include "platform/Hid.h"
#include "simulator/InProcessPedal.h"
#include "tests/device/OpsFixture.h"

namespace filestest {

// The in-process pedal's transport with a look at every report before the pedal takes or gives
// it, so that a test sets off one of the pedal's faults at the very report it is meant for.
class HookedEndpoint final : public platform::HidEndpoint {
public:
    explicit HookedEndpoint(simulator::VirtualPedal& pedal) : Pedal(pedal) {}

    // The 16 bytes of each output report, before the pedal plans it.
    std::function<void(const std::uint8_t* packet)> BeforeOutput;
    // Before each input report is planned, and after each that the pedal gave.
    std::function<void()> BeforeInput;
    std::function<void()> AfterInput;

    platform::HidIo WriteOutputReport(platform::ConstHidReport report,
                                      std::chrono::milliseconds) override {
        if (BeforeOutput)
            BeforeOutput(report.data() + 1);
        const simulator::ReportPlan plan = Pedal.PlanOutputReport();
        if (!plan.Present || plan.Fail)
            return platform::HidIo::Failed;
        Pedal.TakeOutputReport(report.data());
        return platform::HidIo::Ok;
    }
    bool GetInputReport(platform::HidReport report) override {
        if (BeforeInput)
            BeforeInput();
        const simulator::ReportPlan plan = Pedal.PlanInputReport();
        const bool given = plan.Present && !plan.Fail && Pedal.GiveInputReport(report.data());
        if (given && AfterInput)
            AfterInput();
        return given;
    }

private:
    simulator::VirtualPedal& Pedal;
};

// Whether an output report is the command packet of this write (category, command, and the
// first address byte when one is given).
inline bool IsWriteCommand(const std::uint8_t* packet, std::uint8_t category, std::uint8_t command,
                           int a = -1) {
    return devicetest::IsCommandPacket(packet) &&
           packet[wire::DirectionOffset] == wire::DirectionWrite &&
           packet[wire::CategoryOffset] == category && packet[wire::CommandOffset] == command &&
           (a < 0 || packet[wire::AddressOffset] == a);
}

// The in-process pedal behind the endpoint in place of its own transport, opened again as a
// new connection.
inline void Rewire(BriskoProcess& process, simulator::InProcessPedal& plugged,
                   std::shared_ptr<platform::HidEndpoint> endpoint) {
    process.Link().Close();
    platform::DetachHidEndpoint(plugged.Path());
    platform::AttachHidEndpoint(plugged.Path(), platform::PedalVendorId(),
                                platform::PedalProductId(), std::move(endpoint));
    process.OnDeviceConnected(process.ScanForDevices());
}

} // namespace filestest

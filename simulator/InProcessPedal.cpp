#include "simulator/InProcessPedal.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Hid.h"

namespace simulator {
namespace {

// The time a report takes on the wire, before the pedal sees it: false when that is longer
// than the host's bound, which then gives the report up at the bound. A sleep overshoots by
// tens of microseconds, more on a busy machine: the last stretch is waited out by the clock.
bool Wait(const ReportPlan& plan, std::chrono::milliseconds bound) {
    if (plan.LatencyUs == 0)
        return true;
    const bool inTime = std::chrono::microseconds(plan.LatencyUs) <= bound;
    if (plan.LatencyOnPlatformClock || !inTime) {
        const auto held = inTime ? (plan.LatencyUs + 999) / 1000
                                 : static_cast<std::uint32_t>(bound.count());
        if (plan.LatencyOnPlatformClock)
            platform::SleepMs(held);
        else
            platform::SleepForDevice(std::chrono::milliseconds(held));
        return inTime;
    }
    using Clock = std::chrono::steady_clock;
    constexpr auto Spin = std::chrono::microseconds(300);
    const auto latency = std::chrono::microseconds(plan.LatencyUs);
    const auto until = Clock::now() + latency;
    if (latency > Spin)
        std::this_thread::sleep_for(latency - Spin);
    while (Clock::now() < until)
        std::this_thread::yield();
    return true;
}

// A fault's hold of a report, on the platform's clock when the pedal's latency is held there:
// false when a termination request cut it short.
bool HoldReport(const ReportPlan& plan, std::chrono::milliseconds time) {
    if (!plan.LatencyOnPlatformClock)
        return platform::SleepForDevice(time);
    platform::SleepUnlessTerminated(static_cast<std::uint32_t>(time.count()));
    return !platform::TerminationRequested();
}

class Endpoint final : public platform::HidEndpoint {
public:
    explicit Endpoint(std::shared_ptr<VirtualPedal> pedal) : Pedal(std::move(pedal)) {}

    platform::HidIo WriteOutputReport(platform::ConstHidReport report,
                                      std::chrono::milliseconds timeout) override {
        const ReportPlan plan = Pedal->PlanOutputReport();
        if (!Wait(plan, timeout))
            return platform::HidIo::TimedOut;
        if (!plan.Present || plan.Fail)
            return platform::HidIo::Failed;
        if (plan.Frozen == Freeze::Replies)
            return platform::HidIo::Ok;
        if (plan.Frozen == Freeze::Writes || plan.Frozen == Freeze::Whole) {
            // The platform's sleep: on the virtual clock a hung pedal costs no real time.
            platform::SleepMs(static_cast<std::uint32_t>(timeout.count()));
            return platform::HidIo::TimedOut;
        }
        if (plan.Late) {
            // Held past the bound: the host gives up and the report never arrives. The host's
            // wait is this thread's, so it ends as the host's would on a termination request.
            HoldReport(plan, timeout);
            return platform::HidIo::TimedOut;
        }
        Pedal->TakeOutputReport(report.data());
        return platform::HidIo::Ok;
    }

    bool GetInputReport(platform::HidReport report) override {
        return GetInputReportWithin(report, platform::HidInputReportTimeout);
    }

    bool GetInputReportWithin(platform::HidReport report,
                              std::chrono::milliseconds timeout) override {
        const ReportPlan plan = Pedal->PlanInputReport();
        if (!Wait(plan, timeout))
            return false;
        if (!plan.Present || plan.Fail)
            return false;
        if (plan.Frozen != Freeze::None) {
            platform::SleepMs(static_cast<std::uint32_t>(timeout.count()));
            return false;
        }
        if (plan.Late) {
            const auto delay = std::chrono::milliseconds(plan.DelayMs);
            // A reply later than the bound is given up, as is one whose wait a termination
            // request cut short.
            const bool inTime = delay < timeout && HoldReport(plan, delay);
            if (!inTime) {
                if (delay >= timeout)
                    HoldReport(plan, timeout);
                std::uint8_t dropped[17];
                Pedal->GiveInputReport(dropped);
                return false;
            }
        }
        return Pedal->GiveInputReport(report.data());
    }

    bool GreetsOpen() override { return Pedal->GreetsOpen(); }

private:
    std::shared_ptr<VirtualPedal> Pedal;
};

} // namespace

InProcessPedal::InProcessPedal(PedalConfig config, std::string path, std::uint16_t vendorId,
                               std::uint16_t productId)
    : State(std::make_shared<VirtualPedal>(config)), DevicePath(std::move(path)),
      VendorId(vendorId ? vendorId : platform::PedalVendorId()),
      ProductId(productId ? productId : platform::PedalProductId()) {
    if (DevicePath.empty()) {
        char ids[48];
        std::snprintf(ids, sizeof ids, "inproc#vid_%04x&pid_%04x#", VendorId, ProductId);
        DevicePath = ids + config.Name;
    }
    State->SetUnplugHandler([path = DevicePath] { platform::DetachHidEndpoint(path); });
    Plug();
}

InProcessPedal::~InProcessPedal() {
    State->SetUnplugHandler(nullptr);
    platform::DetachHidEndpoint(DevicePath);
}

void InProcessPedal::Plug() {
    State->Control("plug");
    platform::AttachHidEndpoint(DevicePath, VendorId, ProductId, std::make_shared<Endpoint>(State));
}

void InProcessPedal::Unplug() {
    State->Control("unplug");
}

} // namespace simulator

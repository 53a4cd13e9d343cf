// The device record over hidraw (hidapi's hidraw backend) on the emulated kernel device of
// HidrawBed.h, in this process: what a hung, removed or unreadable pedal does to the interface
// the record holds. Runs under the sanitizers too: their runtime comes first in the preload list.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/WireConstants.h"
#include "device/CHidDevice.h"
#include "platform/Hid.h"
#include "tests/device/TestSupport.h"
#include "tests/hidraw/HidrawBed.h"
#include "tests/hidraw/UnderPreload.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitUntil.h"

// umockdev's testbed hands its state to its worker thread through GLib, neither of which the
// thread sanitizer sees built: what it reports inside them is theirs.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libumockdev.so\nrace:libglib-2.0.so\n";
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Before any test: the test program runs under umockdev's preload.
const bool UnderPreload = hidraw_bed::RunUnderPreload();

// A status read: the command, then its reply.
std::array<std::uint8_t, 16> StatusCommand() {
    std::array<std::uint8_t, 16> command{};
    for (int i = 0; i < 4; ++i)
        command[static_cast<size_t>(i)] = static_cast<std::uint8_t>(wire::CommandMagic >> (8 * i));
    command[wire::DirectionOffset] = wire::DirectionRead;
    command[wire::CategoryOffset] = wire::CategoryDevice;
    command[wire::CommandOffset] = wire::DeviceCommand::GetStatus;
    return command;
}

class HidrawLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UnderPreload);
        Bed = std::make_unique<hidraw_bed::HidrawBed>();
        Pedal = Bed->Plug();
        ASSERT_EQ(Open(), HidOpen::Opened);
        ASSERT_EQ(Device.Path.rfind("hidraw#", 0), 0u) << Device.Path;
    }
    void TearDown() override {
        Device.Close();
        HidDeviceRegistry.clear();
    }
    HidOpen Open() {
        return Device.Open(PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str());
    }
    bool StatusRead(std::chrono::milliseconds bound = 2000ms) {
        const auto command = StatusCommand();
        std::array<std::uint8_t, platform::HidReportSize> report{};
        std::memcpy(report.data() + 1, command.data(), command.size());
        if (platform::WriteHidOutputReport(Device.Handle, report, bound) != platform::HidIo::Ok)
            return false;
        report.fill(0);
        return platform::GetHidInputReport(Device.Handle, report, bound);
    }

    std::unique_ptr<hidraw_bed::HidrawBed> Bed;
    int Pedal = 0;
    CHidDevice Device;
};

// Hung with its node still there, the pedal's interface is the same one: every call ends within
// its own bound, not the kernel's 5 s, and a search keeps the interface rather than opening the
// node again beside the call still blocked in the kernel. Once the kernel has ended that call,
// the thawed pedal answers on the same interface.
TEST_F(HidrawLink, AHungPedalKeepsItsInterfaceAndEveryCallEndsWithinItsBound) {
    ASSERT_TRUE(StatusRead());
    Bed->Pedal(Pedal).FreezeAfterReports(simulator::Freeze::Replies);
    auto began = Clock::now();
    // Well short of the kernel's 5 s, with room for a loaded machine.
    EXPECT_FALSE(StatusRead(300ms));
    EXPECT_LT(Clock::now() - began, 2s);
    EXPECT_FALSE(Device.IsGone()) << "a hung pedal taken for one unplugged";
    began = Clock::now();
    EXPECT_FALSE(StatusRead(100ms));
    EXPECT_LT(Clock::now() - began, 2s);
    const platform::HidHandle held = Device.Handle;
    EXPECT_EQ(Open(), HidOpen::Kept);
    EXPECT_EQ(Device.Handle, held);
    EXPECT_EQ(Bed->Opens(Pedal), 1) << "the node opened again beside the blocked call";

    Bed->Pedal(Pedal).Thaw();
    EXPECT_TRUE([&] {
        for (auto end = Clock::now() + 7s; Clock::now() < end;)
            if (StatusRead(200ms))
                return true;
        return false;
    }()) << "the thawed pedal does not answer on its interface";
    EXPECT_EQ(Device.Handle, held);
}

// Unplugged, every call fails with ENODEV, also one blocked in the kernel at the time: the
// interface is gone at once, and plugged in again under the same node the pedal is opened anew.
TEST_F(HidrawLink, AnUnpluggedPedalsInterfaceIsGoneAndAReplugOpensItAnew) {
    Bed->Pedal(Pedal).FreezeAfterReports(simulator::Freeze::Replies);
    std::thread unplug([&] {
        std::this_thread::sleep_for(200ms);
        Bed->Unplug(Pedal);
    });
    const auto began = Clock::now();
    EXPECT_FALSE(StatusRead(3000ms));
    EXPECT_LT(Clock::now() - began, 2500ms) << "the call blocked in the kernel did not end";
    unplug.join();
    EXPECT_TRUE(Device.IsGone());

    Bed->Pedal(Pedal).Thaw();
    Bed->Replug(Pedal);
    // The poll looks again until it opens: on a busy machine the gone interface's call may
    // still be on its way out, and the new node not yet listed.
    EXPECT_TRUE(test_support::WaitUntil([&] { return Open() == HidOpen::Opened; }, 3000ms));
    EXPECT_TRUE(StatusRead());
}

// Unplugged, the kernel answers every call with ENODEV at once, while the node and its listing
// may stay a moment longer: the interface is gone from that first answer. A report that meets it
// after a long time without an answer counts no silence: the pedal is told as unplugged, not as
// one that stopped answering.
TEST_F(HidrawLink, AnUnplugWhoseNodeStaysIsGoneAtTheFirstAnswerAndCountsNoSilence) {
    devicetest::FakeClock clock;
    std::uint8_t reply[16] = {};
    // Nothing asked: the pedal has no reply to give, and the report fails.
    EXPECT_FALSE(Device.ReadInputReport(reply));
    clock.Now += CHidDevice::SilenceLimitMs + 1000;
    Bed->Disconnect(Pedal);
    EXPECT_FALSE(Device.ReadInputReport(reply));
    EXPECT_TRUE(Device.IsGone()) << "an ENODEV not taken as gone";
    EXPECT_EQ(Device.Silences(), 0u) << "the unplug counted as the pedal not answering";
    EXPECT_TRUE(Device.IsAnswering());
    Bed->Unplug(Pedal);
}

// A search made as the unplug begins (the remove uevent, or the polls meeting ENODEV) may still
// find the node listed: it answers ENODEV, and is no pedal, least of all one that did not answer
// its open and is told so. Plugged in again, the pedal is opened.
TEST_F(HidrawLink, ASearchThatFindsTheUnpluggedNodeStillListedFindsNoPedal) {
    Bed->Disconnect(Pedal);
    EXPECT_FALSE(StatusRead());
    EXPECT_EQ(Open(), HidOpen::NotOpened);
    EXPECT_TRUE(HidUnopenedPaths.empty()) << "taken for a pedal that did not answer its open";
    Bed->Unplug(Pedal);
    Bed->Replug(Pedal);
    EXPECT_EQ(Open(), HidOpen::Opened);
    EXPECT_TRUE(StatusRead());
}

// Gone and back under the same node name between two calls, none of which met the unplug: the
// interface held is not the new one, which is opened anew and answers.
TEST_F(HidrawLink, APedalGoneAndBackBetweenTwoCallsIsOpenedAnew) {
    ASSERT_TRUE(StatusRead());
    const std::string node = Bed->Node(Pedal);
    Bed->Unplug(Pedal);
    Bed->Replug(Pedal);
    ASSERT_EQ(Bed->Node(Pedal), node);
    const platform::HidHandle old = Device.Handle;
    EXPECT_FALSE(Device.Handle->IsConnected());
    EXPECT_EQ(Open(), HidOpen::Opened);
    EXPECT_NE(Device.Handle, old);
    EXPECT_TRUE(StatusRead());
    EXPECT_EQ(Bed->Opens(Pedal), 2);
}

// One input report refused with EINVAL, as Linux before 5.11 refuses every one (it has no such
// request on hidraw) and a later kernel one that failed. The kernel's release tells the two apart;
// where it is no version, only an interface that answered none since its open is taken for one
// on an old kernel. Such an interface is gone and listed as one this system cannot read, until a
// pedal is plugged in again; any other refusal is a report that failed, on an interface that
// still answers.
struct RefusedReport {
    const char* Release;
    bool AnsweredBefore; // a report came through on the interface before the refusal
    bool OldKernel;
};
const RefusedReport RefusedReports[] = {
    {"6.1.0-18-amd64", false, false},
    {"5.11.0", false, false},
    {"5.10.0-28-amd64", false, true},
    {"4.18.0-513.el8.x86_64", true, false}, // the request added to an older kernel
    {"custom", false, true},
    {"custom", true, false},
};

TEST_F(HidrawLink, ARefusedInputReportIsAnOldKernelOnlyByItsReleaseOrAFreshOpen) {
    for (const RefusedReport& row : RefusedReports) {
        SCOPED_TRACE(std::string(row.Release) + (row.AnsweredBefore ? ", answered before" : ""));
        // Each row on a bed of its own.
        TearDown();
        Bed.reset();
        SetUp();
        Bed->SetKernelRelease(row.Release);
        if (row.AnsweredBefore) {
            ASSERT_TRUE(StatusRead());
        }
        Bed->SetInputReportMissing(true);
        EXPECT_FALSE(StatusRead());
        EXPECT_EQ(Device.IsGone(), row.OldKernel);
        Bed->SetInputReportMissing(false);
        if (row.OldKernel) {
            EXPECT_EQ(Open(), HidOpen::NotOpened);
            EXPECT_EQ(HidUnsupportedPaths.size(), 1u);
        } else {
            EXPECT_TRUE(StatusRead()) << "the interface no longer read";
            EXPECT_EQ(Open(), HidOpen::Kept);
        }
        // A pedal plugged in later is opened and read.
        Bed->Unplug(Pedal);
        Bed->Replug(Pedal);
        EXPECT_EQ(Open(), HidOpen::Opened);
        EXPECT_TRUE(StatusRead());
    }
}

} // namespace

// The link to the pedal on its own: the status bits a read outside the poll keeps for the poll,
// and the one answer to why something asked of the pedal failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "device/PedalLink.h"
#include "device/PedalState.h"
#include "platform/Backend.h"
#include "tests/device/PedalFixture.h"

namespace {

class PedalLinkTest : public devicetest::PedalTest {
protected:
    void SetUp() override {
        PedalTest::SetUp();
        Link.Take(Device);
    }
    void TearDown() override {
        Link.Close();
        PedalTest::TearDown();
    }

    // The status byte 0 the next poll acts on.
    std::uint8_t PollBits() {
        DeviceStatusReport status;
        EXPECT_EQ(Link.ReadPollStatus(status), PedalLink::PollStatus::Read);
        return status.Bytes[0];
    }

    // A pedal the searches found, which the link reads for whether it may send.
    PedalState Found = [] {
        PedalState found;
        found.SetConnected(true);
        return found;
    }();
    PedalLink Link{Found};
};

constexpr std::uint8_t Events =
    wire::StatusDone | wire::StatusFailed | wire::StatusPresetListChanged;

// What the pedal tells once reaches the next poll when a read outside the poll saw it, or may
// have (its reply lost on the way), and only once; a done or failure that a command's own wait
// saw is that command's. The changed-parameter bit is left out: the pedal repeats it until its
// bitmap is read.
TEST_F(PedalLinkTest, APollActsOnceOnWhatAReadBeforeItSawOrMayHaveSeen) {
    platform::ScopedBackend backend{platform::BackendKind::Headless};
    struct Case {
        const char* Name;
        std::function<void(simulator::VirtualPedal&, PedalLink&)> Before;
        std::uint8_t Polled;
    };
    // A store on the pedal, then a selection in the editor and its wait, which keeps kept.
    const auto storeThenWait = [](std::uint8_t kept) {
        return [kept](simulator::VirtualPedal& pedal, PedalLink& link) {
            ASSERT_TRUE(pedal.StorePresetOnPedal(3, "ABC", "Kept"));
            ASSERT_TRUE(link.WriteCommand(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset,
                                          {}, nullptr));
            EXPECT_TRUE(link.WaitDone(kept, nullptr));
        };
    };
    const Case cases[] = {
        {"a status read that sees a store and a selection on the pedal",
         [](simulator::VirtualPedal& pedal, PedalLink& link) {
             ASSERT_TRUE(pedal.StorePresetOnPedal(3, "ABC", "Kept"));
             ASSERT_TRUE(pedal.SelectPresetOnPedal(5));
             DeviceStatusReport status;
             ASSERT_TRUE(link.ReadStatus(status));
             ASSERT_TRUE(status.Done() && status.PresetListChanged());
         },
         wire::StatusPresetListChanged},
        {"a completion wait that keeps the preset lists' change",
         storeThenWait(StatusAnnouncements), wire::StatusPresetListChanged},
        {"a completion wait that keeps none", storeThenWait(0), 0},
        {"a status reply of a completion wait lost on the way",
         [](simulator::VirtualPedal& pedal, PedalLink& link) {
             ASSERT_TRUE(link.WriteCommand(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset,
                                           {}, nullptr));
             // The lost reply carried the done: the wait ends without one.
             pedal.LoseReplies(1);
             EXPECT_FALSE(link.WaitDone(StatusAnnouncements, nullptr));
         },
         wire::StatusPresetListChanged},
        {"the poll's own status reply lost on the way",
         [](simulator::VirtualPedal& pedal, PedalLink&) { pedal.LoseReplies(1); },
         wire::StatusDone | wire::StatusPresetListChanged},
        {"a read of every value asked for",
         [](simulator::VirtualPedal&, PedalLink& link) { link.AskReadAll(); }, wire::StatusDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Before(Pedal(), Link);
        EXPECT_EQ(PollBits() & Events, c.Polled);
        EXPECT_EQ(PollBits() & Events, 0) << "acted on twice";
    }
}

// The one answer the operations' messages are made of.
TEST_F(PedalLinkTest, SaysWhyWhatWasAskedFailed) {
    platform::ScopedBackend backend{platform::BackendKind::Headless};
    std::uint8_t reply[wire::PacketSize] = {};
    // A pedal that answers, but whose replies to a read come garbled.
    Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount, 3,
                           false);
    EXPECT_FALSE(Link.ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount,
                                  {}, reply));
    EXPECT_EQ(Link.Fault(), PedalFault::NotTaken);

    Pedal().FreezeAfterReports(simulator::Freeze::Replies);
    EXPECT_FALSE(Link.ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount,
                                  {}, reply));
    EXPECT_EQ(Link.Fault(), PedalFault::NotAnswering);
    EXPECT_TRUE(Link.Silent());
    Pedal().Thaw();

    Plugged->Unplug();
    EXPECT_FALSE(Link.ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount,
                                  {}, reply));
    EXPECT_EQ(Link.Fault(), PedalFault::Unplugged);

    Found.SetConnected(false);
    EXPECT_EQ(Link.Fault(), PedalFault::NoPedal);
}

} // namespace

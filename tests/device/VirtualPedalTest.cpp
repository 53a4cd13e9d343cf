/*
 * Drives a simulated pedal in two ways and checks that both show the same device. The fixture
 * tests send reads and writes through the transport and then look at the reply, the status byte or
 * the simulator's own state. The plain tests hold a simulator directly and speak to its text
 * control channel, which sets faults, edits and plugging. Order matters throughout: reading the
 * status takes its done bit, so each expectation on that bit belongs to one particular read. Later
 * tests check that logs, delays and counts stay bounded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "device/DeviceProtocol.h"
#include "tests/device/PedalFixture.h"

namespace {

// The pedal's side of what the editor relies on, driven through the transport.
class VirtualPedalTest : public devicetest::PedalTest {
protected:
    // Returns the whole 16-byte reply so that callers can index any byte. A failed transfer is
    // recorded with EXPECT, since a fatal assertion cannot be used in a function that returns a
    // value; the test then goes on with whatever the buffer holds.
    std::vector<std::uint8_t> Read(std::uint8_t category, std::uint8_t command,
                                   std::initializer_list<int> address = {}) {
        // Both buffers start zeroed, so address bytes that the caller leaves out begin as 0, and
        // the reply has defined contents even if the transfer fails.
        std::uint8_t a[4] = {}, reply[16] = {};
        devicetest::FillBytes(a, address);
        EXPECT_TRUE(
            SendDeviceCommandWithRetry(Device, category, command, a, wire::DirectionRead, reply));
        return {reply, reply + 16};
    }
    // Byte 0 of the status reply. Each call is a real read that consumes the done bit, so bits
    // that belong together must be tested on one call's result.
    std::uint8_t Status() { return Read(wire::CategoryDevice, wire::DeviceCommand::GetStatus)[0]; }
    // Stops at the first zero byte or after count characters, whichever comes first, so a field
    // filled to its last character needs no terminator. The count must not exceed the 16 bytes
    // that Read returns.
    std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t count) {
        return std::string(reinterpret_cast<const char*>(bytes.data()),
                           strnlen(reinterpret_cast<const char*>(bytes.data()), count));
    }
};

TEST_F(VirtualPedalTest, IdentityAndFactoryContent) {
    EXPECT_EQ(Read(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount)[0], 40);
    // The first four bytes of the reply are skipped; the twelve after them are the expected
    // identity.
    const auto id = Read(wire::CategoryDevice, wire::DeviceCommand::GetDeviceId);
    EXPECT_EQ(std::vector<std::uint8_t>(id.begin() + 4, id.end()),
              (std::vector<std::uint8_t>{0x4B, 0x53, 0x54, 0x52, 0x00, 0x01, 0x20, 0x24, 0x0C, 0x17,
                                         0x5A, 0x3E}));
    EXPECT_EQ(Text(Read(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag, {12}), 3), "PTR");
    // A name holds up to 20 characters and travels in parts of 16 and 4, chosen by the second
    // address byte. This one has 17 characters, so part 0 ends in "Cho" and the final "p" arrives
    // in part 1.
    const std::string name =
        Text(Read(wire::CategoryPreset, wire::DeviceCommand::GetPresetName, {12, 0}), 16) +
        Text(Read(wire::CategoryPreset, wire::DeviceCommand::GetPresetName, {12, 1}), 4);
    EXPECT_EQ(name, "Pedal Square Chop");
    // The names go into a set, so a duplicate would leave it smaller than 40. Just the first 16
    // characters are read, which means the factory names must already differ within part 0.
    std::set<std::string> names;
    for (int n = 0; n < 40; ++n)
        names.insert(
            Text(Read(wire::CategoryPreset, wire::DeviceCommand::GetPresetName, {n, 0}), 16));
    EXPECT_EQ(names.size(), 40u);
    // The example user presets.
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::IsUserSlotUsed, {0})[0], 1);
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::IsUserSlotUsed, {50})[0], 0);
    EXPECT_EQ(Read(wire::CategorySetlist, wire::DeviceCommand::GetSetlistCount)[0], 13);
    EXPECT_EQ(Read(wire::CategorySetlist, wire::DeviceCommand::GetSlotsPerSetlist)[0], 20);
    // The demo setlist cannot be edited.
    EXPECT_EQ(Read(wire::CategorySetlist, wire::DeviceCommand::GetSetlistFlag, {0})[0], 0);
    EXPECT_EQ(Read(wire::CategorySetlist, wire::DeviceCommand::GetSetlistFlag, {1})[0], 1);
    // Text cuts at a zero byte and not at spaces, so this also proves that the nine characters are
    // followed by a zero and not by padding.
    EXPECT_EQ(Text(Read(wire::CategorySetlist, wire::DeviceCommand::SetlistName, {1, 0}), 16),
              "Setlist A");
}

// Contrasts two kinds of status bit: done (0x10) is an event that one read uses up, while edited
// (0x04) stays set for as long as the edits exist.
TEST_F(VirtualPedalTest, SelectAndDiscardAreToldOnceByTheDoneBit) {
    // User preset 1.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {0x81}));
    // The mask takes in 0x20 as well, so the select must end with done set and that neighbouring
    // bit clear.
    EXPECT_EQ(Status() & 0x30, 0x10);
    EXPECT_EQ(Status() & 0x30, 0); // told once
    // Bit 7 marks a user preset: 0x81 is 0x80 | 1. The pedal reports the selection in the same
    // form as it was written.
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset)[0], 0x81);

    // Gate amount.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0}, {33}));
    EXPECT_EQ(Status() & 0x04, 0x04);          // edited, and that is a level
    EXPECT_EQ(Status() & 0x04, 0x04);
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::DiscardEdits, {}));
    // Discarding raises done and drops edited. Both are tested on one read because a second would
    // no longer see done.
    EXPECT_EQ(Status() & 0x14, 0x10);
    // The preset's own value has replaced the edit. This relies on that value being something
    // other than 33.
    EXPECT_NE(Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0})[0], 33);
}

// A store needs two packets, addressed by part and slot. Nothing reaches the slot until the second
// has arrived, and the store takes the current edits along.
TEST_F(VirtualPedalTest, StoreInTwoPartsThenDelete) {
    // An edit made before the store, so that the stored content can be told from the preset it
    // started as.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {3, 0, 0}, {61}));
    // The first packet: tag and name characters 0..12; the second: characters 13..19, the rest
    // left over.
    ASSERT_TRUE(Write(
        wire::CategoryPreset, wire::DeviceCommand::StorePreset, {0, 42},
        {'L', 'I', 'V' | 0x80, 'S', 'u', 'n', 'd', 'a', 'y', ' ', 'n', 'i', 'g', 'h', 't', ' '}));
    // The first half alone must not leave a partly named preset in the slot.
    EXPECT_FALSE(Pedal().UserPreset(42).Used);
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::StorePreset, {1, 42},
                      {'b', 'a', 'l', 'l', 'a', 'd', 's', 'x', 'x'}));
    const simulator::Preset stored = Pedal().UserPreset(42);
    EXPECT_TRUE(stored.Used);
    // The third tag character was sent as 0xD6, which is 'V' (0x56) with bit 7 set. The bit is not
    // part of the text and is gone from the stored tag.
    EXPECT_EQ(stored.Tag, "LIV");
    // The 13 characters "Sunday night ", with their trailing space, and the 7 of "ballads" make
    // exactly 20. The two x that follow lie beyond the name and are dropped.
    EXPECT_EQ(stored.Name, "Sunday night ballads");
    EXPECT_EQ(stored.Content.Module[3][0][0].Layers[0], 61);
    EXPECT_EQ(Status() & 0x94, 0x90); // done and the preset list changed, edits stored
    // Storing also selects the new preset: slot 42 reads back as 0x80 | 42 = 0xAA.
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset)[0], 0x80 | 42);

    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::DeleteUserPreset, {42}));
    // The read after the store already took that operation's done bit, so this one comes from the
    // delete.
    EXPECT_EQ(Status() & 0x90, 0x90);
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::IsUserSlotUsed, {42})[0], 0);
}

// A write that the pedal refuses still succeeds as a transfer, so the refusal shows in the reset
// count and the error list and not in the result of Write.
TEST_F(VirtualPedalTest, FactoryResetNeedsItsCodeAndKeepsUserPresets) {
    // Tuner reference 436.
    ASSERT_TRUE(
        Write(wire::CategoryPreset, wire::DeviceCommand::GlobalParameter, {21}, {0xB4, 0x01}));
    ASSERT_TRUE(Write(wire::CategoryDevice, wire::DeviceCommand::FactoryReset, {1, 2, 3, 4}));
    EXPECT_EQ(Pedal().FactoryResets(), 0);
    EXPECT_EQ(Pedal().ProtocolErrors().size(), 1u);
    // Emptied so that the deliberate error does not linger beyond the check that expects it.
    Pedal().ClearProtocolErrors();
    ASSERT_TRUE(Write(wire::CategoryDevice, wire::DeviceCommand::FactoryReset,
                      {wire::FactoryResetCode[0], wire::FactoryResetCode[1],
                       wire::FactoryResetCode[2], wire::FactoryResetCode[3]}));
    EXPECT_EQ(Pedal().FactoryResets(), 1);
    const auto tuner = Read(wire::CategoryPreset, wire::DeviceCommand::GlobalParameter, {21});
    // Values wider than a byte travel low byte first. The reset turned 0xB4, 0x01 (436) back into
    // 0xB8, 0x01 (440).
    EXPECT_EQ(tuner[0] | (tuner[1] << 8), 440);
    EXPECT_TRUE(Pedal().UserPreset(0).Used);
}

TEST_F(VirtualPedalTest, AddressesThatDoNotExistAreIgnoredAndReported) {
    // LFO section 1 has no field 4.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {2, 4, 1}, {5}));
    // No setlist 40.
    ASSERT_TRUE(Write(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {40, 0}, {1}));
    // No slot 25.
    ASSERT_TRUE(Write(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {1, 25}, {1}));
    // No user slot 100.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::DeleteUserPreset, {100}));
    // No effect slot 5.
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::FxSlotParameter, {5, 0, 0})[0], 0);
    // Four writes and one read, each adding exactly one error. The refused read was still
    // answered, with 0.
    EXPECT_EQ(Pedal().ProtocolErrors().size(), 5u);
    Pedal().ClearProtocolErrors();
    EXPECT_EQ(Pedal().UserPreset(0).Used, true);
}

TEST_F(VirtualPedalTest, ValuesOutsideTheRangeAreClampedAndToldBack) {
    // Waveform 0..7.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {2, 9, 0}, {50}));
    // 50 is held to the top of the range, 7, and the pedal stores the value it settled on.
    EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {2, 9, 0})[0], 7);
    // Bit 0x08 tells the editor that the pedal changed something itself, so the editor knows to
    // ask which parameters differ from what it sent.
    EXPECT_EQ(Status() & 0x08, 0x08);
    const auto bitmap = ChangedParameterBitmap::Decode(
        Read(wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters).data());
    // One word per module and one bit per field: the address {2, 9, 0} sets bit 9 of word 2 and no
    // other bit in that word.
    EXPECT_EQ(bitmap.Words[2], 1u << 9);
}

// Shows that the two halves of a setlist name are independent: either may be written first, and
// each keeps its place in the text.
TEST_F(VirtualPedalTest, SetlistSlotsAndNamesRoundTrip) {
    ASSERT_TRUE(
        Write(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {2, 5}, {0x86}));
    ASSERT_TRUE(
        Write(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotProgram, {2, 5}, {17}));
    ASSERT_TRUE(Write(wire::CategorySetlist, wire::DeviceCommand::SetlistName, {2, 1},
                      {'-', 'e', 'n', 'c', 'o', 'r', 'e'}));
    EXPECT_EQ(Read(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {2, 5})[0], 0x86);
    EXPECT_EQ(Read(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotProgram, {2, 5})[0], 17);
    // "-encore" is already written at character 16, but the text still ends after the ninth
    // character, so the C string comparison does not reach it.
    EXPECT_STREQ(Pedal().SetlistAt(2).Name.c_str(), "Setlist B");
    ASSERT_TRUE(
        Write(wire::CategorySetlist, wire::DeviceCommand::SetlistName, {2, 0},
              {'S', 'e', 't', 'l', 'i', 's', 't', ' ', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
    // Seven spaces now fill characters 9 to 15, which closes the gap and joins the two halves.
    EXPECT_STREQ(Pedal().SetlistAt(2).Name.c_str(), "Setlist B       -encore");
    ASSERT_TRUE(Write(wire::CategorySetlist, wire::DeviceCommand::NotifySetlistChanged, {}));
    EXPECT_EQ(Pedal().SetlistNotifications(), 1);
}

TEST_F(VirtualPedalTest, MetersMoveAndOfflineIsALevel) {
    // Byte 8 of the status is a meter level. Twenty reads must give more than ten different
    // values, which a fixed number would not.
    std::set<std::uint8_t> levels;
    for (int i = 0; i < 20; ++i)
        levels.insert(Read(wire::CategoryDevice, wire::DeviceCommand::GetStatus)[8]);
    EXPECT_GT(levels.size(), 10u);
    Pedal().SetOffline(true);
    // Bit 0 of byte 1 stays set from one read to the next, unlike the done bit, because offline is
    // a state and not an event.
    EXPECT_EQ(Read(wire::CategoryDevice, wire::DeviceCommand::GetStatus)[1] & 1, 1);
    EXPECT_EQ(Read(wire::CategoryDevice, wire::DeviceCommand::GetStatus)[1] & 1, 1);
}

TEST_F(VirtualPedalTest, EnterUpdateModeUnplugsThePedal) {
    ASSERT_TRUE(Write(wire::CategoryDevice, wire::DeviceCommand::EnterUpdateMode, {}));
    EXPECT_TRUE(Pedal().InUpdateMode());
    // Opening by the pedal's normal vendor and product ids must now fail: in update mode the pedal
    // is no longer found under them.
    EXPECT_EQ(
        Device.Open(PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
        HidOpen::NotOpened);
}

} // namespace

namespace {

// A pedal left running keeps only its most recent reports and errors, and tells them in one
// answer of bounded size with the full count.
TEST(VirtualPedalLogs, KeepTheMostRecentEntriesAndTheFullCount) {
    simulator::VirtualPedal pedal;
    // 1500 more than the log can hold, so the oldest 1500 reports must have been dropped by the
    // end.
    const int reports = static_cast<int>(simulator::MaxLoggedReports) + 1500;
    std::uint8_t report[17] = {};
    for (int i = 0; i < reports; ++i) {
        // The ids run from 1 to 200 and then start again, so id 0 does not occur.
        report[0] = static_cast<std::uint8_t>(1 + i % 200); // a report id the pedal refuses
        // The low byte of the index serves as a sequence number by which the surviving entries are
        // recognised.
        report[5] = static_cast<std::uint8_t>(i);
        pedal.TakeOutputReport(report);
    }
    const auto log = pedal.Log();
    ASSERT_EQ(log.size(), simulator::MaxLoggedReports);
    EXPECT_EQ(log.back().Bytes[5], static_cast<std::uint8_t>(reports - 1));
    // The oldest entry kept is report 1500, counted from 0, whose low byte is 1500 - 5 * 256 =
    // 220.
    EXPECT_EQ(log.front().Bytes[5], static_cast<std::uint8_t>(reports - log.size()));

    const auto errors = pedal.ProtocolErrors();
    // A lower bound, since a report may add more than one error. The count goes on rising after
    // the list has reached its limit.
    ASSERT_GE(pedal.ProtocolErrorCount(), static_cast<std::uint64_t>(reports));
    EXPECT_EQ(errors.size(), simulator::MaxLoggedErrors);

    const std::string answer = pedal.Control("errors");
    EXPECT_LE(answer.size(), 4000u);
    // rfind with position 0 can match at the very start and nowhere else, which makes it a test
    // for a prefix.
    EXPECT_EQ(answer.rfind("ok " + std::to_string(pedal.ProtocolErrorCount()) + "\n", 0), 0u)
        << answer.substr(0, 40);
    EXPECT_NE(answer.find(" earlier not shown\n"), std::string::npos);
    // The newest error closes the answer.
    EXPECT_EQ(answer.substr(answer.size() - errors.back().size()), errors.back());
    EXPECT_NE(pedal.Control("state").find(" errors " + std::to_string(pedal.ProtocolErrorCount())),
              std::string::npos);

    pedal.ClearProtocolErrors();
    EXPECT_EQ(pedal.Control("errors"), "ok 0");
}

// Each fault the control channel sets is taken back by "fault none": a select then ends with
// done, not failed, on a pedal that is there and answers.
TEST_F(VirtualPedalTest, FaultNoneTakesBackEveryFault) {
    const char* const faults[] = {"lose-reply 5",  "late-reply 500",   "garbage 5",
                                  "short 5",       "fail-write 5",     "late-write 500",
                                  "disconnect 1",  "freeze",           "freeze-writes",
                                  "no-completion", "completion-error", "slow-completion 50",
                                  "no-greeting",   "range 0 32767"};
    // The selection alternates between user presets 1 and 2, so each round selects a preset other
    // than the current one.
    int preset = 0x81;
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(Pedal().Control(std::string("fault ") + fault), "ok");
        // The fault is withdrawn before any report is exchanged, so whatever goes wrong below
        // comes from something that "fault none" left behind.
        ASSERT_EQ(Pedal().Control("fault none"), "ok");
        EXPECT_FALSE(Pedal().Frozen());
        EXPECT_TRUE(Pedal().GreetsOpen());
        // The gate's amount tells its own range's top, 100.
        EXPECT_EQ(Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0})[4],
                  100);
        ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {preset}));
        EXPECT_EQ(Status() & (wire::StatusDone | wire::StatusFailed), wire::StatusDone);
        EXPECT_TRUE(Pedal().Present());
        preset = preset == 0x81 ? 0x82 : 0x81;
    }
    EXPECT_EQ(Pedal().Control("fault sideways").rfind("error", 0), 0u);
}

// The words that change the pedal "on the pedal", each seen on the pedal and in "state".
TEST(VirtualPedalControl, WordsReachThePedal) {
    simulator::VirtualPedal pedal;
    EXPECT_EQ(pedal.Control("set 6 0 0 0 0 33"), "ok");
    EXPECT_EQ(pedal.Control("get 6 0 0 0 0"), "ok 33");
    // "get" takes five numbers and "set" the same five with the value after them. One too few
    // gives the usage text.
    EXPECT_EQ(pedal.Control("get 6 0 0 0").rfind("error usage: get", 0), 0u);
    EXPECT_EQ(pedal.Control("set 99 0 0 0 0 1"), "error no such address");
    EXPECT_EQ(pedal.Control("select 7"), "ok");
    EXPECT_EQ(pedal.Control("select 999"), "error no such preset");
    EXPECT_EQ(pedal.Control("offline 1"), "ok");
    EXPECT_TRUE(pedal.Offline());
    EXPECT_FALSE(pedal.Mode());
    EXPECT_EQ(pedal.Control("mode 1"), "ok");
    EXPECT_TRUE(pedal.Mode());
    EXPECT_EQ(pedal.Control("meters sideways").rfind("error usage", 0), 0u);
    EXPECT_EQ(pedal.Control("unplug"), "ok");
    EXPECT_FALSE(pedal.Present());
    EXPECT_EQ(pedal.Control("launch").rfind("error unknown command launch", 0), 0u);
    // The refused "select 999" did not disturb the selection, and neither did unplugging.
    EXPECT_EQ(pedal.CurrentPreset(), 7);
    // "edited 0" although "set" changed a value earlier: the select that followed dropped the
    // edit.
    EXPECT_EQ(pedal.Control("state").rfind("ok preset 7 edited 0 offline 1 mode 1 present 0 ", 0),
              0u)
        << pedal.Control("state");
    EXPECT_EQ(pedal.Control("plug"), "ok");
    EXPECT_TRUE(pedal.Present());
}

// The control channel refuses a value beyond the limit, while the method behind it accepts any
// number and holds it to the limit.
TEST(VirtualPedalFaults, DelaysAndCountsAreBounded) {
    simulator::VirtualPedal pedal;
    const std::string limit = std::to_string(simulator::MaxFaultDelayMs);
    EXPECT_EQ(pedal.Control("fault late-reply " + limit), "ok");
    EXPECT_EQ(pedal.Control("fault late-reply " + std::to_string(simulator::MaxFaultDelayMs + 1))
                  .rfind("error", 0),
              0u);
    // 99999999999 does not fit in 32 bits; it must be refused and not wrap round to a small, valid
    // number.
    EXPECT_EQ(pedal.Control("fault late-write 99999999999").rfind("error", 0), 0u);
    EXPECT_EQ(pedal.Control("fault fail-write 99999999999").rfind("error", 0), 0u);
    // One more than a signed 16-bit value can hold; 32767 is accepted.
    EXPECT_EQ(pedal.Control("fault range 0 32768").rfind("error", 0), 0u);

    pedal.LateReply(0xFFFFFFFFu);
    const simulator::ReportPlan plan = pedal.PlanInputReport();
    EXPECT_TRUE(plan.Late);
    // The largest 32-bit delay comes back as the limit, so a test cannot be made to wait for
    // weeks.
    EXPECT_EQ(plan.DelayMs, simulator::MaxFaultDelayMs);
}

} // namespace

// What an operation cost: every report, by command, and the reads that asked again for what
// nothing had changed since.
TEST_F(VirtualPedalTest, CountsTellRepeatedReadsApartFromReadsAfterAChange) {
    simulator::VirtualPedal& pedal = Plugged->Pedal();
    // The counts start from zero here, so the totals below cover just the exchange that follows.
    EXPECT_EQ(pedal.Control("counts reset"), "ok");
    Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0});
    // Asked again: a repeat.
    Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0});
    Status();
    // The Lo layer of the same field.
    Status(); // the status is news each time
    // The write goes to {0, 0, 2}, yet it also makes the next read of {0, 0, 0} count as fresh.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 2}, {7}));
    // After its write: not a repeat.
    Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0});
    Read(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag, {0x80});
    // A selection changes every preset read.
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {0x81}));
    Read(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, {0, 0, 0});
    Read(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag, {0x80});
    Read(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {1, 2});
    Read(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {1, 2});

    // Oracles: the exchange above, counted by hand.
    const simulator::TrafficCounts counts = pedal.Counts();
    // The two repeats are the second read of {0, 0, 0} at the start and the second read of setlist
    // slot {1, 2}. The tag read again after the selection is not one.
    EXPECT_EQ(counts.RepeatedReads, 2u);
    EXPECT_EQ(counts.Transactions, 12u);
    // Each of the 12 transactions, nine reads of data, two writes and the rest status, is one
    // report out and one back, so a retry would show up here.
    EXPECT_EQ(counts.Reports, 24u);
    EXPECT_EQ(
        counts.Of(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, wire::DirectionRead),
        4u);
    EXPECT_EQ(
        counts.Of(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, wire::DirectionWrite),
        1u);
    EXPECT_EQ(counts.Of(wire::CategoryDevice, wire::DeviceCommand::GetStatus, wire::DirectionRead),
              2u);
    EXPECT_EQ(pedal.Control("counts").rfind("ok reports 24 transactions 12 repeated 2\n", 0), 0u)
        << pedal.Control("counts");
    EXPECT_EQ(pedal.Control("counts reset"), "ok");
    EXPECT_EQ(pedal.Counts().Reports, 0u);
}

TEST_F(VirtualPedalTest, LatencyIsSetInMicrosecondsAndBounded) {
    simulator::VirtualPedal& pedal = Plugged->Pedal();
    EXPECT_EQ(pedal.Control("latency 1000"), "ok");
    EXPECT_EQ(pedal.LatencyUs(), 1000u);
    EXPECT_EQ(pedal.Control("latency -1").rfind("error", 0), 0u);
    EXPECT_EQ(pedal.Control("latency " + std::to_string(simulator::MaxLatencyUs + 1)).rfind("error", 0),
              0u);
    // The two refused settings left the last accepted one in force.
    EXPECT_EQ(pedal.LatencyUs(), 1000u);
    // Each report waits its latency: 20 reports take at least 20 ms.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        Status();
    // Ten status reads of two reports at 1 ms each. Just the lower bound is tested, because a busy
    // machine may take longer but not less.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(pedal.Control("latency 0"), "ok");
}

/*
 * Checks the host's side of the pedal protocol: the reports a transaction puts on the wire, how
 * replies are decoded, and what retries, silences and completion waits cost. The pedal tests send
 * through SendDeviceCommandWithRetry or a BriskoProcess to a virtual pedal, then compare
 * HostReports, the log of what arrived, and the pedal's own state. Faults are scripted on the
 * pedal before the call that is to meet them. The log grows until ClearLog, so a test that counts
 * reports per step has to clear it between steps. The plain tests give fixed bytes or values to
 * the decoders and need no pedal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "device/BriskoProcess.h"
#include "device/DeviceAddressTable.h"
#include "device/DeviceProtocol.h"
#include "model/ParameterIndex.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "tests/device/PedalFixture.h"

using devicetest::Bytes;
using devicetest::Command;
using devicetest::HostReports;

namespace {

using Reports = std::vector<std::vector<std::uint8_t>>;

class ProtocolTest : public devicetest::PedalTest {
protected:
    // One read transaction with its retries. The reply buffer must hold 16 bytes, and its content
    // after a failure is itself under test, so the result has to be looked at before the reply is
    // used.
    bool Read(std::uint8_t category, std::uint8_t command, std::initializer_list<int> address,
              std::uint8_t reply[16], DeviceReplyCheck check = nullptr) {
        std::uint8_t a[4] = {};
        devicetest::FillBytes(a, address);
        return SendDeviceCommandWithRetry(Device, category, command, a, wire::DirectionRead, reply,
                                          check);
    }
};

// A write is two reports, the command and then its data, so two selections make four in this
// order. 0x85 is the user bit 0x80 plus 5, while 0x07 has the bit clear; both must reach the wire
// as given.
TEST_F(ProtocolTest, SelectingPresetsSendsTheUserBit) {
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {0x85}));
    ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {0x07}));
    EXPECT_EQ(HostReports(Pedal()), (Reports{Command(wire::DirectionWrite, wire::CategoryPreset,
                                                     wire::DeviceCommand::CurrentPreset),
                                             Bytes({0x85}),
                                             Command(wire::DirectionWrite, wire::CategoryPreset,
                                                     wire::DeviceCommand::CurrentPreset),
                                             Bytes({0x07})}));
    // The second selection replaced the first, and with the user bit clear the byte is the preset
    // number itself.
    EXPECT_EQ(Pedal().CurrentPreset(), 7);
}

// One parameter write and the two reports it must produce.
struct WriteCase {
    std::uint32_t Index;
    float Value;
    std::vector<std::uint8_t> Packet;
    std::vector<std::uint8_t> Data;
};

// The categories and commands by the pedal's own numbers, written out here alone: the editor,
// the virtual pedal and every other test name them, so this table is what holds the names to
// the numbers the pedal knows.
TEST(WireNumbers, AreThePedals) {
    using namespace wire::DeviceCommand;
    struct Case {
        const char* Name;
        std::uint8_t Value;
        int Number;
    };
    // Numbers repeat between categories: GetFirmwareVersion, SetMode and GetSetlistCount are all
    // 0. A command number therefore means something only together with its category.
    const Case cases[] = {
        {"CategoryDevice", wire::CategoryDevice, 4},
        {"CategoryPreset", wire::CategoryPreset, 5},
        {"CategorySetlist", wire::CategorySetlist, 7},
        {"GetFirmwareVersion", GetFirmwareVersion, 0},
        {"GetDeviceId", GetDeviceId, 1},
        {"DeviceName", DeviceName, 2},
        {"EnterUpdateMode", EnterUpdateMode, 3},
        {"GetStatus", GetStatus, 4},
        {"StoreSettings", StoreSettings, 5},
        {"FactoryReset", FactoryReset, 6},
        {"GetFactoryPresetCount", GetFactoryPresetCount, 8},
        {"SetMode", SetMode, 0},
        {"CurrentPreset", CurrentPreset, 2},
        {"GetPresetTag", GetPresetTag, 3},
        {"GetPresetName", GetPresetName, 4},
        {"FxSlotParameter", FxSlotParameter, 5},
        {"ModuleParameter", ModuleParameter, 6},
        {"GlobalParameter", GlobalParameter, 7},
        {"GetChangedParameters", GetChangedParameters, 8},
        {"DiscardEdits", DiscardEdits, 9},
        {"StorePreset", StorePreset, 10},
        {"DeleteUserPreset", DeleteUserPreset, 11},
        {"IsUserSlotUsed", IsUserSlotUsed, 12},
        {"PresetParameter", PresetParameter, 13},
        {"GetSetlistCount", GetSetlistCount, 0},
        {"GetSlotsPerSetlist", GetSlotsPerSetlist, 1},
        {"GetSetlistFlag", GetSetlistFlag, 2},
        {"SetlistSlotPreset", SetlistSlotPreset, 3},
        {"SetlistSlotProgram", SetlistSlotProgram, 4},
        {"NotifySetlistChanged", NotifySetlistChanged, 5},
        {"SetlistName", SetlistName, 6},
        {"DirectionWrite", wire::DirectionWrite, 0},
        {"DirectionRead", wire::DirectionRead, 1},
    };
    // EXPECT rather than ASSERT, so one run lists every name that has drifted from its number.
    for (const Case& c : cases)
        EXPECT_EQ(c.Value, c.Number) << c.Name;
}

TEST_F(ProtocolTest, ParameterWritesCarryTheirAddressLayerAndValue) {
    BriskoProcess process;
    // The process talks through the fixture's Device from here until Link().Close() at the end of
    // the test.
    process.Link().Take(Device);
    // A parameter write's command packet: the preset category, the command and its address.
    const auto write = [](std::uint8_t command, int a, int b, int layerAndFlag) {
        return Command(wire::DirectionWrite, wire::CategoryPreset, command, a, b, layerAndFlag, 0);
    };
    using namespace wire::DeviceCommand;
    // The third address byte is the flag in bit 0 plus twice the layer. Lfo2Waveform has flag 1,
    // so its base is 1, its Lo layer 1 + 2 = 3 and its Hi layer 1 + 4 = 5; GateAttack has flag 0,
    // so its Hi layer is 4. Values go out as 16-bit two's complement, low byte first: 150 is 96
    // 00, and -9 is 0xFFF7, sent as F7 FF. Fractions are dropped before that, so -12.7 becomes
    // -12, sent as F4 FF.
    const WriteCase cases[] = {
        {Param::Hi(Param::GateAttack), 150.0f, write(ModuleParameter, 0, 2, 4), Bytes({0x96, 0x00})},
        {Param::Lfo2Waveform, 3.0f, write(ModuleParameter, 2, 9, 1), Bytes({3})},
        {Param::Lo(Param::Lfo2Waveform), 3.0f, write(ModuleParameter, 2, 9, 3), Bytes({3})},
        {Param::Hi(Param::Lfo2Waveform), 3.0f, write(ModuleParameter, 2, 9, 5), Bytes({3})},
        {Param::VolumeCurve, -9.0f, write(ModuleParameter, 3, 1, 0), Bytes({0xF7, 0xFF})},
        {Param::LfoFast, 1.0f, write(ModuleParameter, 2, 17, 0), Bytes({1})},
        {Param::LfoOptical, 1.9f, write(ModuleParameter, 2, 15, 0), Bytes({1})}, // truncated
        {Param::VolumeHeelDownMute, 1.0f, write(ModuleParameter, 3, 11, 0), Bytes({1})},
        {Param::TunerController, 100.0f, write(GlobalParameter, 22, 0, 0), Bytes({100})},
        {Param::MidiThru, 1.0f, write(GlobalParameter, 19, 0, 0), Bytes({1})},
        {Param::SendMidiWhenBypassed, 1.0f, write(GlobalParameter, 33, 0, 0), Bytes({1})},
        {Param::LimiterThreshold, -12.7f, write(ModuleParameter, 4, 0, 0),
         Bytes({0xF4, 0xFF})}, // toward zero
        {Param::PresetRangeHigh, 99.0f, write(PresetParameter, 3, 0, 0), Bytes({99})},
        {Param::LimiterMidiController, 7.0f, write(FxSlotParameter, 4, 3, 0), Bytes({7})},
    };
    for (const WriteCase& c : cases) {
        // Without this the log would still hold the reports of the cases before, and the
        // comparison with exactly two would fail.
        Pedal().ClearLog();
        ASSERT_TRUE(process.WriteDeviceParameter(c.Index, c.Value)) << c.Index;
        EXPECT_EQ(HostReports(Pedal()), (Reports{c.Packet, c.Data})) << "index " << c.Index;
    }
    process.Link().Close();
}

// Every device parameter and layer reaches an address of its own on the pedal: a value written
// through one index reads back through the same index, and through no other.
TEST_F(ProtocolTest, EveryParameterAndLayerRoundTripsThroughThePedal) {
    BriskoProcess process;
    process.Link().Take(Device);
    std::map<std::uint32_t, std::int16_t> written;
    for (std::uint32_t index = Param::PresetMidiOutChannel;
         index <= Param::Hi(Param::LimiterRelease); ++index) {
        ParameterReadResponse current;
        // The indices form three runs: the values themselves up to FootswitchBController, then the
        // Lo layers up to Lo(LimiterRelease), then the Hi layers. The highest run is tested first
        // because its indices would pass the second test as well. Reads go by the base index, and
        // one reply brings the value and both layers.
        const std::uint32_t base = index > Param::Lo(Param::LimiterRelease) ? index - HiLayerOffset
                                   : index > Param::FootswitchBController   ? index - LoLayerOffset
                                                                            : index;
        ASSERT_TRUE(process.ReadDeviceParameter(base, current)) << index;
        // For a shifted parameter the reply's Value and Minimum stand 9 above what is written.
        // With a replied minimum of 0, the value written is -9 for an even index and -8 for an odd
        // one.
        std::int16_t shift = IsShiftedParameter(base) ? 9 : 0;
        // The minimum, or one above it: a value that differs from what any other index gets.
        const std::int16_t value = static_cast<std::int16_t>(current.Minimum - shift + (index % 2));
        ASSERT_TRUE(process.WriteDeviceParameter(index, value)) << index;
        written[index] = value;
    }
    // The reading back waits until every index has been written. A check straight after each write
    // would miss a later index landing on the same address and overwriting the value.
    for (std::uint32_t index = Param::PresetMidiOutChannel;
         index <= Param::Hi(Param::LimiterRelease); ++index) {
        const std::uint32_t base = index > Param::Lo(Param::LimiterRelease) ? index - HiLayerOffset
                                   : index > Param::FootswitchBController   ? index - LoLayerOffset
                                                                            : index;
        ParameterReadResponse read;
        ASSERT_TRUE(process.ReadDeviceParameter(base, read));
        const std::int16_t shift = IsShiftedParameter(base) ? 9 : 0;
        // Just Value has the shift taken off here. Lo and Hi are compared as they come, since for
        // the layers the reply holds the number that was written.
        const std::int16_t got = index > Param::Lo(Param::LimiterRelease) ? read.Hi
                                 : index > Param::FootswitchBController
                                     ? read.Lo
                                     : static_cast<std::int16_t>(read.Value - shift);
        EXPECT_EQ(got, written[index]) << "index " << index;
    }
    process.Link().Close();
}

// A read names the parameter, not a layer: byte 10, the third address byte, holds the flag alone.
// Lfo2Waveform is read with 1 there, where writes to its layers use 3 and 5, and GateAttack with
// 0.
TEST_F(ProtocolTest, ReadsPutTheFlagIntoByte10) {
    BriskoProcess process;
    process.Link().Take(Device);
    ParameterReadResponse reply;
    ASSERT_TRUE(process.ReadDeviceParameter(Param::Lfo2Waveform, reply));
    ASSERT_TRUE(process.ReadDeviceParameter(Param::GateAttack, reply));
    // A read puts one report from the host on the wire, as there is no data report to follow, so
    // two reads leave two.
    const Reports reports = HostReports(Pedal());
    EXPECT_EQ(reports, (Reports{Command(wire::DirectionRead, wire::CategoryPreset,
                                        wire::DeviceCommand::ModuleParameter, 2, 9, 1, 0),
                                Command(wire::DirectionRead, wire::CategoryPreset,
                                        wire::DeviceCommand::ModuleParameter, 0, 2, 0, 0)}));
    process.Link().Close();
}

TEST_F(ProtocolTest, CommandReportFailingThreeTimesSendsNoDataReport) {
    // Three failures use up the three attempts of a transaction. Each attempt stops at its command
    // report, so the pedal must never see data without a command before it.
    Pedal().FailOutputReports(3);
    EXPECT_FALSE(Write(wire::CategoryDevice, wire::DeviceCommand::DeviceName, {}, {'N', 'e', 'w'}));
    EXPECT_TRUE(HostReports(Pedal()).empty());
    EXPECT_EQ(Pedal().Name(), "Brisko");

    // One failure fewer lets the third attempt through. The two failed reports leave no trace in
    // the log, which holds one complete transaction.
    Pedal().FailOutputReports(2);
    EXPECT_TRUE(Write(wire::CategoryDevice, wire::DeviceCommand::DeviceName, {}, {'N', 'e', 'w'}));
    EXPECT_EQ(HostReports(Pedal()), (Reports{Command(wire::DirectionWrite, wire::CategoryDevice,
                                                     wire::DeviceCommand::DeviceName),
                                             Bytes({'N', 'e', 'w'})}));
    EXPECT_EQ(Pedal().Name(), "New");
}

TEST_F(ProtocolTest, LostRepliesAreRetriedAndAFailedReadLeavesTheBuffer) {
    std::uint8_t reply[16];
    // A pattern the buffer would not hold by chance, so that a failed read writing even part of a
    // reply into it shows.
    std::memset(reply, 0xAB, sizeof reply);
    Pedal().LoseReplies(3);
    EXPECT_FALSE(Read(wire::CategoryDevice, wire::DeviceCommand::GetFirmwareVersion, {}, reply));
    for (std::uint8_t b : reply)
        EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(HostReports(Pedal()).size(), 3u); // three attempts, one command report each

    // Two lost replies leave the third attempt to succeed, and now the buffer is filled.
    Pedal().LoseReplies(2);
    EXPECT_TRUE(Read(wire::CategoryDevice, wire::DeviceCommand::GetFirmwareVersion, {}, reply));
    EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + 6),
              (std::vector<std::uint8_t>{1, 3, 2, 2, 0, 5}));
}

TEST_F(ProtocolTest, ReplyOfTheWrongFormCountsAsAFailedAttempt) {
    BriskoProcess process;
    process.Link().Take(Device);
    // Compressor threshold.
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 1, 1, 0, 0, -42);
    // The first two replies are refused for their form and the third is taken, which is why three
    // command reports are counted below. Without the check on the form, the first garbled reply
    // would end the read.
    Pedal().GarbleReplies(2);
    ParameterReadResponse reply;
    ASSERT_TRUE(process.ReadDeviceParameter(Param::CompressorThreshold, reply));
    EXPECT_EQ(reply.Value, -42);
    EXPECT_EQ(reply.Minimum, -60);
    EXPECT_EQ(reply.Maximum, 0);
    EXPECT_EQ(HostReports(Pedal()).size(), 3u);

    Pedal().GarbleReplies(3);
    // 7 lies outside the parameter's range of -60 to 0 and differs from the -42 read before. If
    // the failed read stored anything, or fetched the old value again, it would show.
    reply.Value = 7;
    EXPECT_FALSE(process.ReadDeviceParameter(Param::CompressorThreshold, reply));
    EXPECT_EQ(reply.Value, 7);
    process.Link().Close();
}

// The first reply is held back for 2500 ms, past the wait of an attempt, so a later attempt has to
// bring the answer. The lower bound of 2000 ms proves that the first wait really ran out, and the
// value 40 that the transaction still ended well.
TEST_F(ProtocolTest, LateReplyFailsThatAttemptOnly) {
    Pedal().LateReply(2500);
    std::uint8_t reply[16] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Read(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount, {}, reply));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(reply[0], 40);
}

// A pedal that hangs with its interface open, whether it takes the reports or not: the
// transaction that meets it waits out two bounds, and from then on every transaction fails
// without a wait until a quick probe finds the pedal answering again.
TEST_F(ProtocolTest, AHungPedalCostsTwoBoundsThenFailsAtOnceUntilAProbeGetsAnAnswer) {
    platform::ScopedBackend backend{platform::BackendKind::Headless};
    for (const simulator::Freeze kind : {simulator::Freeze::Replies, simulator::Freeze::Writes}) {
        SCOPED_TRACE(kind == simulator::Freeze::Replies ? "replies" : "writes");
        // The count runs on through both rounds, so it is compared with its value at the start of
        // the round. One hang counts as one silence, although the transaction waits twice.
        const std::uint32_t silencesBefore = Device.Silences();
        Pedal().FreezeAfterReports(kind);
        std::uint8_t reply[16] = {};
        std::uint32_t start = platform::NowMs();
        EXPECT_FALSE(
            Read(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount, {}, reply));
        const std::uint32_t spent = platform::NowMs() - start;
        // More than one silence limit has passed, but 4100 ms leaves no room for a third wait:
        // three of the 2000 ms that the late-reply test measures would take 6000.
        EXPECT_GT(spent, CHidDevice::SilenceLimitMs);
        EXPECT_LE(spent, 4100u);
        EXPECT_FALSE(Device.IsAnswering());
        EXPECT_EQ(Device.Silences(), silencesBefore + 1);

        // This start serves the refused calls and the probe after them. As the refused calls must
        // take 0 ms, the bound on the probe further down measures the probe alone.
        start = platform::NowMs();
        EXPECT_FALSE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {0x03}));
        EXPECT_FALSE(
            Read(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount, {}, reply));
        DeviceStatusReport status;
        EXPECT_FALSE(ReadDeviceStatus(Device, true, status));
        EXPECT_EQ(platform::NowMs() - start, 0u) << "nothing waits on a pedal known silent";
        // The probe does go out to a pedal known to be silent, so it costs time where the calls
        // above did not. Its failure leaves the device marked as not answering.
        EXPECT_FALSE(ProbeDeviceStatus(Device, status));
        EXPECT_LE(platform::NowMs() - start, 2 * CHidDevice::ProbeTimeoutMs);
        EXPECT_FALSE(Device.IsAnswering());

        Pedal().Thaw();
        // The host learns that the pedal is back through this probe, so it has to come before the
        // ordinary read and write below, which would otherwise be refused without being sent.
        EXPECT_TRUE(ProbeDeviceStatus(Device, status));
        EXPECT_TRUE(Device.IsAnswering());
        ASSERT_TRUE(
            Read(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount, {}, reply));
        EXPECT_EQ(reply[0], 40);
        ASSERT_TRUE(Write(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, {0x03}));
        EXPECT_EQ(Pedal().CurrentPreset(), 3);
    }
}

TEST_F(ProtocolTest, ATransactionIsNotTriedAgainOnceTheProgramIsToEnd) {
    {
        platform::ScopedBackend backend{platform::BackendKind::Headless};
        // Asked for after the backend has started, because a newly started one forgets the
        // request. Three lost replies would normally cost three command reports; with the end
        // requested, the first attempt is the last and one report is logged.
        platform::RequestTermination();
        Pedal().LoseReplies(3);
        std::uint8_t reply[16] = {};
        EXPECT_FALSE(
            Read(wire::CategoryDevice, wire::DeviceCommand::GetFirmwareVersion, {}, reply));
        EXPECT_EQ(HostReports(Pedal()),
                  (Reports{Command(wire::DirectionRead, wire::CategoryDevice,
                                   wire::DeviceCommand::GetFirmwareVersion)}));
    }
    // A backend started anew forgets the request, for the tests after this one.
    platform::ScopedBackend forget{platform::BackendKind::Headless};
}

TEST_F(ProtocolTest, DisconnectBetweenCommandAndDataFailsEveryAttempt) {
    // The command report gets through and its data report does not. The later attempts find no
    // pedal, so the log keeps that single command and the name stays as it was.
    Pedal().DisconnectAfterReports(2);
    EXPECT_FALSE(Write(wire::CategoryDevice, wire::DeviceCommand::DeviceName, {}, {'X'}));
    EXPECT_EQ(HostReports(Pedal()), (Reports{Command(wire::DirectionWrite, wire::CategoryDevice,
                                                     wire::DeviceCommand::DeviceName)}));
    EXPECT_EQ(Pedal().Name(), "Brisko");

    // Plugged in again, the pedal takes a whole transaction: the half one is dropped.
    Plugged->Plug();
    // Plugging in does not revive the handle that was lost; the device has to be opened again
    // before the write below can work.
    ASSERT_EQ(
        Device.Open(PedalIdText(platform::PedalVendorId(), platform::PedalProductId()).c_str()),
        HidOpen::Opened);
    EXPECT_TRUE(Write(wire::CategoryDevice, wire::DeviceCommand::DeviceName, {}, {'Y'}));
    EXPECT_EQ(Pedal().Name(), "Y");
}

TEST_F(ProtocolTest, ChangedParameterBitmapNamesTheAddressesThePedalChanged) {
    // The volume level, turned on the pedal.
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 3, 0, 0, 0, 55);
    DeviceStatusReport status;
    // The status tells that something changed and the bitmap tells what, so the two are read in
    // this order.
    ASSERT_TRUE(ReadDeviceStatus(Device, true, status));
    EXPECT_TRUE(status.ParametersChanged());
    EXPECT_TRUE(status.Edited());

    std::uint8_t reply[16] = {};
    // Reading the bitmap clears it on the pedal. A caller has to act on what it got, since a
    // second read will not name these changes again.
    ASSERT_TRUE(Read(wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters, {}, reply));
    const ChangedParameterBitmap bitmap = ChangedParameterBitmap::Decode(reply);
    // 0x00080000 is bit 19 of word 2, which stands for command 6 at address 3, 0. The table has
    // one row there, the volume level.
    EXPECT_EQ(bitmap.Words[2], 0x00080000u);
    const std::vector<DeviceAddress> named = bitmap.NamedAddresses();
    ASSERT_EQ(named, (std::vector<DeviceAddress>{{6, 3, 0}}));
    const auto rows = FindDeviceAddressRows(named[0].Command, named[0].A, named[0].B);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->ParamIndex, Param::VolumeLevel);

    ASSERT_TRUE(ReadDeviceStatus(Device, true, status));
    EXPECT_FALSE(status.ParametersChanged()); // the bitmap read took it
}

// The bits are set from word 3 down to word 0, while the result is expected from word 0 up, so the
// order must come from the decoder. Nine bits are set and eight addresses come out, because bit 30
// of word 0 names nothing.
TEST(ChangedParameterBitmap, DecodesEveryWordInRefreshOrder) {
    std::uint8_t bytes[16] = {};
    // Words are stored low byte first. For word 2, bit 19, the byte is 4 * 2 + 19 / 8 = 10 and the
    // bit in it 19 % 8 = 3.
    auto set = [&](int word, int bit) {
        bytes[4 * word + bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8));
    };
    set(3, 31);
    set(2, 9);
    set(2, 19);
    set(1, 22);
    set(1, 10);
    set(1, 0);
    set(0, 30); // beyond the five slots
    set(0, 7);  // slot 1, field 1
    set(0, 4);  // slot 0, field 4: named, but no row
    // Word 0 gives six bits to each slot: bit 7 is 1 * 6 + 1, slot 1 and field 1, and a sixth slot
    // would begin at bit 30.
    const auto named = ChangedParameterBitmap::Decode(bytes).NamedAddresses();
    EXPECT_EQ(named, (std::vector<DeviceAddress>{{5, 0, 4},
                                                 {5, 1, 1},
                                                 {6, 0, 0},
                                                 {6, 1, 0},
                                                 {6, 4, 0},
                                                 {6, 2, 9},
                                                 {6, 3, 0},
                                                 {7, 31, 0}}));
    // The decoder can name an address that the table does not know, so whoever looks up the rows
    // must be ready for an empty list.
    EXPECT_TRUE(FindDeviceAddressRows(5, 0, 4).empty());
    std::vector<std::uint32_t> lfo;
    // Two parameters share this address and differ in the flag, which the bitmap does not carry. A
    // change reported here may concern either, so both rows come back.
    for (const DeviceAddressRow* row : FindDeviceAddressRows(6, 2, 9))
        lfo.push_back(row->ParamIndex);
    EXPECT_EQ(lfo, (std::vector<std::uint32_t>{Param::Lfo1Waveform, Param::Lfo2Waveform}));
    EXPECT_EQ(FindDeviceAddressRows(7, 31, 0).front()->ParamIndex, Param::FootswitchAController);
}

TEST(DeviceStatusReport, DecodesBitsAndMeters) {
    DeviceStatusReport status;
    // Four bits are set and four clear, matching the four flags expected true and the four
    // expected false. Done, 0x10, is clear while Failed, 0x20, is set, so neither may be derived
    // from the other.
    status.Bytes[0] = 0b1010'0101;
    status.Bytes[1] = 0x01;
    status.Bytes[8] = 200;
    status.Bytes[11] = 0x80; // -128
    status.Bytes[12] = 113;
    status.Bytes[13] = 0xFF;
    EXPECT_TRUE(status.Indicator1());
    EXPECT_FALSE(status.Indicator2());
    EXPECT_TRUE(status.Edited());
    EXPECT_FALSE(status.ParametersChanged());
    EXPECT_FALSE(status.Done());
    EXPECT_TRUE(status.Failed());
    EXPECT_FALSE(status.Mode());
    EXPECT_TRUE(status.PresetListChanged());
    EXPECT_TRUE(status.Offline());
    EXPECT_EQ(status.Meter(0), 200);
    // Both signed meters come to (byte - 73) * 64 with the byte taken as signed: (-128 - 73) * 64
    // = -12864 and (113 - 73) * 64 = 2560. Read as unsigned, 0x80 would give 3520 instead.
    EXPECT_EQ(status.SignedMeter(0), -12864);
    EXPECT_EQ(status.SignedMeter(1), 2560);
    // The curve position, unlike those meters, is unsigned: 0xFF stays 255 and does not become -1.
    EXPECT_EQ(status.CurvePosition(), 0xFF);
}

TEST(DeviceCommandPacket, LaysOutMagicDirectionCategoryCommandAndAddress) {
    const std::uint8_t address[4] = {9, 8, 7, 6};
    // The constructor takes the direction last, but the packet carries it before the category.
    // Plain numbers that all differ, and an address that counts down, make any swapped pair of
    // bytes visible.
    const DeviceCommandPacket packet(7, 3, address, 1);
    const auto bytes = packet.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              Command(wire::DirectionRead, wire::CategorySetlist,
                      wire::DeviceCommand::SetlistSlotPreset, 9, 8, 7, 6));
}

// The limits must be applied before the conversion: a C++ cast of an out-of-range or NaN float to
// an integer is undefined, and wrapping 40000 to 16 bits would turn it into -25536.
TEST(DeviceValueFromFloat, TruncatesTowardZeroAndHoldsTo16Bits) {
    EXPECT_EQ(DeviceValueFromFloat(2.9f), 2);
    EXPECT_EQ(DeviceValueFromFloat(-2.9f), -2);
    EXPECT_EQ(DeviceValueFromFloat(40000.0f), 32767);
    EXPECT_EQ(DeviceValueFromFloat(-40000.0f), -32768);
    EXPECT_EQ(DeviceValueFromFloat(std::nanf("")), 0);
}

// Runs the completion wait on a fake clock, so that elapsed times can be compared to the
// millisecond.
class WaitTest : public devicetest::PedalTest {
protected:
    devicetest::FakeClock Clock;
    // Counts the status reads logged since the last ClearLog, which after SelectAndWait are those
    // of the wait alone.
    int StatusReads() {
        int reads = 0;
        for (const auto& report : HostReports(Pedal()))
            if (report ==
                Command(wire::DirectionRead, wire::CategoryDevice, wire::DeviceCommand::GetStatus))
                ++reads;
        return reads;
    }
    // Starts an operation that the pedal must complete, then returns what the wait made of it. The
    // log is cleared between the two, so the selection's own reports do not mix with the polling.
    bool SelectAndWait() {
        std::uint8_t data[16] = {0x81};
        EXPECT_TRUE(SendDeviceCommandWithRetry(Device, wire::CategoryPreset,
                                               wire::DeviceCommand::CurrentPreset, nullptr,
                                               wire::DirectionWrite, data));
        Pedal().ClearLog();
        return WaitDeviceDone(Device, true);
    }
};

// The done bit, 0x10, ends the wait and the failed bit, 0x20, decides its result. False can mean a
// refusal or a timeout; the single status read shows that this one was a refusal.
TEST_F(WaitTest, DoneEndsTheWaitAtOnceAndDoneWithFailureToo) {
    EXPECT_TRUE(SelectAndWait()); // status 0x10
    EXPECT_EQ(StatusReads(), 1);
    Pedal().SetCompletion(simulator::Completion::Error);
    EXPECT_FALSE(SelectAndWait()); // status 0x30
    EXPECT_EQ(StatusReads(), 1);
}

// A pedal that takes most of its second answers every status read meanwhile: it is waited for.
TEST_F(WaitTest, SlowCompletionWithinTheLimitIsDone) {
    // With a read every 5 ms, the 30th comes at 150 ms and the 190th at 950 ms, still inside the
    // limit of 1000.
    for (int reads : {30, 190}) {
        Pedal().SetCompletion(simulator::Completion::AfterStatusReads, reads);
        EXPECT_TRUE(SelectAndWait()) << reads;
        EXPECT_EQ(StatusReads(), reads);
    }
}

TEST_F(WaitTest, CompletionAfterTheLimitOrNeverIsNotDone) {
    // The 700th read would come at 3500 ms, far past the limit. The wait gives up on the first
    // read after 1000 ms, hence the narrow window checked below.
    Pedal().SetCompletion(simulator::Completion::AfterStatusReads, 700);
    const std::uint32_t start = Clock.Now;
    EXPECT_FALSE(SelectAndWait());
    EXPECT_GT(Clock.Now - start, 1000u);
    EXPECT_LE(Clock.Now - start, 1010u);
    Pedal().SetCompletion(simulator::Completion::Never);
    EXPECT_FALSE(SelectAndWait());
}

// Polled every 5 ms, the 200th status read comes at the 1 s limit and the 201st just past
// it: a done the 201st read sees is done (on a busy machine the limit passes while the wait
// does not run), and the wait ends there, so a done the pedal would give at the 202nd is not seen.
TEST_F(WaitTest, ADoneSeenByTheReadPastTheLimitIsDoneAndTheWaitEndsThere) {
    // Read n comes at 5 * n ms, and the time is judged after the read. At 1000 ms the limit is
    // reached but not passed, so a 201st read follows at 1005 ms; its done still counts, and
    // without one the wait ends there.
    const struct {
        int Reads;
        int ReadsMade;
        std::uint32_t Elapsed;
        bool Done;
    } cases[] = {{200, 200, 1000, true}, {201, 201, 1005, true}, {202, 201, 1005, false}};
    for (const auto& c : cases) {
        Pedal().SetCompletion(simulator::Completion::AfterStatusReads, c.Reads);
        // Taken before the selection is sent. The exact times expected below hold because that
        // write takes no time on the fake clock.
        const std::uint32_t start = Clock.Now;
        EXPECT_EQ(SelectAndWait(), c.Done) << c.Reads << " status reads";
        EXPECT_EQ(StatusReads(), c.ReadsMade);
        EXPECT_EQ(Clock.Now - start, c.Elapsed) << c.Reads << " status reads";
    }
}

TEST_F(WaitTest, WithoutAPedalNothingIsSentAndTheWaitEnds) {
    // With false as its second argument the wait gives up before sending anything, even though the
    // fixture's pedal is there to answer.
    EXPECT_FALSE(WaitDeviceDone(Device, false));
    EXPECT_TRUE(HostReports(Pedal()).empty());
}

} // namespace

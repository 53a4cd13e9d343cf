// A backup and its restore on a pedal with a few used user presets and on a full one: the
// pedal's whole state comes back, files of the earlier build still load and match, and every
// operation sends no more than 1.3 times the reports the protocol needs for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "device/PresetFile.h"
#include "model/ParameterIndex.h"
#include "platform/modal/ModalScript.h"
#include "simulator/PedalContent.h"
#include "tests/device/OpsFixture.h"
#include "tests/files/BackupFixture.h"
#include "tests/files/FilesFixture.h"
#include "tests/support/ReportFloor.h"

using namespace devicetest;
using filestest::FileBytes;
namespace headless = platform::headless;

namespace {

// Fields not set here keep their defaults, so the full pedal shares those with the sparse one,
// which Config() hands out as a plain PedalConfig.
simulator::PedalConfig FullPedal() {
    simulator::PedalConfig config;
    config.FactoryPresetCount = 100;
    config.UsedUserPresets = 100;
    config.FullSetlists = true;
    return config;
}

// Everything of the pedal a backup holds, or that a restore may touch.
struct PedalState {
    std::vector<simulator::Preset> Presets;
    std::vector<simulator::Setlist> Setlists;
    // Holds only the globals that exist and could be read, packed in field order, so a position
    // here is not a field number. Two snapshots compare correctly because both skip fields by the
    // same rule; a field that is readable in just one of them changes the length and fails the
    // comparison.
    std::vector<std::int16_t> Globals;
    int Current = 0;
    bool Mode = false;
    bool Edited = false;
};

// Reads the simulator directly instead of asking the editor, so a wrong idea the editor has of the
// pedal can't hide a difference. The slots are copied into the vectors, and a snapshot taken
// before ChangeEverything keeps the old values.
PedalState StateOf(const simulator::VirtualPedal& pedal, int setlists) {
    PedalState state;
    for (int k = 0; k < 100; ++k)
        state.Presets.push_back(pedal.UserPreset(k));
    for (int s = 0; s < setlists; ++s)
        state.Setlists.push_back(pedal.SetlistAt(s));
    for (int a = 0; a < simulator::GlobalFields; ++a) {
        std::int16_t value = 0;
        if (simulator::GlobalFieldExists(a) &&
            pedal.GetValue(wire::DeviceCommand::GlobalParameter, a, 0, 0, 0, value))
            state.Globals.push_back(value);
    }
    state.Current = pedal.CurrentPreset();
    state.Mode = pedal.Mode();
    state.Edited = pedal.Edited();
    return state;
}

// Field by field, naming the first field of each slot that differs.
void ExpectSameContent(const simulator::PresetContent& a, const simulator::PresetContent& b,
                       int slot) {
    for (int s = 0; s < simulator::FxSlots; ++s)
        for (int f = 0; f < simulator::FxFields; ++f)
            ASSERT_EQ(a.Fx[s][f], b.Fx[s][f]) << "slot " << slot << " fx " << s << '.' << f;
    for (int m = 0; m < simulator::Modules; ++m)
        for (int section = 0; section < 2; ++section)
            for (int f = 0; f < simulator::ModuleFields; ++f)
                for (int layer = 0; layer < 3; ++layer)
                    ASSERT_EQ(a.Module[m][section][f].Layers[layer],
                              b.Module[m][section][f].Layers[layer])
                        << "slot " << slot << " module " << m << '.' << section << '.' << f
                        << " layer " << layer;
    for (int f = 0; f < simulator::PresetMidiFields; ++f)
        ASSERT_EQ(a.Midi[f], b.Midi[f]) << "slot " << slot << " midi " << f;
}

// Both states must come from StateOf, since the 100 presets are indexed without a size check. Most
// checks are EXPECT, so one failure still lets the other slots, setlists and globals report
// theirs.
void ExpectSameState(const PedalState& after, const PedalState& before) {
    for (int k = 0; k < 100; ++k) {
        const simulator::Preset& a = after.Presets[k];
        const simulator::Preset& b = before.Presets[k];
        EXPECT_EQ(a.Used, b.Used) << "slot " << k;
        EXPECT_EQ(a.Tag, b.Tag) << "slot " << k;
        EXPECT_EQ(a.Name, b.Name) << "slot " << k;
        // The ASSERTs in there return from ExpectSameContent only, so this loop carries on with
        // the next slot after a difference.
        ExpectSameContent(a.Content, b.Content, k);
    }
    // Fatal because the loop below indexes both vectors by the size of the first.
    ASSERT_EQ(after.Setlists.size(), before.Setlists.size());
    for (std::size_t s = 0; s < after.Setlists.size(); ++s) {
        EXPECT_EQ(after.Setlists[s].Presets, before.Setlists[s].Presets) << "setlist " << s;
        EXPECT_EQ(after.Setlists[s].Programs, before.Setlists[s].Programs) << "setlist " << s;
        EXPECT_EQ(after.Setlists[s].Flag, before.Setlists[s].Flag) << "setlist " << s;
        EXPECT_EQ(after.Setlists[s].Name, before.Setlists[s].Name) << "setlist " << s;
    }
    EXPECT_EQ(after.Globals, before.Globals);
    EXPECT_EQ(after.Current, before.Current);
    EXPECT_EQ(after.Mode, before.Mode);
    EXPECT_EQ(after.Edited, before.Edited);
}

// Config() builds its answer from Full on each call, and Setlists() and ChangeEverything ask it
// again during a test. Full therefore has to be final before SetUp and stay as it is, or the loops
// would run over the measures of another pedal.
class RoundTrip : public filestest::BackupFixture {
protected:
    simulator::PedalConfig Config() override { return Full ? FullPedal() : simulator::PedalConfig{}; }
    int Setlists() { return Config().SetlistCount; }

    // Every user slot, setlist slot and global changed on the pedal, and the preset and mode
    // put back, with the editor ticking meanwhile as it would.
    void ChangeEverything() {
        const int current = Pedal().CurrentPreset();
        const bool mode = Pedal().Mode();
        for (std::uint8_t slot = 0; slot < 100; ++slot) {
            // On a full pedal this deletes slots 0, 3, 6 up to 99, 34 in all, and the other 66 are
            // overwritten. On a sparse one an unused slot is filled even if it is a multiple of 3.
            // The restore thus has to refill deleted slots, replace changed ones and empty those
            // that were unused.
            if (slot % 3 == 0 && Pedal().UserPreset(slot).Used) {
                Process.DeleteUserPreset(slot);
            } else {
                // Runs from -25 to 24 and then starts over, so slots 0 and 50 both get -25. The
                // effect value set next is the slot number itself, which still tells such slots
                // apart.
                ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0,
                                                    0, static_cast<std::int16_t>(slot % 50 - 25)));
                ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::FxSlotParameter, 2, 2, 0,
                                                    0, static_cast<std::int16_t>(slot)));
                // Exactly three characters with no terminator, unlike the name, which has room for
                // 20 characters and a closing zero.
                const char tag[3] = {'N', 'E', 'W'};
                char name[21] = {};
                std::snprintf(name, sizeof name, "Changed %u", slot);
                ASSERT_TRUE(Process.StorePreset(slot, tag, name));
            }
            // Waits out each store or delete before the next slot's values are set, so edits meant
            // for one slot don't run into the store of another.
            ASSERT_TRUE(Process.WaitDeviceDone());
        }
        for (int s = 0; s < Setlists(); ++s)
            for (int j = 0; j < Config().SlotsPerSetlist; ++j) {
                const simulator::Setlist setlist = Pedal().SetlistAt(s);
                for (std::uint8_t command : {wire::DeviceCommand::SetlistSlotPreset,
                                             wire::DeviceCommand::SetlistSlotProgram}) {
                    // Setlist first, slot second; the other two address bytes stay zero.
                    std::uint8_t address[4] = {static_cast<std::uint8_t>(s),
                                               static_cast<std::uint8_t>(j)};
                    std::uint8_t data[16] = {};
                    // Each formula gives a value that differs from the present one: a preset entry
                    // of 0xFF becomes 1 and any other becomes 0xFF, while program 5 becomes 6 and
                    // 127 wraps to 0.
                    data[0] = command == wire::DeviceCommand::SetlistSlotPreset
                                  ? (setlist.Presets[j] == 0xFF ? 1 : 0xFF)
                                  : static_cast<std::uint8_t>((setlist.Programs[j] + 1) % 128);
                    ASSERT_TRUE(Process.Link().SendCommand(wire::CategorySetlist, command, address,
                                                           wire::DirectionWrite, data));
                }
            }
        for (int a = 0; a < simulator::GlobalFields; ++a) {
            std::int16_t value = 0;
            if (!simulator::GlobalFieldExists(a) ||
                !Pedal().GetValue(wire::DeviceCommand::GlobalParameter, a, 0, 0, 0, value))
                continue;
            const simulator::Range range = simulator::GlobalRange(a);
            // Stays within the field's range and still changes it: with a range of 0 to 10, a
            // value of 0 goes to 10 and a value of 4 goes to 0.
            ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::GlobalParameter, a, 0, 0, 0,
                                                value == range.Min ? range.Max : range.Min));
        }
        ASSERT_TRUE(Pedal().SelectPresetOnPedal(current));
        Pedal().SetModeOnPedal(mode);
        Ticks(3);
    }

    // Tests written directly on RoundTrip leave this false and so run on the default pedal;
    // BothPedals sets it from its parameter.
    bool Full = false;
};

class BothPedals : public RoundTrip, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Must come before the base SetUp, so that whatever is set up there from Config() already
        // gets the chosen pedal.
        Full = GetParam();
        RoundTrip::SetUp();
    }
};

TEST_P(BothPedals, RestoreOfABackupPutsTheWholePedalBack) {
    Connect();
    ASSERT_TRUE(Pedal().SelectPresetOnPedal(12));
    Pedal().SetModeOnPedal(true);
    Ticks(3);
    // The progress dialog's bar, each time it moves.
    std::vector<std::int32_t> progress;
    // The former handler is kept and called for every message, and its result returned, so the
    // dialogs work as usual while the bar is being watched.
    const auto handle = Manager.OnHandle;
    Manager.OnHandle = [&](CCMsg* message) {
        if (message->Code == CCMSG_VALUE_CHANGED && message->Param1 == Param::ProgressBar)
            progress.push_back(Process.Controls().GetControlForParam(Param::ProgressBar)->Value);
        return handle(message);
    };
    // The bar has to move once for each preset, in order, in the backup and again in the restore.
    // A skipped, repeated or backward step makes the lists differ.
    std::vector<std::int32_t> everyPreset;
    for (std::int32_t i = 1; i <= 100; ++i)
        everyPreset.push_back(i);

    const PedalState before = StateOf(Pedal(), Setlists());
    const std::string path = SaveBackup();
    ASSERT_TRUE(BoxTexts().size() == 1u) << BoxTexts().back();
    // Saving alone must leave the pedal as it was, including its current preset, mode and edited
    // flag.
    ExpectSameState(StateOf(Pedal(), Setlists()), before);
    EXPECT_EQ(progress, everyPreset);

    ChangeEverything();
    // Starts the record of boxes afresh, so the two expected below belong to the load and don't
    // include the one from saving.
    headless::ResetModalScript();
    progress.clear();
    Load(path);
    EXPECT_EQ(BoxTexts().size(), 2u) << BoxTexts().back();
    ExpectSameState(StateOf(Pedal(), Setlists()), before);
    // Checks the editor's own number as well, since ExpectSameState looks only at the simulated
    // pedal.
    EXPECT_EQ(Process.Pedal().CurrentPresetNumber(), 12u);
    EXPECT_EQ(progress, everyPreset);
}

// Counts, not times: on a pedal of 1 ms a report each count is what the operation costs.
TEST_P(BothPedals, EveryOperationSendsAtMostAThirdMoreThanItsFloor) {
    const reportfloor::PedalShape shape = reportfloor::ShapeOf(Pedal(), Config());
    // Judges the traffic since the last reset and then resets the counts, so each call covers just
    // the operation run before it. Calls have to follow their operation directly.
    auto expectWithin = [&](const char* what, const reportfloor::Floor& within) {
        const simulator::TrafficCounts counts = Pedal().Counts();
        const std::uint64_t floor = within.Reports();
        // The factor 1.3 in whole numbers: with a floor of 10, 13 reports pass (130 against 130)
        // and 14 fail (140 against 130).
        EXPECT_LE(counts.Reports * 10, floor * 13)
            << what << ": " << counts.Reports << " reports, floor " << floor;
        EXPECT_EQ(counts.RepeatedReads, 0u) << what;
        Pedal().ResetCounts();
    };

    Pedal().ResetCounts();
    Connect();
    expectWithin("start", reportfloor::Start(shape));
    Process.Poll().SkipFirmwareCheck();
    Ticks(1);

    // Drops the reports of the tick above, which belong neither to the start nor to the preset
    // change.
    Pedal().ResetCounts();
    Control(Param::CurrentPreset)->SetValue(101, {.Notify = true, .Redraw = true});
    // Ticks until one reads no more than the status.
    for (int i = 0; i < 5; ++i) {
        // Compares the count around a single tick. At most two new reports mean the change has
        // been read completely; after five ticks the loop ends anyway, and the checks below judge
        // what was sent.
        const std::uint64_t before = Pedal().Counts().Reports;
        Ticks(1);
        if (Pedal().Counts().Reports - before <= 2)
            break;
    }
    {
        // The idle tick at the end is no part of the change.
        const simulator::TrafficCounts counts = Pedal().Counts();
        // Two reports are taken off for that idle tick, so with a floor of 10 a count of 15 would
        // still pass.
        EXPECT_LE((counts.Reports - 2) * 10, reportfloor::PresetChange().Reports() * 13)
            << "preset change: " << counts.Reports - 2 << " reports";
        EXPECT_EQ(counts.RepeatedReads, 0u) << "preset change";
        EXPECT_EQ(Process.Pedal().CurrentPresetNumber(), 101u);
        Pedal().ResetCounts();
    }

    // Recorded before the load can alter any slot, because the floor of a restore is worked out
    // from the slots in use beforehand as well as from the file's contents.
    bool used[reportfloor::UserSlots] = {};
    for (int k = 0; k < static_cast<int>(reportfloor::UserSlots); ++k)
        used[k] = Pedal().UserPreset(k).Used;
    const std::string path = SaveBackup();
    expectWithin("backup", reportfloor::Backup(shape));

    const std::vector<std::uint8_t> bytes = FileBytes(path);
    PresetFileReader reader(bytes);
    PresetFileHeader header;
    BackupContents contents;
    bool newer = false;
    // The header has to be read first: both calls share one reader, and ParseBackup carries on
    // where ReadFileHeader stopped.
    ASSERT_TRUE(ReadFileHeader(reader, header) && ParseBackup(reader, newer, contents));
    Load(path);
    expectWithin("restore", reportfloor::Restore(contents, shape, used));
}

INSTANTIATE_TEST_SUITE_P(Pedals, BothPedals, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Full") : std::string("Sparse");
                         });

// A backup of a new pedal (three user presets), as the earlier build wrote it.
const std::string EarlierBackup = std::string(BRISKO_FILES_DATA) + "/earlier-backup.brisko_all";

TEST_F(RoundTrip, UsedBlocksAreThoseTheEarlierBuildWrote) {
    Connect();
    const std::vector<std::uint8_t> earlier = FileBytes(EarlierBackup);
    const std::vector<std::uint8_t> now = FileBytes(SaveBackup());
    // Fatal because the comparisons below walk both files by offsets taken from the new one.
    ASSERT_EQ(now.size(), earlier.size());
    // The 100 preset blocks close the file, so whatever remains after subtracting them is the part
    // in front, which must match byte for byte.
    const std::size_t leading = now.size() - 100 * presetfile::PresetBlockSize;
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(leading),
                           earlier.begin()));
    int used = 0;
    for (std::size_t k = 0; k < 100; ++k) {
        const std::size_t at = leading + k * presetfile::PresetBlockSize;
        // Byte 57 of a block is nonzero when its slot is in use. For an unused slot only this
        // byte's zero state is compared, and the rest of the block may differ between the builds.
        const bool inUse = earlier[at + 16 + 16 + 25] != 0;
        EXPECT_EQ(now[at + 16 + 16 + 25] != 0, inUse) << "slot " << k;
        if (!inUse)
            continue;
        ++used;
        EXPECT_TRUE(
            std::equal(now.begin() + static_cast<std::ptrdiff_t>(at),
                       now.begin() + static_cast<std::ptrdiff_t>(at + presetfile::PresetBlockSize),
                       earlier.begin() + static_cast<std::ptrdiff_t>(at)))
            << "slot " << k;
    }
    // Guards against a loop that passes because it took every block for unused and compared none.
    EXPECT_EQ(used, 3);
}

TEST_F(RoundTrip, AFileOfTheEarlierBuildRestoresThePedal) {
    Connect();
    // Taken from the untouched default pedal, whose state the stored file is expected to bring
    // back. No backup is saved in this test, so the restore rests on the earlier file alone.
    const PedalState pristine = StateOf(Pedal(), Setlists());
    ChangeEverything();
    Load(EarlierBackup);
    EXPECT_EQ(BoxTexts().size(), 2u) << BoxTexts().back();
    ExpectSameState(StateOf(Pedal(), Setlists()), pristine);
}

} // namespace

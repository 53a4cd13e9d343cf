// The editor's window after an action equals the window of an editor started afresh on the
// same pedal: every object's visibility, value, range, groups and text, and every pixel drawn.
// The pedal's meters are held still, so that both reads of it look the same.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelectorBase.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/Clock.h"
#include "tests/editor/ContentFixture.h"
#include "tests/editor/WindowDescription.h"

namespace {

namespace headless = platform::headless;

// The whole window: one line per page object in tree order, and the back buffer's pixels.
struct WindowState {
    std::vector<std::string> Objects;
    std::vector<uint32_t> Pixels;
    int32_t Width = 0;
    int32_t Height = 0;
};

class FreshStart : public contenttest::Content {
public:
    void SetUp() override {
        Content::SetUp();
        Pedal().HoldMeters(true);
    }
    // The editor as the program starts it: content, the full read, one draw of everything.
    void Start() {
        Open();
        CCAutoLock lock(Editor->Lock);
        Editor->DrawObject(Editor->Context, nullptr);
        Editor->CopyToScreen(Editor->GetEditorRect());
    }
    // A menu item chosen with the mouse, as the menu takes it.
    void Choose(uint32_t id, int32_t value) {
        CCAutoLock lock(Editor->Lock);
        auto* menu = dynamic_cast<CCMenuSelectorBase*>(Page->FindControl(id));
        ASSERT_NE(menu, nullptr) << id;
        menu->SetValue(value, {.Notify = true, .Redraw = true});
        menu->Invalidate(false);
    }

    WindowState Capture() {
        // Whatever the last change left to draw reaches the back buffer first, and the fades
        // of buttons enabled or disabled end.
        Ticks(2);
        for (int i = 0; i < 300 && Editor->Fader.RecordCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Tick();
        }
        // The last step of a fade asks for its present from the fade thread: delivered here.
        platform::DispatchPending();
        CCAutoLock lock(Editor->Lock);
        WindowState state;
        state.Objects = windowdescription::DescribeObjects(*Editor);
        // What reached the screen, not only the back buffer.
        state.Width = CCEditor::EditorWidth;
        state.Height = CCEditor::EditorHeight;
        for (int32_t y = 0; y < state.Height; ++y)
            for (int32_t x = 0; x < state.Width; ++x)
                state.Pixels.push_back(headless::ScreenPixel(Main, x, y));
        return state;
    }

    // The window now against the window of an editor started afresh on the pedal as it is,
    // and against itself drawn whole: what each change drew is what a full draw shows.
    void ExpectLikeAFreshStart(const std::string& what) {
        const WindowState acted = Capture();
        {
            CCAutoLock lock(Editor->Lock);
            Editor->DrawObject(Editor->Context, nullptr);
            Editor->CopyToScreen(Editor->GetEditorRect());
        }
        ExpectSame(acted, Capture(), what + ", drawn whole");
        Close();
        Start();
        ExpectSame(acted, Capture(), what);
    }
    void ExpectSame(const WindowState& acted, const WindowState& fresh, const std::string& what) {
        ASSERT_EQ(acted.Objects.size(), fresh.Objects.size()) << what;
        int differences = 0;
        for (size_t i = 0; i < acted.Objects.size() && differences < 12; ++i)
            if (acted.Objects[i] != fresh.Objects[i]) {
                ++differences;
                ADD_FAILURE() << what << ":\n  after:  " << acted.Objects[i]
                              << "\n  fresh:  " << fresh.Objects[i];
            }
        ASSERT_EQ(acted.Pixels.size(), fresh.Pixels.size());
        int32_t left = acted.Width, top = acted.Height, right = -1, bottom = -1;
        size_t count = 0;
        for (int32_t y = 0; y < acted.Height; ++y)
            for (int32_t x = 0; x < acted.Width; ++x) {
                const size_t at = static_cast<size_t>(y) * acted.Width + x;
                if (acted.Pixels[at] == fresh.Pixels[at])
                    continue;
                ++count;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        EXPECT_EQ(count, 0u) << what << ": pixels differ within " << left << ',' << top << " - "
                             << right << ',' << bottom;
    }
};

struct Row {
    const char* What;
    // The pedal's preset when the editor starts: a factory preset without control sources
    // (0), with the LFO under the pedal (12) or the envelope (25), or a user preset.
    int StartPreset;
    std::function<void(FreshStart&)> Action;
};

class FreshStartRows : public FreshStart, public ::testing::WithParamInterface<Row> {};

TEST_P(FreshStartRows, TheWindowLooksAsAFreshStartDoes) {
    const Row& row = GetParam();
    Pedal().SelectPresetOnPedal(row.StartPreset);
    Start();
    row.Action(*this);
    ExpectLikeAFreshStart(row.What);
}

// A backup saved with the command, on a tab other than the preset tab.
void SaveAll(FreshStart& t, const std::string& file) {
    t.SaveBackupWithCommand(file);
    ASSERT_TRUE(std::ifstream(file).good());
}

const Row Rows[] = {
    {"a source chosen on each module", 0,
     [](FreshStart& t) {
         // Limiter MIDI, volume envelope, LFO pedal, and last the compressor MIDI, whose
         // panel stays in view.
         for (auto [id, value] : {std::pair{Param::LimiterSource, SourceMidi},
                                  {Param::VolumeSource, SourceEnvelope},
                                  {Param::LfoSource, SourcePedal},
                                  {Param::CompressorSource, SourceMidi}}) {
             t.Command(CmdModuleTab, static_cast<int32_t>((id - Param::GateSource) / 4));
             t.Choose(id, value);
             t.Tick();
         }
         EXPECT_EQ(t.PedalValue(Param::CompressorSource), SourceMidi);
     }},
    {"the sources taken back", 12,
     [](FreshStart& t) {
         t.Command(CmdModuleTab, 2);
         t.Change(Param::LfoSource, SourceNone);
         t.Tick();
     }},
    {"a preset selected on the pedal", 0,
     [](FreshStart& t) {
         t.Pedal().SelectPresetOnPedal(25);
         t.Ticks(3);
     }},
    {"a preset selected in the editor", 12,
     [](FreshStart& t) {
         t.Change(Param::CurrentPreset, 3);
         t.Ticks(3);
     }},
    {"a value and a source changed on the pedal", 0,
     [](FreshStart& t) {
         ASSERT_TRUE(t.SetOnPedal(Param::GateThreshold, -33));
         ASSERT_TRUE(t.SetOnPedal(Param::LfoSource, SourceEnvelope));
         t.Ticks(3);
     }},
    {"a store", 12,
     [](FreshStart& t) {
         t.Command(CmdStore, 0);
         {
             CCAutoLock lock(t.Editor->Lock);
             auto* slot = dynamic_cast<CCMenuSelectorEx*>(
                 t.Editor->Modal->FindChildById(Param::StoreSlot, true));
             ASSERT_NE(slot, nullptr);
             slot->SetValue(141, {});
         }
         t.Command(CmdStoreOk, 0);
         t.Ticks(3);
     }},
    {"a discard", 25,
     [](FreshStart& t) {
         t.Change(Param::LfoSource, SourceNone);
         t.Tick();
         headless::ScriptMessageBox(platform::BoxAnswer::Ok);
         t.Command(CmdDiscard, 0);
         t.Ticks(3);
     }},
    {"a delete", 104,
     [](FreshStart& t) {
         headless::ScriptMessageBox(platform::BoxAnswer::Ok);
         t.Command(CmdDelete, 0);
         t.Ticks(3);
     }},
    {"the deletes that empty a decade of user presets", 100,
     [](FreshStart& t) {
         // The pedal holds user presets in P00 to P02 only: their submenu ends up empty.
         for (int32_t preset : {102, 101, 100}) {
             t.Change(Param::CurrentPreset, preset);
             t.Ticks(2);
             headless::ScriptMessageBox(platform::BoxAnswer::Ok);
             t.Command(CmdDelete, 0);
             t.Ticks(3);
         }
         auto* menu =
             dynamic_cast<CCMenuSelectorEx*>(t.Page->FindControl(Param::CurrentPreset));
         ASSERT_NE(menu, nullptr);
         EXPECT_EQ(menu->FindItem(100), nullptr);
     }},
    {"an unplug and a replug", 12,
     [](FreshStart& t) {
         t.Plugged->Unplug();
         t.DevicesChanged();
         t.Ticks(2);
         t.Pedal().SelectPresetOnPedal(25);
         t.Plugged->Plug();
         t.DevicesChanged();
         t.Ticks(2);
     }},
    {"a backup", 101,
     [](FreshStart& t) {
         TempFolder folder;
         const std::string file = (*folder / "all.brisko_all").string();
         SaveAll(t, file);
         t.Ticks(3);
     }},
    {"a restore", 0,
     [](FreshStart& t) {
         // A backup of the pedal on preset 12, restored while it is on preset 25 with other
         // user presets.
         TempFolder folder;
         const std::string file = (*folder / "all.brisko_all").string();
         t.Pedal().SelectPresetOnPedal(12);
         t.Tick();
         SaveAll(t, file);
         t.Pedal().SelectPresetOnPedal(25);
         t.Ticks(2);
         t.RestoreDropped(file);
         t.Ticks(3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Actions, FreshStartRows, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return "Row" + std::to_string(info.index);
                         });

// The delete button is drawn by its rule on the first frame the page shows: disabled on a
// factory preset, F00 among them, which is also where the page starts before the pedal is read.
TEST_F(FreshStart, TheDeleteButtonFollowsItsRuleFromTheFirstFrame) {
    for (const auto& [preset, enabled] : {std::pair{0, false}, {12, false}, {104, true}}) {
        Pedal().SelectPresetOnPedal(preset);
        Start();
        const CCPageObject* button = Page->DeleteButton;
        EXPECT_EQ(button->Enabled != 0, enabled) << preset;
        EXPECT_EQ(button->Alpha, enabled ? button->NormalAlpha : button->DisabledAlpha) << preset;
        Close();
    }
}

// A knob turned whose value the pedal does not take: the knob and the model go back to what the
// pedal holds, the window is a fresh start's, and an export writes the pedal's value. A pedal
// that stopped taking anything is told by the one message that says so, and read once it
// answers again.
struct KnobWriteRow {
    const char* What;
    std::function<void(simulator::VirtualPedal&)> Fault;
    const char* Message; // how the one message begins, or null
};

const KnobWriteRow KnobWriteRows[] = {
    {"every attempt of the write refused",
     [](simulator::VirtualPedal& p) { p.FailOutputReports(DeviceCommandAttempts); }, nullptr},
    {"a pedal that stops taking reports",
     [](simulator::VirtualPedal& p) { p.FreezeAfterReports(simulator::Freeze::Writes, 0); },
     "The Brisko stopped answering."},
};

TEST_F(FreshStart, AKnobWhoseWriteThePedalDidNotTakeShowsThePedalsValue) {
    Pedal().SelectPresetOnPedal(12);
    TempFolder files;
    const std::string path = (*files / "preset.brisko").string();
    auto exported = [&] {
        std::filesystem::remove(path);
        headless::ScriptFileDialog({path, 0, true, {}});
        Command(CmdExportOrSaveAll, 0);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const KnobWriteRow& row : KnobWriteRows) {
        SCOPED_TRACE(row.What);
        Start();
        // The polls after the first read, which read again what the pedal announced before.
        Ticks(2);
        const std::int16_t held = PedalValue(Param::GateThreshold);
        CControl* knob = Page->FindControl(Param::GateThreshold);
        ASSERT_NE(knob, nullptr);
        const std::size_t boxes = BoxTexts().size();
        row.Fault(Pedal());
        Change(Param::GateThreshold, held == knob->Max ? held - 1 : held + 1);
        Ticks(2);
        if (row.Message) {
            Ticks(10);
            Pedal().Thaw();
            Ticks(10);
        }
        ASSERT_EQ(PedalValue(Param::GateThreshold), held);
        EXPECT_EQ(Page->ValueOf(Param::GateThreshold), held);
        EXPECT_EQ(Model->ParameterManager->GetIntValue(Param::GateThreshold), held);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), boxes + (row.Message ? 1 : 0));
        if (row.Message) {
            EXPECT_EQ(texts.back().rfind(row.Message, 0), 0u) << texts.back();
        }
        const std::string file = exported();
        ExpectLikeAFreshStart(row.What);
        EXPECT_TRUE(exported() == file) << "the export does not hold the pedal's value";
        Close();
    }
}

// Replies that fail the first read, or a stretch of the session, and then good ones: the editor
// reads again what it could not, without a replug.
// The editor started again on a pedal whose replies the fault spoils for a while.
void StartWithFaultedReplies(FreshStart& t, const std::function<void(simulator::VirtualPedal&)>& fault) {
    t.Close();
    fault(t.Pedal());
    t.Start();
    // Long enough for a read again that fails once more and the one after it.
    t.Ticks(12);
}

const Row HealRows[] = {
    {"garbage during the first read", 104,
     [](FreshStart& t) {
         StartWithFaultedReplies(t, [](simulator::VirtualPedal& p) { p.GarbleReplies(60); });
     }},
    {"short replies during the first read", 12,
     [](FreshStart& t) {
         StartWithFaultedReplies(t, [](simulator::VirtualPedal& p) { p.ShortReplies(60); });
     }},
    {"the device name garbled in the first read", 12,
     [](FreshStart& t) {
         // Both reads of the name in the first read, the device menu's and the page's, fail.
         StartWithFaultedReplies(t, [](simulator::VirtualPedal& p) {
             p.FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::DeviceName, 6, false);
         });
     }},
    {"garbage for a while in the session", 0,
     [](FreshStart& t) {
         t.Pedal().GarbleReplies(4000);
         t.Ticks(40);
         t.Pedal().GarbleReplies(0);
         t.Ticks(3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Heals, FreshStartRows, ::testing::ValuesIn(HealRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return "Heal" + std::to_string(info.index);
                         });

// A pedal hung as a whole before the editor opens it (its open gets no greeting), answering
// again 10 s later: told once while it does not answer, then read as a fresh start reads it,
// without a replug.
TEST_F(FreshStart, APedalThatDidNotAnswerItsOpenIsReadOnceItAnswers) {
    Pedal().SelectPresetOnPedal(12);
    Pedal().FreezeAfterReports(simulator::Freeze::Whole);
    Start();
    ASSERT_FALSE(Model->Pedal().IsConnected());
    const uint32_t began = platform::NowMs();
    while (platform::NowMs() - began < 10000)
        Tick();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("The Brisko stopped answering.", 0), 0u) << BoxTexts()[0];
    Pedal().Thaw();
    // At most the longest wait between two searches.
    for (int i = 0; i < 250 && !Model->Pedal().IsConnected(); ++i)
        Tick();
    ASSERT_TRUE(Model->Pedal().IsConnected());
    EXPECT_EQ(BoxTexts().size(), 1u);
    ExpectLikeAFreshStart("a pedal that answered its open late");
}

// A pedal that hangs with its interface open, met by each kind of work the editor does. The
// work ends within the bound with one message; once the pedal answers again it gets back the
// preset and mode it had before a backup or restore, and the window is a fresh start's.
struct FreezeRow {
    const char* What;
    simulator::Freeze Kind;
    // Before the pedal hangs, on a started editor; the number of reports it still answers.
    // Null: the pedal hangs before the editor starts.
    std::function<int(FreshStart&)> Prepare;
    std::function<void(FreshStart&)> Act;
    const char* Message; // how the one message begins
    int PresetAfter;
    int Questions = 0; // the boxes the work shows before it meets the hang
};

class FreezeRows : public FreshStart, public ::testing::WithParamInterface<FreezeRow> {
public:
    std::string File() { return (*Files / "all.brisko_all").string(); }
    std::string PresetFile() { return (*Files / "preset.brisko").string(); }
    // The current preset exported with the command on the preset tab; cancelled in the file
    // dialog, only the reads before it are made.
    void Export(bool accept = true) {
        headless::ScriptFileDialog({PresetFile(), 0, accept, {}});
        Command(CmdExportOrSaveAll, 0);
    }
    std::string LastBox() {
        const std::vector<std::string> texts = BoxTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    std::vector<std::string> Folder() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(*Files))
            names.push_back(entry.path().filename().string());
        return names;
    }
    void SaveAll() { SaveBackupWithCommand(File()); }
    void Restore() { RestoreDropped(File()); }
    TempFolder Files;
};

TEST_P(FreezeRows, TheWorkEndsWithOneMessageAndThePedalIsPutBackOnceItAnswers) {
    const FreezeRow& row = GetParam();
    Pedal().SelectPresetOnPedal(12);
    Pedal().SetModeOnPedal(true);
    int answered = 0;
    if (row.Prepare) {
        Start();
        // The first polls bring the pedal's mode, which a backup and a restore put back.
        Ticks(2);
        answered = row.Prepare(*this);
    }
    const size_t boxes = BoxTexts().size() + row.Questions;
    Pedal().FreezeAfterReports(row.Kind, answered);
    const uint32_t began = platform::NowMs();
    if (row.Prepare)
        row.Act(*this);
    else
        Start();
    for (int i = 0; i < 200 && BoxTexts().size() <= boxes; ++i)
        Tick();
    const uint32_t spent = platform::NowMs() - began;
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), boxes + 1) << "no message";
    EXPECT_EQ(texts.back().rfind(row.Message, 0), 0u) << texts.back();
    EXPECT_LE(spent, 5000u) << "the hang was told too late";
    // Hung a while longer, the editor says nothing more.
    Ticks(50);
    texts = BoxTexts();
    EXPECT_EQ(texts.size(), boxes + 1) << texts.back();
    ASSERT_TRUE(Pedal().Frozen());

    Pedal().Thaw();
    Ticks(10);
    EXPECT_EQ(Pedal().CurrentPreset(), row.PresetAfter);
    EXPECT_TRUE(Pedal().Mode());
    EXPECT_EQ(BoxTexts().size(), boxes + 1);
    ExpectLikeAFreshStart(row.What);
}

constexpr char NotAnswering[] = "The Brisko stopped answering. The editor shows its settings";

const FreezeRow FreezeCases[] = {
    {"start", simulator::Freeze::Replies, nullptr, nullptr, NotAnswering, 12},
    {"idle", simulator::Freeze::Writes, [](FreshStart&) { return 0; },
     [](FreshStart&) {}, NotAnswering, 12},
    {"backup", simulator::Freeze::Replies,
     [](FreshStart& t) {
         // Hung a third of the way through: the reports a whole backup takes, measured.
         auto& self = static_cast<FreezeRows&>(t);
         const uint64_t before = t.Pedal().ReportCount();
         self.SaveAll();
         const uint64_t spent = t.Pedal().ReportCount() - before;
         std::filesystem::remove(self.File());
         return static_cast<int>(spent / 3);
     },
     [](FreshStart& t) {
         auto& self = static_cast<FreezeRows&>(t);
         self.SaveAll();
         EXPECT_FALSE(std::filesystem::exists(self.File()));
     },
     "The backup stopped after ", 12, 1},
    {"restore", simulator::Freeze::Replies,
     [](FreshStart& t) {
         // Hung a third of the way through: the reports a whole restore takes, measured.
         auto& self = static_cast<FreezeRows&>(t);
         self.SaveAll();
         const uint64_t before = t.Pedal().ReportCount();
         self.Restore();
         t.Ticks(3);
         return static_cast<int>((t.Pedal().ReportCount() - before) / 3);
     },
     [](FreshStart& t) {
         static_cast<FreezeRows&>(t).Restore();
         const std::vector<std::string> texts = t.BoxTexts();
         unsigned restored = 100;
         ASSERT_FALSE(texts.empty()) << "the cut restore told nothing";
         ASSERT_EQ(std::sscanf(texts.back().c_str(),
                               "The Brisko stopped answering during the restore, after %u",
                               &restored),
                   1)
             << texts.back();
         // A third of the way is still in the setlists: no slot was done yet, and the store
         // the hung pedal took without effect is not counted.
         EXPECT_LT(restored, 100u);
     },
     "The Brisko stopped answering during the restore", 12, 2},
    {"store", simulator::Freeze::Writes,
     [](FreshStart& t) {
         t.Command(CmdStore, 0);
         CCAutoLock lock(t.Editor->Lock);
         auto* slot = dynamic_cast<CCMenuSelectorEx*>(
             t.Editor->Modal->FindChildById(Param::StoreSlot, true));
         EXPECT_NE(slot, nullptr);
         if (slot)
             slot->SetValue(141, {});
         return 0;
     },
     [](FreshStart& t) {
         t.Command(CmdStoreOk, 0);
         EXPECT_FALSE(t.Pedal().UserPreset(41).Used);
     },
     "The preset \"", 12},
    // The selection and its completion reach the pedal.
    {"read after a selection", simulator::Freeze::Replies, [](FreshStart&) { return 4; },
     [](FreshStart& t) { t.Change(Param::CurrentPreset, 3); }, NotAnswering, 3},
    {"export", simulator::Freeze::Replies,
     [](FreshStart& t) {
         // Hung right after the file dialog: the reads before it, measured.
         auto& self = static_cast<FreezeRows&>(t);
         std::ofstream(self.PresetFile()) << "old";
         const uint64_t before = t.Pedal().ReportCount();
         self.Export(false);
         return static_cast<int>(t.Pedal().ReportCount() - before);
     },
     [](FreshStart& t) {
         auto& self = static_cast<FreezeRows&>(t);
         headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace it
         self.Export();
         // The file there stays whole, and nothing is left beside it.
         std::ifstream in(self.PresetFile());
         EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
         EXPECT_EQ(self.Folder(), std::vector<std::string>{"preset.brisko"});
         EXPECT_EQ(self.LastBox(), "The file \"" + self.PresetFile() +
                                            "\" could not be saved: the Brisko stopped "
                                            "answering. Nothing was written to it.");
     },
     "The file \"", 12, 1},
    // Hung as the export reads the preset's name for the file dialog, where the user takes a
    // moment, the polls ticking meanwhile: they leave the telling to the export, which names
    // the file.
    {"export hung before its file dialog", simulator::Freeze::Replies,
     [](FreshStart&) { return 0; },
     [](FreshStart& t) {
         auto& self = static_cast<FreezeRows&>(t);
         headless::ScriptFileDialog({self.PresetFile(), 0, true, {}, 300});
         t.Command(CmdExportOrSaveAll, 0);
         EXPECT_FALSE(std::filesystem::exists(self.PresetFile()));
     },
     "The file \"", 12},
    // The same dialog cancelled: the polls tell the silence once it closes.
    {"export hung before its file dialog cancelled", simulator::Freeze::Replies,
     [](FreshStart&) { return 0; },
     [](FreshStart& t) {
         headless::ScriptFileDialog({std::nullopt, 0, false, {}, 300});
         t.Command(CmdExportOrSaveAll, 0);
     },
     NotAnswering, 12},
    {"preset drop", simulator::Freeze::Replies,
     [](FreshStart& t) {
         // A file of preset 25, dropped on preset 12, whose settings differ; hung half way
         // through the load: the reports a whole load takes, measured.
         auto& self = static_cast<FreezeRows&>(t);
         t.Pedal().SelectPresetOnPedal(25);
         t.Ticks(3);
         self.Export();
         EXPECT_TRUE(std::filesystem::exists(self.PresetFile()));
         t.Pedal().SelectPresetOnPedal(12);
         t.Ticks(3);
         const uint64_t before = t.Pedal().ReportCount();
         self.DropFile(self.PresetFile());
         const uint64_t spent = t.Pedal().ReportCount() - before;
         EXPECT_GT(spent, 20u) << "the two presets hardly differ";
         t.Pedal().SelectPresetOnPedal(12);
         t.Ticks(3);
         return static_cast<int>(spent / 2);
     },
     [](FreshStart& t) {
         auto& self = static_cast<FreezeRows&>(t);
         self.DropFile(self.PresetFile());
         EXPECT_EQ(self.LastBox(),
                   "The Brisko stopped answering while the preset file \"" + self.PresetFile() +
                       "\" was loaded: its edit buffer holds only part of the file. Load the "
                       "file again once the Brisko answers.");
     },
     "The Brisko stopped answering while the preset file", 12},
};

INSTANTIATE_TEST_SUITE_P(Freezes, FreezeRows, ::testing::ValuesIn(FreezeCases),
                         [](const ::testing::TestParamInfo<FreezeRow>& info) {
                             std::string name;
                             for (const char* c = info.param.What; *c; ++c)
                                 if (*c != ' ')
                                     name += *c;
                             return name;
                         });

// A store from the dialog whose end the editor does not see: the pedal refused it or took it,
// and the status reply that said so was lost, or the wait's status reads failed; then the read
// of the pedal after it fails, or meets an unplug or a hang. What the box says is true, and once
// the pedal answers again the window is a fresh start's: a refused store keeps the edits (the
// edit buffer and the edited flag), a store taken shows the slot stored.
enum class StoreEnd { Lost, StatusFailing };
enum class ReadBack { Answers, Fails, Unplugged, Hangs };

struct StoreRow {
    const char* What;
    bool Refused;
    StoreEnd End;
    ReadBack Back;
    const char* Told; // the one box it brings, "" for none; %s the preset's name
};

class StoreEndRows : public FreshStart, public ::testing::WithParamInterface<StoreRow> {};

TEST_P(StoreEndRows, TheBoxIsTrueAndThePageShowsThePedal) {
    const StoreRow& row = GetParam();
    // A refused store is the dialog's as it opens: the preset in use, its own tag and name,
    // which the slot keeps whether the store was taken or not. One taken goes to P41.
    Pedal().SelectPresetOnPedal(row.Refused ? 101 : 12);
    Start();
    Ticks(2);
    const simulator::Preset before = Pedal().UserPreset(row.Refused ? 1 : 41);
    const int16_t edit = PedalValue(Param::GateThreshold) == -27 ? -28 : -27;
    Change(Param::GateThreshold, edit);
    Tick();
    ASSERT_TRUE(Model->Pedal().IsEdited());
    Command(CmdStore, 0);
    ASSERT_NE(Editor->Modal, nullptr);
    std::string name = before.Name;
    if (!row.Refused) {
        CCAutoLock lock(Editor->Lock);
        dynamic_cast<CCMenuSelectorEx*>(Editor->Modal->FindChildById(Param::StoreSlot, true))
            ->SetValue(141, {});
        name = "Kept";
        dynamic_cast<CCTextCtrl*>(Editor->Modal->FindChildById(Param::StoreName, true))
            ->SetText(name.c_str(), false);
    }
    const size_t boxes = BoxTexts().size();
    if (row.Refused)
        Pedal().RefuseStores(1);
    Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::GetStatus,
                           row.End == StoreEnd::Lost ? 1 : DeviceCommandAttempts, false);
    // The read-back's fault at the reply to its read of the current preset.
    Pedal().ResetCounts();
    bool struck = row.Back == ReadBack::Answers;
    Pedal().OnReportPlanned([&](uint64_t, bool input) {
        if (struck || !input ||
            Pedal().Counts().Of(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset,
                                wire::DirectionRead) == 0)
            return;
        struck = true;
        if (row.Back == ReadBack::Fails)
            Pedal().LoseReplies(DeviceCommandAttempts);
        else if (row.Back == ReadBack::Unplugged)
            Plugged->Unplug();
        else
            Pedal().FreezeAfterReports(simulator::Freeze::Replies, 0);
    });
    Command(CmdStoreOk, 0);
    Pedal().OnReportPlanned(nullptr);
    ASSERT_TRUE(struck);
    Ticks(25);
    if (row.Back == ReadBack::Unplugged) {
        DevicesChanged();
        Ticks(5);
        Plugged->Plug();
        DevicesChanged();
        Ticks(25);
    } else if (row.Back == ReadBack::Hangs) {
        Pedal().Thaw();
        Ticks(25);
    }
    const std::vector<std::string> texts = BoxTexts();
    std::vector<std::string> told(texts.begin() + static_cast<std::ptrdiff_t>(boxes), texts.end());
    std::vector<std::string> expected;
    if (*row.Told) {
        char text[400];
        std::snprintf(text, sizeof text, row.Told, name.c_str());
        expected.push_back(text);
    }
    if (row.Back == ReadBack::Hangs && told.size() == 1)
        told[0] = told[0].substr(0, std::strlen(NotAnswering));
    EXPECT_EQ(told, expected);
    const simulator::Preset after = Pedal().UserPreset(row.Refused ? 1 : 41);
    if (row.Refused) {
        EXPECT_EQ(Pedal().CurrentPreset(), 101);
        EXPECT_EQ(std::memcmp(&after.Content, &before.Content, sizeof after.Content), 0);
        EXPECT_TRUE(Pedal().Edited());
        EXPECT_TRUE(Model->Pedal().IsEdited());
    } else {
        EXPECT_EQ(Pedal().CurrentPreset(), 141);
        EXPECT_EQ(after.Name, name);
        EXPECT_FALSE(Pedal().Edited());
    }
    EXPECT_EQ(PedalValue(Param::GateThreshold), edit);
    ExpectLikeAFreshStart(row.What);
}

constexpr char RefusedInP01[] = "The preset \"%s\" could not be stored in P01: the Brisko refused it.";
constexpr char NotConfirmedInP41[] =
    "The Brisko did not confirm storing the preset \"%s\" in P41.\n\nNot confirmed by the Brisko: "
    "the store. The editor reads the Brisko again and shows what it holds; store the preset "
    "again to be sure.";

const StoreRow StoreRows[] = {
    {"refused, its refusal lost", true, StoreEnd::Lost, ReadBack::Answers, RefusedInP01},
    {"refused, the status reads failing", true, StoreEnd::StatusFailing, ReadBack::Answers,
     RefusedInP01},
    {"taken, its done lost, the read-back failing", false, StoreEnd::Lost, ReadBack::Fails,
     NotConfirmedInP41},
    {"taken, the status reads failing, the read-back failing", false, StoreEnd::StatusFailing,
     ReadBack::Fails, NotConfirmedInP41},
    // A pedal gone or hung is told by the page and the silence's own message, and read in full
    // once it is back.
    {"taken, its done lost, unplugged in the read-back", false, StoreEnd::Lost,
     ReadBack::Unplugged, ""},
    {"taken, its done lost, hung in the read-back", false, StoreEnd::Lost, ReadBack::Hangs,
     NotAnswering},
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreEndRows, ::testing::ValuesIn(StoreRows),
                         [](const ::testing::TestParamInfo<StoreRow>& info) {
                             return "Row" + std::to_string(info.index);
                         });

} // namespace

// The editor's window after an action equals the window of an editor started afresh on the
// same pedal: every object's visibility, value, range, groups and text, and every pixel drawn.
// The pedal's meters are held still, so that both reads of it look the same.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "model/ParameterIndex.h"
#include "editor/EditorCommands.h"
#include "framework/controls/CCMenuSelectorBase.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "tests/editor/ContentFixture.h"

namespace {

namespace headless = platform::headless;

// The whole window: one line per page object in tree order, and the back buffer's pixels.
struct WindowState {
    std::vector<std::string> Objects;
    std::vector<uint32_t> Pixels;
    int32_t Width = 0;
    int32_t Height = 0;
};

void DescribeItems(const CCMenuSelectorEx* menu, std::ostringstream& out) {
    for (const MenuItem& item : menu->Items) {
        out << '[' << item.Id << ' ' << item.Label << '|' << item.AlternateText;
        if (item.Submenu)
            DescribeItems(item.Submenu, out);
        out << ']';
    }
}

bool ShownInTree(const CCPageObject* object) {
    for (; object; object = object->Parent)
        if (!object->Visible || !object->GroupVisible)
            return false;
    return true;
}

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
    void Close() {
        Editor->close();
        Effect.reset();
        Editor = nullptr;
        HidDeviceRegistry.clear();
    }
    // A menu item chosen with the mouse, as the menu takes it.
    void Choose(uint32_t id, int32_t value) {
        CCAutoLock lock(Editor->Lock);
        auto* menu = dynamic_cast<CCMenuSelectorBase*>(Page->FindControl(id));
        ASSERT_NE(menu, nullptr) << id;
        menu->SetValue(value, true, true, false);
        menu->Invalidate(false);
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    void DevicesChanged() {
        CCAutoLock lock(Editor->Lock);
        Editor->OnDevicesChanged();
    }
    bool SetOnPedal(uint32_t index, int16_t value) {
        std::uint8_t layer = 0;
        const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
        return row && Pedal().SetValueOnPedal(row->Command, row->A, row->B, row->Flag, layer,
                                               value);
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
        struct Context {
            WindowState* State;
        } context{&state};
        Editor->FindIf(
            [](void* raw, CCPageObject* object) {
                std::ostringstream out;
                out << object->Id << ' ' << typeid(*object).name() << " shown "
                    << ShownInTree(object) << " v" << int(object->Visible) << " g"
                    << int(object->GroupVisible) << " e" << int(object->Enabled) << " bits "
                    << object->GroupBits << '/' << object->ShownGroups << " at "
                    << object->Frame.left << ',' << object->Frame.top << " alpha "
                    << int(object->Alpha);
                if (auto* control = dynamic_cast<CControl*>(object)) {
                    char text[256] = {};
                    control->GetText(text, sizeof text);
                    out << " value " << control->Value << " in " << control->Min << ".."
                        << control->Max << " text '" << text << "'";
                }
                if (auto* menu = dynamic_cast<CCMenuSelectorEx*>(object))
                    DescribeItems(menu, out);
                static_cast<Context*>(raw)->State->Objects.push_back(out.str());
                return false;
            },
            &context);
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
    headless::ScriptFileDialog({file, 0, true, {}});
    headless::ScriptMessageBox(platform::BoxAnswer::Ok);
    t.Command(CmdMainTab, 1);
    t.Command(CmdExportOrSaveAll, 0);
    t.Command(CmdMainTab, 0);
    ASSERT_TRUE(std::ifstream(file).good());
}

const Row Rows[] = {
    {"a source chosen on each module", 0,
     [](FreshStart& t) {
         // Limiter MIDI, volume envelope, LFO pedal, and last the compressor MIDI, whose
         // panel stays in view.
         for (auto [id, value] : {std::pair{31u, 3}, {27u, 2}, {23u, 1}, {19u, 3}}) {
             t.Command(CmdModuleTab, static_cast<int32_t>((id - 15) / 4));
             t.Choose(id, value);
             t.Tick();
         }
         EXPECT_EQ(t.PedalValue(Param::CompressorSource), 3);
     }},
    {"the sources taken back", 12,
     [](FreshStart& t) {
         t.Command(CmdModuleTab, 2);
         t.Change(Param::LfoSource, 0);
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
         ASSERT_TRUE(t.SetOnPedal(Param::LfoSource, 2));
         t.Ticks(3);
     }},
    {"a store", 12,
     [](FreshStart& t) {
         t.Command(CmdStore, 0);
         {
             CCAutoLock lock(t.Editor->Lock);
             auto* slot =
                 dynamic_cast<CCMenuSelectorEx*>(t.Editor->Modal->FindChildById(3, true));
             ASSERT_NE(slot, nullptr);
             slot->SetValue(141, false, false, false);
         }
         t.Command(CmdStoreOk, 0);
         t.Ticks(3);
     }},
    {"a discard", 25,
     [](FreshStart& t) {
         t.Change(Param::LfoSource, 0);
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
         headless::ScriptMessageBox(platform::BoxAnswer::Yes);
         headless::ScriptMessageBox(platform::BoxAnswer::Yes);
         {
             CCAutoLock lock(t.Editor->Lock);
             t.Editor->LoadDroppedFile(file);
         }
         t.Ticks(3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Actions, FreshStartRows, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return "Row" + std::to_string(info.index);
                         });

} // namespace

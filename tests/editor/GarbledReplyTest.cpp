// Replies that repeat their command or are cut short, to the reads of a name, a tag, the current
// preset and a slot's use: what the window shows is the pedal's or what it showed before, and a
// backup never writes a block the pedal did not give.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "model/EditorIds.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"
#include "tests/editor/ContentFixture.h"

namespace {

namespace headless = platform::headless;

// What the window and the model show of names and tags.
struct Shown {
    std::map<uint32_t, std::string> Items; // the preset selector's items, by preset
    std::string Tag;
    std::string Name;
    std::string DeviceName;
    uint32_t Preset = 0;
};

void CollectItems(const CCMenuSelectorEx* menu, std::map<uint32_t, std::string>& out) {
    for (const MenuItem& item : menu->Items) {
        if (item.Submenu)
            CollectItems(item.Submenu, out);
        else if (item.IsNormal())
            out[item.Id] = item.Label + "|" + item.AlternateText;
    }
}

struct Target {
    const char* What;
    uint8_t Category;
    uint8_t Command;
};

constexpr Target Targets[] = {
    {"tag", 5, 3},          {"name", 5, 4},        {"current preset", 5, 2},
    {"slot in use", 5, 12}, {"device name", 4, 2},
};

class GarbledReplies : public contenttest::Content {
protected:
    void SetUp() override {
        Content::SetUp();
        Pedal().SelectPresetOnPedal(100);
        Open();
    }
    Shown Now() {
        Shown shown;
        CollectItems(Page->PresetSelector, shown.Items);
        shown.Tag = Model->Pedal().PresetLabel().Tag;
        shown.Name = Model->Pedal().PresetLabel().Name;
        char name[32] = {};
        Model->ParameterManager->Format(Param::DeviceName, name);
        shown.DeviceName = name;
        shown.Preset = Model->Pedal().CurrentPresetNumber();
        return shown;
    }
    // The pedal's user preset 0 gets another tag and name, unseen by the window yet.
    void RenameOnPedal() {
        CCAutoLock lock(Editor->Lock);
        ASSERT_TRUE(Model->StorePreset(0, "NEW", "Renamed On Pedal"));
    }
    void Read(bool full) {
        CCAutoLock lock(Editor->Lock);
        if (!full)
            Model->PresetLists().InvalidatePresetLists();
        Model->SyncFromDevice(full);
    }
};

// One test a faulted read, each over both kinds of read, both faults and three counts.
class GarbledReplyRows : public GarbledReplies, public ::testing::WithParamInterface<Target> {};

TEST_P(GarbledReplyRows, NamesAndTagsShownAreThePedalsOrTheOldOnes) {
    const Target& target = GetParam();
    for (const bool full : {true, false})
        for (const bool cutShort : {false, true})
            for (const int count : {2, 3, 7}) {
                SCOPED_TRACE(std::string(full ? "full read, " : "value read, ") + target.What +
                             (cutShort ? ", short x" : ", garbage x") + std::to_string(count));
                Read(true);
                const Shown old = Now();
                RenameOnPedal();
                Pedal().FaultRepliesTo(target.Category, target.Command, count, cutShort);
                Read(full);
                const Shown faulted = Now();
                Pedal().FaultRepliesTo(0, 0, 0, false);
                Read(full);
                const Shown pedal = Now();
                if (count < 3) {
                    // Every read succeeds within its three attempts.
                    EXPECT_EQ(faulted.Items, pedal.Items);
                    EXPECT_EQ(faulted.Tag, pedal.Tag);
                    EXPECT_EQ(faulted.Name, pedal.Name);
                }
                for (const auto& [id, text] : faulted.Items) {
                    const bool known = (old.Items.count(id) && old.Items.at(id) == text) ||
                                       (pedal.Items.count(id) && pedal.Items.at(id) == text);
                    EXPECT_TRUE(known) << id << ": " << text;
                }
                EXPECT_TRUE(faulted.Tag == old.Tag || faulted.Tag == pedal.Tag) << faulted.Tag;
                EXPECT_TRUE(faulted.Name == old.Name || faulted.Name == pedal.Name) << faulted.Name;
                EXPECT_EQ(faulted.DeviceName, "Brisko");
                EXPECT_EQ(faulted.Preset, 100u);
                EXPECT_EQ(pedal.Name, "Renamed On Pedal");
                // Back to the first name for the next row.
                CCAutoLock lock(Editor->Lock);
                ASSERT_TRUE(Model->StorePreset(0, "USR", "My Rhythm Trem"));
            }
}

INSTANTIATE_TEST_SUITE_P(Reads, GarbledReplyRows, ::testing::ValuesIn(Targets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             std::string name;
                             for (const char* c = info.param.What; *c; ++c)
                                 if (*c != ' ')
                                     name += *c;
                             return name;
                         });

// The setlist slots' menus list the presets that the selector's refresh read; a preset whose
// read failed there is asked again for them, so they still list it.
TEST_F(GarbledReplies, APresetTheSelectorCouldNotReadIsStillInTheSetlistMenus) {
    auto slotMenuItems = [&] {
        std::map<uint32_t, std::string> items;
        auto* menu = dynamic_cast<CCMenuSelectorEx*>(Page->FindControl(Param::SetlistSlot1Preset));
        if (menu)
            CollectItems(menu, items);
        return items;
    };
    Read(true);
    const std::map<uint32_t, std::string> before = slotMenuItems();
    ASSERT_GT(before.size(), 10u);
    for (const Target& target : {Targets[0], Targets[1], Targets[3]}) {
        SCOPED_TRACE(target.What);
        // Three faults: the first read of that kind fails all its attempts.
        Pedal().FaultRepliesTo(target.Category, target.Command, 3, false);
        Read(true);
        Pedal().FaultRepliesTo(0, 0, 0, false);
        EXPECT_EQ(slotMenuItems(), before);
    }
}

TEST_F(GarbledReplies, ABackupWhoseNameTagOrUseCannotBeReadStopsAndWritesNothing) {
    TempFolder folder;
    const std::string file = (*folder / "all.brisko_all").string();
    struct Case {
        Target What;
        bool CutShort;
        int Count;
        bool Saved;
    };
    // During the backup each slot is selected and read again (its tag and name, three
    // attempts each) before the backup reads the block's own: six faults reach the backup's.
    const Case cases[] = {
        {Targets[0], false, 2, true}, {Targets[0], true, 6, false},  {Targets[1], false, 6, false},
        {Targets[1], true, 2, true},  {Targets[3], false, 3, false}, {Targets[3], true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.What.What) + (c.CutShort ? ", short x" : ", garbage x") +
                     std::to_string(c.Count));
        std::filesystem::remove(file);
        headless::ResetModalScript();
        headless::ScriptFileDialog({file, 0, true, {}});
        Command(CmdMainTab, MainTabSetlist);
        Pedal().FaultRepliesTo(c.What.Category, c.What.Command, c.Count, c.CutShort);
        Command(CmdExportOrSaveAll, 0);
        Command(CmdMainTab, MainTabPreset);
        Pedal().FaultRepliesTo(0, 0, 0, false);
        EXPECT_EQ(std::filesystem::exists(file), c.Saved);
        const std::vector<std::string> texts = BoxTexts();
        bool stopped = false;
        for (const std::string& text : texts)
            stopped = stopped || text.rfind("The backup stopped after", 0) == 0;
        EXPECT_EQ(stopped, !c.Saved);
        if (!c.Saved)
            continue;
        // No block holds a repeated command: its magic appears nowhere in the file.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find("\x4F\x0E\xB0\x3E"), std::string::npos);
        EXPECT_NE(bytes.find("My Rhythm Trem"), std::string::npos);
    }
}

} // namespace

/*
 * Checks the page's menus, slot buttons and text fields against expected items, ids and limits.
 * Flat menus are compared as plain lists of texts whose highest value is the last index, while
 * tree menus are compared through item ids, which can skip numbers and can sit inside submenus.
 * The tests look controls up by id and cast them to the class they expect. Where a loop indexes
 * into a menu, fatal size assertions come first, so a wrongly built menu ends the test instead of
 * being read out of range.
 */
#include <string>
#include <vector>

#include "editor/CPrefs.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCTextButton.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "tests/editor/PageFixture.h"

namespace {

class PageMenuTest : public PageTest {
protected:
    // The cast gives null when the control is of another class, so a wrong kind of menu shows up
    // in a null assertion.
    CCMenuSelector* List(uint32_t id) { return dynamic_cast<CCMenuSelector*>(Control(id)); }
    CCMenuSelectorEx* Tree(uint32_t id) { return dynamic_cast<CCMenuSelectorEx*>(Control(id)); }
};

// Copies a table of C strings so that it can be compared with a menu's items in one step. The
// braces pick the constructor that takes two iterators, because a pointer to pointers does not
// convert to a string. The table arrives as a bare pointer, so count must not exceed its length.
std::vector<std::string> Labels(const char* const* labels, uint32_t count) {
    return {labels, labels + count};
}

} // namespace

TEST_F(PageMenuTest, FixedListsHoldTheirItemsInOrder) {
    // Each row pairs one table with the ids that must show it, so controls sharing a table are
    // held to identical items. A table that grows or shrinks needs its count changed here as well.
    const struct {
        std::vector<uint32_t> Ids;
        std::vector<std::string> Items;
    } lists[] = {
        {{Param::PresetMidiOutChannel}, Labels(PresetMidiChannelItems, 17)},
        {{Param::MidiChannelIn}, Labels(MidiChannelInItems, 17)},
        {{Param::MidiChannelOut}, Labels(MidiChannelOutItems, 17)},
        {{Param::VolumeCurve, Param::ExpressionCurve}, Labels(CurveItems, 37)},
        {{Param::ActiveSetlist}, Labels(ActiveSetlistItems, 14)},
        {{Param::FootswitchAFunction, Param::FootswitchBFunction},
         Labels(FootswitchFunctionItems, 6)},
        {{Param::InstrumentType}, Labels(InstrumentItems, 3)},
        {{Param::PedalOnOffMode}, Labels(PedalOnOffItems, 4)},
        {{Param::BypassMode}, Labels(BypassModeItems, 3)},
        {{Param::HoldTime}, Labels(TimeItems, 9)},
        {{Param::Lfo1Waveform, Param::Lfo2Waveform}, Labels(WaveformItems, 8)},
        {{Param::Lfo1RateMultiplier, Param::Lo(Param::Lfo1RateMultiplier),
          Param::Hi(Param::Lfo1RateMultiplier), Param::Lfo2RateMultiplier,
          Param::Lo(Param::Lfo2RateMultiplier), Param::Hi(Param::Lfo2RateMultiplier)},
         Labels(RateMultiplierItems, 11)},
    };
    for (const auto& list : lists)
        for (uint32_t id : list.Ids) {
            CCMenuSelector* menu = List(id);
            // Fatal, because the next lines dereference the pointer; it ends the whole test, not
            // just this row.
            ASSERT_NE(menu, nullptr) << id;
            EXPECT_EQ(menu->Items, list.Items) << id;
            // The highest value is the last index, so 17 channel items give 16. The size is made
            // signed before the subtraction, which keeps an empty list from wrapping round.
            EXPECT_EQ(menu->Max, static_cast<int32_t>(list.Items.size()) - 1) << id;
        }
    // Spot checks of the tables themselves against the texts as given.
    EXPECT_EQ(List(Param::ExpressionCurve)->Items[9], "Linear");
    // The loop above takes its expected texts from the tables, so only literals can reveal a wrong
    // entry. Indexes 0 and 36 are the two ends of the 37 curve items.
    EXPECT_EQ(List(Param::ExpressionCurve)->Items[0], "Lo 9");
    EXPECT_EQ(List(Param::ExpressionCurve)->Items[19], "Lo-Hi 1");
    EXPECT_EQ(List(Param::ExpressionCurve)->Items[36], "Hi-Lo 9");
    EXPECT_EQ(List(Param::ActiveSetlist)->Items[13], "Setlist L");
    EXPECT_EQ(List(Param::HoldTime)->Items[8], "4.0s");
    EXPECT_EQ(List(Param::Lfo1Waveform)->Items[4], "Saw dn");
}

TEST_F(PageMenuTest, TreeMenusWithFixedItems) {
    // Joins id and label into one string per item, so a single comparison covers count, order, ids
    // and texts. Submenus are not looked at.
    auto idsAndLabels = [](CCMenuSelectorEx* menu) {
        std::vector<std::string> out;
        for (const MenuItem& item : menu->Items)
            out.push_back(std::to_string(item.Id) + "=" + item.Label);
        return out;
    };
    // This source menu has no Envelope, yet MIDI keeps id 3: ids name the source and are not
    // positions.
    EXPECT_EQ(idsAndLabels(Tree(Param::CompressorSource)),
              (std::vector<std::string>{"0=No control", "1=Pedal", "3=MIDI"}));
    for (uint32_t id : {Param::LfoSource, Param::VolumeSource, Param::LimiterSource})
        EXPECT_EQ(idsAndLabels(Tree(id)),
                  (std::vector<std::string>{"0=No control", "1=Pedal", "2=Envelope", "3=MIDI"}))
            << id;
    EXPECT_EQ(idsAndLabels(Tree(Param::LfoTempoClock)),
              (std::vector<std::string>{"0=Tempo", "1=Tap tempo", "2=MIDI sync"}));
}

// Controller menus: with a first item controller c has value c + 1, without it c.
TEST_F(PageMenuTest, ControllerMenus) {
    const struct {
        uint32_t Id;
        const char* First; // null: no first item
        bool ShortText;
    } menus[] = {{Param::PresetExpressionController, "Global", false},
                 {Param::Lfo1MidiController, "Off", true},
                 {Param::Lfo2MidiController, "Off", true},
                 {Param::VolumeMidiCc, "Off", true},
                 {Param::ExpressionController, "Off", false},
                 {Param::FootswitchController, "Off", false},
                 {Param::GateEnableController, "Off", false},
                 {Param::TunerController, "Off", false},
                 {Param::CompressorMidiController, nullptr, false},
                 {Param::LfoMidiController, nullptr, false},
                 {Param::VolumeMidiController, nullptr, false},
                 {Param::LimiterMidiController, nullptr, false},
                 {Param::FootswitchAController, nullptr, false},
                 {Param::FootswitchBController, nullptr, false}};
    const char* titles[] = {"14-bit controllers (Coarse)", "14-bit controllers (Fine)",
                            "7-bit controllers (64 - 95)", "7-bit controllers (96 - 127)"};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.Id);
        CCMenuSelectorEx* menu = Tree(m.Id);
        ASSERT_NE(menu, nullptr);
        // Index of the first controller group: 1 behind a first item, otherwise 0.
        size_t at = 0;
        if (m.First) {
            ASSERT_GE(menu->Items.size(), 1u);
            EXPECT_EQ(menu->Items[0].Label, m.First);
            EXPECT_EQ(menu->Items[0].Id, 0u);
            at = 1;
        }
        // Fatal, since the loop below indexes up to at + 3.
        ASSERT_EQ(menu->Items.size(), at + 4);
        // The first item takes id 0, so the controllers have to move up by one to stay distinct
        // from it.
        const uint32_t shift = m.First ? 1 : 0;
        for (uint32_t s = 0; s < 4; ++s) {
            const MenuItem& group = menu->Items[at + s];
            EXPECT_EQ(group.Label, titles[s]);
            ASSERT_NE(group.Submenu, nullptr);
            ASSERT_EQ(group.Submenu->Items.size(), 32u);
            for (uint32_t i = 0; i < 32; ++i) {
                // Groups hold 32 controllers each: group 2, item 2 is controller 66, which has id
                // 67 in a menu with a first item.
                const uint32_t c = 32 * s + i;
                const MenuItem& item = group.Submenu->Items[i];
                EXPECT_EQ(item.Id, c + shift);
                // Only the menus marked ShortText carry the bare controller number as a second
                // text; in the others it must be empty.
                EXPECT_EQ(item.AlternateText, m.ShortText ? std::to_string(c) : "");
            }
        }
        // The lookup goes by id and has to reach into the submenus, as the controllers stand
        // nowhere else. Controllers 7 and 39 lie 32 apart, and both are labelled Volume, one in
        // the coarse group and one in the fine group.
        EXPECT_EQ(menu->FindItem(7 + shift)->Label, "7:Volume");
        EXPECT_EQ(menu->FindItem(3 + shift)->Label, "3:(undefined)");
        EXPECT_EQ(menu->FindItem(32 + shift)->Label, "32:Bank Sel");
        EXPECT_EQ(menu->FindItem(39 + shift)->Label, "39:Volume");
        EXPECT_EQ(menu->FindItem(66 + shift)->Label, "66:Sustenuto Pedal");
        EXPECT_EQ(menu->FindItem(92 + shift)->Label, "92:Tremulo Level");
        EXPECT_EQ(menu->FindItem(127 + shift)->Label, "127:Poly Mode");
    }
}

TEST_F(PageMenuTest, ProgramChangeMenusOfTheSlots) {
    // Counting through the slots relies on their ids being consecutive.
    for (uint32_t id = Param::SetlistSlot1Program; id <= Param::SetlistSlot20Program; ++id) {
        SCOPED_TRACE(id);
        CCMenuSelectorEx* menu = Tree(id);
        ASSERT_NE(menu, nullptr);
        // One OFF item and eight groups of 16 programs.
        ASSERT_EQ(menu->Items.size(), 9u);
        EXPECT_EQ(menu->Items[0].Label, "OFF");
        EXPECT_EQ(menu->Items[0].Id, 0u);
        for (uint32_t s = 0; s < 8; ++s) {
            const MenuItem& group = menu->Items[1 + s];
            EXPECT_EQ(group.Label,
                      std::to_string(16 * s + 1) + " - " + std::to_string(16 * s + 16));
            ASSERT_NE(group.Submenu, nullptr);
            ASSERT_EQ(group.Submenu->Items.size(), 16u);
            for (uint32_t i = 0; i < 16; ++i) {
                // Id 0 means OFF, so programs count from 1 and the label equals the id: the last
                // group, s = 7, runs from 113 to 128.
                EXPECT_EQ(group.Submenu->Items[i].Id, 16 * s + i + 1);
                EXPECT_EQ(group.Submenu->Items[i].Label, std::to_string(16 * s + i + 1));
            }
        }
        EXPECT_TRUE(menu->NotifyOnModelUpdate);
    }
    // The preset menus of the slots wait for the device model's list.
    for (uint32_t id = Param::SetlistSlot1Preset; id <= Param::SetlistSlot20Preset; ++id)
        EXPECT_TRUE(Tree(id)->Items.empty()) << id;
    EXPECT_TRUE(Tree(Param::CurrentPreset)->Items.empty());
    EXPECT_TRUE(Tree(Param::BypassPreset)->Items.empty());
    EXPECT_TRUE(Tree(Param::CurrentPreset)->NotifyOnModelUpdate);
    EXPECT_TRUE(Tree(Param::BypassPreset)->NotifyOnModelUpdate);
}

TEST_F(PageMenuTest, SlotButtonsAreLatchingTextButtons) {
    for (uint32_t k = 1; k <= 20; ++k) {
        // Slot numbers start at 1 but the offset from the first button's id starts at 0, so slot
        // 20 is at offset 19.
        auto* button = dynamic_cast<CCTextButton*>(Control(Param::SetlistSlot1Button + (k - 1)));
        ASSERT_NE(button, nullptr) << k;
        EXPECT_EQ(button->Label, "slot " + std::to_string(k));
        EXPECT_EQ(button->Toggle, 1);
        EXPECT_EQ(button->OnFont, Page->OnFont);
        EXPECT_EQ(button->HoverFont, Page->HoverFont);
        EXPECT_EQ(button->TextAlign, 1u);
    }
    auto* description = dynamic_cast<CCTextCtrl*>(Control(Param::SetlistDescription));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->MaxLength, 32u);
    auto* name = dynamic_cast<CCTextCtrl*>(Control(Param::DeviceName));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->MaxLength, 15u);
    EXPECT_TRUE(Control(PotControlId)->FloatMode);
}

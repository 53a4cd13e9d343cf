/*
 * Exercises two selectors that open a popup menu when pressed: a flat one whose value is the index
 * of an item, and a tree with submenus whose value is an item's id. The answer is scripted first,
 * the press then runs the popup to its end inside Dispatch, and the record of what was offered is
 * turned into lines of text. A popup command is the index or id plus one, which leaves 0 to mean
 * dismissed. The last tests change the modal panel while a nested loop runs and expect the change
 * to wait until the loop is left.
 */
#include "ControlFixture.h"

#include <list>
#include <string>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCFont.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "platform/EventLoop.h"
#include "platform/modal/ModalScript.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Colours.h"

namespace {

using platform::PopupMenuItem;
using platform::PopupMenuItemKind;

// Each column has a red value of its own, so a drawn pixel shows which column of the bitmap it
// came from.
constexpr uint32_t MenuBitmap = 240;    // 60 x 16, red byte = column
constexpr uint32_t WholeParameter = 30; // an integer parameter, made by the tests that need it

// What the popup offered, one line per entry: "label" (a string item, its command in
// brackets, "*" when checked), "-" for a separator, "label>" followed by the submenu's lines
// indented.
void Describe(const std::vector<PopupMenuItem>& items, const std::string& indent,
              std::vector<std::string>& lines) {
    // Appends without clearing lines, which lets the call for a submenu add its entries right
    // after the parent's line, two spaces further in.
    for (const PopupMenuItem& item : items) {
        const std::string check = item.Checked ? "*" : "";
        switch (item.Kind) {
        case PopupMenuItemKind::Separator:
            lines.push_back(indent + "-");
            break;
        case PopupMenuItemKind::String:
            lines.push_back(indent + item.Label + " [" + std::to_string(item.Command) + "]" +
                            check);
            break;
        case PopupMenuItemKind::Submenu:
            lines.push_back(indent + item.Label + ">" + check);
            Describe(item.Submenu, indent + "  ", lines);
            break;
        }
    }
}

class MenuSelectorTest : public ControlTest {
protected:
    MenuSelectorTest() {
        std::vector<PixelBytes> columns;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 60; ++x)
                columns.push_back({0, 0, static_cast<uint8_t>(x)});
        Dib = MakePackedDIB(60, 16, 24, columns);
        Module.Add(resources::ResourceType::Bitmap, MenuBitmap, Dib);
        GetBitmapCache()->AddModule(&Module);
        platform::headless::ResetModalScript();
    }
    ~MenuSelectorTest() override {
        // The controls go while the module with their bitmaps is still registered. Clearing Panel
        // leaves nothing for a later delete to free twice.
        delete Panel;
        Panel = nullptr;
        GetBitmapCache()->RemoveModule(&Module);
        platform::headless::ResetModalScript();
    }

    CCMenuSelector* AddFlat(std::vector<const char*> labels, uint32_t id = CCID_NONE) {
        auto* menu = new CCMenuSelector(id, 10, 10, 90, 26, 0, 0, 0, nullptr, 0);
        menu->SetItems(labels.data(), static_cast<uint32_t>(labels.size()));
        Panel->AddChild(menu);
        return menu;
    }
    // Without a parent the selector goes into Panel, in the same rectangle as the flat one, so a
    // test that uses both has to remove the first before it presses the second.
    CCMenuSelectorEx* AddTree(uint32_t id = CCID_NONE, CCPageObject* parent = nullptr) {
        auto* menu = new CCMenuSelectorEx(id, CCRect{10, 10, 90, 26}, 0, 0, 0, nullptr, 0);
        (parent ? parent : Panel)->AddChild(menu);
        return menu;
    }
    // A press on the selector with the user's answer to the popup (0 dismisses it); the lines
    // of the popup it opened, or nothing when none opened.
    std::vector<std::string> Choose(CControl* menu, uint32_t command) {
        // The record of popups is counted first, so that one opened by an earlier press is not
        // taken for the result of this one.
        const size_t before = platform::headless::MenuCalls().size();
        // The popup runs inside the Dispatch that follows, so its answer must be waiting. To pick
        // an index or id, pass it plus one: 3 picks 2.
        platform::headless::ScriptMenuChoice(command);
        Dispatch(Mouse(CCMSG_LBUTTONDOWN, menu->Frame.left + 3, menu->Frame.top + 3));
        // Copied before the reset, which also takes away an answer that no popup used, so that it
        // cannot reach a later one.
        const std::vector<platform::headless::MenuCall> calls = platform::headless::MenuCalls();
        platform::headless::ResetModalScript();
        std::vector<std::string> lines;
        if (calls.size() > before)
            Describe(calls.back().Items, "", lines);
        return lines;
    }
    void Wheel(CControl* menu, int32_t delta) {
        CCMouseMsg wheel = Mouse(CCMSG_MOUSEWHEEL, menu->Frame.left + 3, menu->Frame.top + 3);
        // A negative delta travels as its unsigned bit pattern, -120 as 0xFFFFFF88, and has to be
        // read back as signed.
        wheel.Param1 = static_cast<uint32_t>(delta);
        Dispatch(wheel);
    }
    // Takes Param2 of each message sent, whatever its code, so call TakeSent after the setup and
    // before the action to be measured.
    std::vector<uint32_t> SentValues() {
        std::vector<uint32_t> values;
        for (const CCMsg& message : TakeSent())
            values.push_back(message.Param2);
        return values;
    }
    static std::string TextOf(CControl* control) {
        char text[64];
        control->GetText(text, sizeof text);
        return text;
    }
    // The pixels of a rectangle of the back buffer, drawn afresh on white.
    std::vector<uint32_t> Pixels(const CCRect& r) {
        // Whitening the whole buffer removes what an earlier draw left, so two results differ only
        // where the controls draw differently. The pixels come row by row.
        Manager.FillBuffer(White);
        Manager.DrawAll();
        std::vector<uint32_t> pixels;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                pixels.push_back(Manager.Pixel(x, y));
        return pixels;
    }
    // How a text looks where a selector writes it: a label drawn with the same font and
    // alignment in the same rectangle.
    std::vector<uint32_t> Reference(const char* text, const CCRect& rect, uint32_t align) {
        auto* label = new CCStaticTextCtrl(CCID_NONE, rect, CCDefaultPageFont(), 0, nullptr, 0);
        label->TextAlign = align;
        label->SetText(text);
        auto* page = new CCPageObject(0, 0, 100, 80);
        page->AddChild(label);
        // Panel is taken out of the manager for the drawing, as the selector under test lies in
        // the same rectangle and would be drawn too. It is only detached, not deleted, and goes
        // back before the function returns.
        CCPageObject* saved = Panel;
        Manager.DetachChild(saved);
        Manager.AddChild(page);
        std::vector<uint32_t> pixels = Pixels(rect);
        delete Manager.DetachChild(page);
        Manager.AddChild(saved);
        return pixels;
    }

    std::vector<uint8_t> Dib;
    resources::ResourceModule Module;
};

// ---- The flat selector ----

TEST_F(MenuSelectorTest, AChoiceIsNotifiedOnceWithItsIndex) {
    CCMenuSelector* menu = AddFlat({"x16", "x8", "x6"});
    menu->SetValue(1, {});
    TakeSent();
    // The star is on x8, the value before the choice; command 3 then gives index 2.
    EXPECT_EQ(Choose(menu, 3),
              (std::vector<std::string>{"x16 [1]", "x8 [2]*", "x6 [3]"}));
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Code, CCMSG_VALUE_CHANGED);
    EXPECT_EQ(sent[0].Param2, 2u);
    EXPECT_FLOAT_EQ(sent[0].Value, 2.0f);
    EXPECT_EQ(menu->Value, 2);
    EXPECT_EQ(TextOf(menu), "x6");
    EXPECT_EQ(Manager.Hover, menu);
}

TEST_F(MenuSelectorTest, ADismissedPopupSendsNothing) {
    CCMenuSelector* flat = AddFlat({"a", "b"});
    TakeSent();
    EXPECT_EQ(Choose(flat, 0).size(), 2u);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(flat->Value, 0);
    delete Panel->DetachChild(flat);

    CCMenuSelectorEx* tree = AddTree();
    tree->AddItem("One", 1, MenuItemNormal, nullptr);
    tree->SetValue(1, {});
    TakeSent();
    EXPECT_EQ(Choose(tree, 0).size(), 1u);
    // A command the menu does not offer is no choice either.
    EXPECT_EQ(Choose(tree, 77).size(), 1u);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(tree->Value, 1);
}

TEST_F(MenuSelectorTest, ANarrowedMaximumListsOnlyTheItemsUpToIt) {
    CCMenuSelector* menu = AddFlat({"a", "b", "c"});
    menu->Max = 1;
    EXPECT_EQ(Choose(menu, 0), (std::vector<std::string>{"a [1]*", "b [2]"}));
}

TEST_F(MenuSelectorTest, AnEmptySelectorOpensNoPopupAndShowsOnlyItsBackground) {
    auto* flat = new CCMenuSelector(CCID_NONE, 10, 10, 90, 26, MenuBitmap, 0, 0, nullptr, 0);
    // A count of 3 without an array counts as no items, and Max becomes 0 - 1 = -1.
    flat->SetItems(nullptr, 3);
    Panel->AddChild(flat);
    EXPECT_TRUE(Choose(flat, 1).empty());
    EXPECT_EQ(flat->Max, -1);
    delete Panel->DetachChild(flat);

    CCMenuSelectorEx* tree = AddTree();
    tree->AddItem("One", 1, MenuItemNormal, nullptr);
    tree->ClearItems();
    TakeSent();
    EXPECT_TRUE(Choose(tree, 2).empty());
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(MenuSelectorTest, TheWheelStepsTheIndexWithinTheItems) {
    CCMenuSelector* menu = AddFlat({"a", "b", "c"});
    TakeSent();
    Wheel(menu, -120); // toward the user: the next item
    Wheel(menu, -120);
    // The third step finds the end: the value stays at 2 and no message goes out, so the list
    // below has one 2 and not two.
    Wheel(menu, -120);
    EXPECT_EQ(menu->Value, 2);
    Wheel(menu, 120);
    EXPECT_EQ(menu->Value, 1);
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{1, 2, 1}));
    delete Panel->DetachChild(menu);
    // One item leaves nothing to step to.
    CCMenuSelector* single = AddFlat({"only"});
    Wheel(single, -120);
    EXPECT_EQ(single->Value, 0);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(MenuSelectorTest, ModelUpdatesTakeTheFormOfTheirParameter) {
    // Enters an integer parameter in the process's list for this test; the selector with the same
    // id is then expected to read its updates as whole numbers.
    PARAMETER whole(PARAMETER::IntegerInit{}, WholeParameter, &Process.Parameters, 0, 0, 10, 0u,
                    uint8_t{0});
    struct Case {
        uint32_t Id;
        uint32_t Param2;
        float Value;
        std::string Shown;
    };
    // In each case the field that should be ignored would give another label: with
    // FractionParameter, 1.0 shows b while the 0 in Param2 would show a; with the whole parameter,
    // Param2 = 2 shows c while the float 0.0 would show a.
    const std::vector<Case> cases = {
        {FractionParameter, 0, 1.0f, "b"}, // the float, rounded (the range is 1)
        {FractionParameter, 2, 0.4f, "a"},
        {WholeParameter, 2, 0.0f, "c"}, // an integer parameter's number
        {CCID_NONE, 0, 2.0f, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        CCMenuSelector* menu = AddFlat({"a", "b", "c"}, c.Id);
        TakeSent();
        CCMsg update(CCMSG_PARAMETER_UPDATE, c.Id, c.Param2, c.Value, nullptr);
        EXPECT_TRUE(menu->HandleMessage(&update));
        EXPECT_EQ(TextOf(menu), c.Shown);
        // An update from the model changes the value without a report back up.
        EXPECT_TRUE(TakeSent().empty());
        delete Panel->DetachChild(menu);
    }
}

TEST_F(MenuSelectorTest, TheCurrentLabelIsDrawnOverTheStretchedBackground) {
    const char* labels[] = {"first", "Wg"};
    auto* menu = new CCMenuSelector(CCID_NONE, 10, 10, 50, 26, MenuBitmap, 0, 0, nullptr, 0);
    menu->SetItems(labels, 2);
    menu->SetEndCapWidth(7);
    menu->SetFont(nullptr); // the background alone
    Panel->AddChild(menu);
    // The bitmap's columns 0..32, then its last 7 columns.
    const std::vector<uint32_t> row = Pixels({10, 11, 50, 12});
    // 33 pixels from the left and the end cap of 7 fill the width of 40, so x = 33 already reads
    // column 33 + 20 = 53. The shift by 16 puts the column number in the red byte.
    for (int32_t x = 0; x < 40; ++x)
        EXPECT_EQ(row[static_cast<size_t>(x)], static_cast<uint32_t>(x < 33 ? x : x + 20) << 16)
            << x;
    delete Panel->DetachChild(menu);

    // The label is what a label of the same font would draw there.
    auto* plain = new CCMenuSelector(CCID_NONE, 10, 10, 50, 26, 0, 0, 0, nullptr, 0);
    plain->SetItems(labels, 2);
    plain->SetValue(1, {});
    plain->TextAlign = TextAlignCentre;
    Panel->AddChild(plain);
    const CCRect rect{10, 10, 50, 26};
    EXPECT_EQ(Pixels(rect), Reference("Wg", rect, TextAlignCentre));
    // Shows that the comparison depends on the text; if neither side drew any, the check above
    // would pass as well.
    EXPECT_NE(Pixels(rect), Reference("first", rect, TextAlignCentre));
}

TEST_F(MenuSelectorTest, TextInsetsShrinkTheTextRectangle) {
    CCMenuSelectorEx* menu = AddTree();
    EXPECT_EQ(menu->TextRect, (CCRect{10, 10, 90, 26}));
    menu->SetTextInsets(2, 1);
    EXPECT_EQ(menu->TextRect, (CCRect{12, 11, 88, 25}));
    Panel->MoveBy(5, 0);
    EXPECT_EQ(menu->TextRect, (CCRect{17, 11, 93, 25}));
    auto* placed = new CCMenuSelectorEx(CCID_NONE, CCPoint{4, 5}, MenuBitmap, 0, 0, nullptr, 0);
    // Given a point only, the selector takes its size from the 60 by 16 bitmap: 4 + 60 = 64 and 5
    // + 16 = 21.
    EXPECT_EQ(placed->Frame, (CCRect{4, 5, 64, 21}));
    EXPECT_EQ(placed->TextRect, placed->Frame);
    EXPECT_EQ(placed->GetCursor({5, 6}), 300u);
    delete placed;
}

// ---- The tree selector ----

TEST_F(MenuSelectorTest, AddItemCapsIdsByKind) {
    CCMenuSelectorEx menu;
    struct Case {
        uint32_t Id;
        int32_t Type;
        uint32_t Stored;
        bool Submenu;
    };
    // A normal id is cut to 61439, a separator gets 65535 whatever was passed, and a submenu keeps
    // even 70000.
    const std::vector<Case> cases = {
        {100, MenuItemNormal, 100, false},      {61439, MenuItemNormal, 61439, false},
        {61440, MenuItemNormal, 61439, false},  {70000, MenuItemNormal, 61439, false},
        {5, MenuItemSeparator, 65535, false},   {70000, MenuItemSubmenu, 70000, true},
        {9, 42, 9, false}, // an unknown kind is a normal item
    };
    for (const Case& c : cases) {
        CCMenuSelectorEx* submenu = menu.AddItem("x", c.Id, c.Type, nullptr);
        EXPECT_EQ(menu.Items.back().Id, c.Stored) << c.Id << " " << c.Type;
        EXPECT_EQ(submenu != nullptr, c.Submenu);
        EXPECT_EQ(menu.Items.back().Submenu, submenu);
    }
    EXPECT_EQ(menu.ItemCount, cases.size());
    EXPECT_EQ(menu.Max, 61439);
    EXPECT_EQ(menu.Range, 1);
    menu.AddItem(nullptr, 3, MenuItemNormal, nullptr);
    EXPECT_EQ(menu.Items.back().Label, "");
}

TEST_F(MenuSelectorTest, TheClosedSelectorShowsTheAlternateTextAndThePopupTheLabel) {
    CCMenuSelectorEx* menu = AddTree();
    menu->AddItem("Preset 12 long name", 12, MenuItemNormal, "12");
    // An empty alternate text counts as none, so the closed selector falls back to the label.
    menu->AddItem("Plain", 13, MenuItemNormal, "");
    menu->TextAlign = TextAlignCentre;
    const CCRect rect = menu->Frame;
    menu->SetValue(12, {});
    EXPECT_EQ(Pixels(rect), Reference("12", rect, TextAlignCentre));
    // GetText gives the label even while the short text is drawn.
    EXPECT_EQ(TextOf(menu), "Preset 12 long name");
    EXPECT_EQ(Choose(menu, 0), (std::vector<std::string>{"Preset 12 long name [13]*", "Plain [14]"}));
    menu->SetValue(13, {});
    EXPECT_EQ(Pixels(rect), Reference("Plain", rect, TextAlignCentre));
    // A value that names no item shows no text.
    menu->SetValue(99, {});
    EXPECT_EQ(Pixels(rect), Reference("", rect, TextAlignCentre));
    EXPECT_EQ(TextOf(menu), "");
}

TEST_F(MenuSelectorTest, ChecksGoByLabelUnlessTheSelectorChecksById) {
    CCMenuSelectorEx* menu = AddTree();
    menu->AddItem("Same", 4, MenuItemNormal, nullptr);
    menu->AddItem("Same", 5, MenuItemNormal, nullptr);
    menu->AddItem("Other", 6, MenuItemNormal, nullptr);
    CCMenuSelectorEx* sub = menu->AddItem("More", 7, MenuItemSubmenu, nullptr);
    sub->AddItem("Same", 8, MenuItemNormal, nullptr);
    sub->AddItem("Deep", 9, MenuItemNormal, nullptr);
    menu->SetValue(5, {});
    // By label, ids 4 and 5 are both checked because they share the text of the current item; the
    // Same inside the submenu is not.
    EXPECT_EQ(Choose(menu, 0), (std::vector<std::string>{"Same [5]*", "Same [6]*", "Other [7]",
                                                         "More>", "  Same [9]", "  Deep [10]"}));
    menu->SetCheckById(true);
    EXPECT_EQ(Choose(menu, 0), (std::vector<std::string>{"Same [5]", "Same [6]*", "Other [7]",
                                                         "More>", "  Same [9]", "  Deep [10]"}));
    // Inside a submenu the item with the value is checked.
    menu->SetValue(9, {});
    EXPECT_EQ(Choose(menu, 0), (std::vector<std::string>{"Same [5]", "Same [6]", "Other [7]",
                                                         "More>", "  Same [9]", "  Deep [10]*"}));
}

TEST_F(MenuSelectorTest, AChoiceInASubmenuIsNotifiedWithItsId) {
    CCMenuSelectorEx* menu = AddTree();
    menu->AddItem("Off", 0, MenuItemNormal, nullptr);
    CCMenuSelectorEx* sub = menu->AddItem("1 - 16", 0, MenuItemSubmenu, nullptr);
    sub->AddItem("1", 1, MenuItemNormal, nullptr);
    sub->AddItem("2", 2, MenuItemNormal, nullptr);
    TakeSent();
    Choose(menu, 3);
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param2, 2u);
    EXPECT_FLOAT_EQ(sent[0].Value, 2.0f);
    EXPECT_EQ(TextOf(menu), "2");
    // PopupAt gives the choice without taking it.
    platform::headless::ScriptMenuChoice(2);
    // The result is the id, command 2 less one, and the screen point goes to the popup unchanged.
    EXPECT_EQ(menu->PopupAt({300, 200}), 1);
    EXPECT_EQ(platform::headless::MenuCalls().back().Screen, (CCPoint{300, 200}));
    EXPECT_EQ(menu->Value, 2);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(MenuSelectorTest, TheWheelStepsWithinTheCurrentItemsLevel) {
    CCMenuSelectorEx* menu = AddTree();
    menu->AddItem("A", 1, MenuItemNormal, nullptr);
    menu->AddItem("B", 2, MenuItemNormal, nullptr);
    menu->AddItem(nullptr, 0, MenuItemSeparator, nullptr);
    // Two levels result: 1, 2, 3 outside and 10, 11 inside. The wheel moves within one of them and
    // does not cross over, so 11 does not run on to E.
    CCMenuSelectorEx* sub = menu->AddItem("Sub", 20, MenuItemSubmenu, nullptr);
    sub->AddItem("C", 10, MenuItemNormal, nullptr);
    sub->AddItem(nullptr, 0, MenuItemSeparator, nullptr);
    sub->AddItem("D", 11, MenuItemNormal, nullptr);
    menu->AddItem("E", 3, MenuItemNormal, nullptr);
    struct Case {
        int32_t From;
        int32_t Delta;
        int32_t To;
    };
    const std::vector<Case> cases = {
        {2, -120, 3},  // over the separator and the submenu to the next normal item
        {3, -120, 3},  // the last of its level
        {3, 120, 2},   // back over the submenu
        {1, 120, 1},   // the first of its level
        {10, -120, 11}, // inside the submenu, over its separator
        {11, -120, 11}, // the submenu's last: it stays inside its level
        {11, 120, 10},
        {20, -120, 20}, // the submenu's own id names no item
        {99, -120, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From << " by " << c.Delta);
        // SetValue accepts a value that names no item, such as 20 or 99; the wheel then has no
        // place to start from and leaves it.
        menu->SetValue(c.From, {});
        TakeSent();
        Wheel(menu, c.Delta);
        EXPECT_EQ(menu->Value, c.To);
        EXPECT_EQ(SentValues().size(), c.From == c.To ? 0u : 1u);
    }
}

TEST_F(MenuSelectorTest, CopiedItemsAreTheSourcesOwnCopies) {
    CCMenuSelectorEx source;
    source.AddItem("Off", 0, MenuItemNormal, "-");
    source.AddItem(nullptr, 0, MenuItemSeparator, nullptr);
    CCMenuSelectorEx* sub = source.AddItem("Factory", 100, MenuItemSubmenu, "F");
    sub->AddItem("F01", 1, MenuItemNormal, "01");
    CCMenuSelectorEx* target = AddTree();
    target->AddItem("Kept", 50, MenuItemNormal, nullptr);
    // Copies are added after what the target already holds, so Kept stays first.
    target->CopyItems(&source);
    ASSERT_EQ(target->Items.size(), 4u);
    EXPECT_EQ(target->Items[0].Label, "Kept");
    EXPECT_EQ(target->Items[1].AlternateText, "-");
    EXPECT_EQ(target->Items[2].Id, MenuSeparatorId);
    EXPECT_EQ(target->Items[3].Id, 100u);
    EXPECT_EQ(target->Items[3].AlternateText, "F");
    ASSERT_NE(target->Items[3].Submenu, nullptr);
    // A different pointer means that the submenu was copied too; sharing it would leave the target
    // with a deleted submenu after source.ClearItems().
    EXPECT_NE(target->Items[3].Submenu, sub);
    source.ClearItems(); // the copy keeps its own submenu
    EXPECT_EQ(Choose(target, 0),
              (std::vector<std::string>{"Kept [51]", "Off [1]*", "-", "Factory>", "  F01 [2]"}));
    target->SetValue(1, {});
    EXPECT_EQ(TextOf(target), "F01");
}

// ---- Nested loops ----

// The window procedure's part: the window passes its timer ticks to the page manager.
class TickingWindow {
public:
    // The handler keeps a pointer to this object, so the destructor takes it off again; copying is
    // ruled out because the copy's destructor would remove the handler the original still needs.
    explicit TickingWindow(CCPageManager& manager) : Manager(manager) {
        platform::SetWindowHandler(manager.Window, [this](const platform::Event& event) {
            if (event.Type != platform::EventType::Timer)
                return;
            CCMsg tick(CCMSG_TIMER, event.TimerId);
            Manager.DispatchMessage(&tick);
        });
    }
    ~TickingWindow() { platform::SetWindowHandler(Manager.Window, nullptr); }
    TickingWindow(const TickingWindow&) = delete;
    TickingWindow& operator=(const TickingWindow&) = delete;

private:
    CCPageManager& Manager;
};

TEST_F(MenuSelectorTest, ADialogClosedWhileItsMenuIsOpenGoesOnlyAfterThePopupReturns) {
    TickingWindow window(Manager);
    auto* dialog = new CCModalPanel(CCRect{0, 0, 100, 80}, 0, 3, nullptr, 0);
    CCMenuSelectorEx* menu = AddTree(3, dialog);
    // Each label is a temporary string that ends with the statement, so the item has to hold a
    // copy.
    for (uint32_t slot = 0; slot < 3; ++slot)
        menu->AddItem(("U" + std::to_string(slot)).c_str(), 100 + slot, MenuItemNormal, nullptr);
    Manager.SetModal(dialog);
    // The device tick closes the dialog that OK asked to close, while the user is still in
    // its slot menu.
    int ticks = 0;
    bool openDuringPopup = false;
    Manager.OnHandle = [&](CCMsg* message) {
        if (message->Code != CCMSG_TIMER || message->Param1 != 4099)
            return false;
        ++ticks;
        // The request comes while the popup's loop is running inside the menu's own handler.
        // Carried out at once, it would delete the dialog and the menu under that handler, so the
        // manager puts it off.
        Manager.SetModal(nullptr);
        openDuringPopup = Manager.Modal == dialog;
        return true;
    };
    Manager.Platform->SetTimer(4099, 40);
    // Command 102 is id 101. The popup stays open for 100 ms, so the 40 ms timer ticks before the
    // choice is made.
    platform::headless::ScriptMenuChoice(102, 100);
    Manager.Handled.clear();
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 20, 15));
    Manager.Platform->KillTimer(4099);
    EXPECT_GE(ticks, 1);
    EXPECT_TRUE(openDuringPopup);
    EXPECT_EQ(Manager.Modal, nullptr);
    EXPECT_EQ(Manager.CountHandled(CCMSG_MODAL_CLOSED), 1);
    // The choice was made and reported before the dialog went.
    EXPECT_EQ(Manager.CountHandled(CCMSG_VALUE_CHANGED), 1);
    EXPECT_FALSE(Manager.InNestedLoop());
}

TEST_F(MenuSelectorTest, OutsideANestedLoopAModalChangeIsImmediate) {
    auto* first = new CCModalPanel(CCRect{0, 0, 50, 50}, 0, 3, nullptr, 0);
    Manager.SetModal(first);
    EXPECT_EQ(Manager.Modal, first);
    auto* second = new CCModalPanel(CCRect{0, 0, 50, 50}, 0, 3, nullptr, 0);
    // From here SetModal only notes the request, which is why first is still the modal panel after
    // it. Each EnterNestedLoop needs its LeaveNestedLoop, since the waiting request is carried out
    // there.
    Manager.EnterNestedLoop();
    Manager.SetModal(second);
    EXPECT_EQ(Manager.Modal, first);
    // A later request replaces the one that waits; the panel that never showed goes.
    Manager.SetModal(nullptr);
    // Only the last request counts: the dialog closes and second does not appear.
    Manager.LeaveNestedLoop();
    EXPECT_EQ(Manager.Modal, nullptr);
    Manager.SetModal(new CCModalPanel(CCRect{0, 0, 50, 50}, 0, 3, nullptr, 0));
    EXPECT_NE(Manager.Modal, nullptr);
    Manager.SetModal(nullptr);
    EXPECT_EQ(Manager.Modal, nullptr);
}

} // namespace

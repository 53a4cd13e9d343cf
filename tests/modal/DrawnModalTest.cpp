// The drawn message boxes and menus on the headless backend, driven by injected input the way
// a user drives them on the desktop. Each step runs from a timer tick of a helper window, since
// the box or menu holds the window thread in its nested loop meanwhile.

#include "framework/CCPlatform.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/MessageBox.h"
#include "platform/modal/ModalScript.h"
#include "platform/modal/PopupMenu.h"
#include "tests/modal/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Drawn : ::testing::Test {
    ScopedBackend Backend{BackendKind::Headless};
    WindowId Main = NoWindow;
    WindowId Driver = NoWindow;
    std::deque<std::function<void()>> Steps;
    int MainInput = 0;

    void SetUp() override {
        ASSERT_TRUE(Backend.Ok());
        headless::ResetModalScript();
        headless::UseDrawnModals(true);
        headless::SetScreenSize(1280, 1024);
        Main = CreateWindow(WindowDesc{WindowKind::Main, "Main", 100, 50, 640, 650});
        SetWindowHandler(Main, [this](const Event& e) { MainInput += e.IsInput(); });
        Driver = CreateWindow(WindowDesc{WindowKind::Dialog, "Driver", 0, 0, 1, 1});
        SetWindowHandler(Driver, [this](const Event& e) {
            if (e.Type != EventType::Timer || Steps.empty())
                return;
            auto step = std::move(Steps.front());
            Steps.pop_front();
            step();
        });
        SetTimer(Driver, 7, 10);
    }
    void TearDown() override { headless::ResetModalScript(); }

    // The window the piece opened holds the keyboard focus.
    WindowId Open() const { return GetFocusWindow(); }
    CCRect RectOf(WindowId w) const {
        CCRect r;
        GetWindowRect(w, r);
        return r;
    }
    void Key(uint32_t key) {
        Steps.push_back([this, key] {
            headless::InjectKey(Open(), key, true);
            headless::InjectKey(Open(), key, false);
        });
    }
    void Click(std::function<CCPoint(WindowId, CCRect)> where) {
        Steps.push_back([this, where] {
            const WindowId w = Open();
            const CCPoint p = where(w, RectOf(w));
            headless::InjectMouseMove(w, p);
            headless::InjectMouseDown(w, MouseButton::Left, p);
            headless::InjectMouseUp(w, MouseButton::Left, p);
        });
    }
    void Do(std::function<void(WindowId)> step) {
        Steps.push_back([this, step] { step(Open()); });
    }
};

// Buttons sit at the bottom right: 84 x 26, 8 apart, 16 from the edges.
CCPoint ButtonCentre(const CCRect& box, int fromRight) {
    return {box.Width() - 16 - 42 - fromRight * (84 + 8), box.Height() - 16 - 13};
}

} // namespace

TEST_F(Drawn, MessageBoxKeys) {
    struct Case {
        BoxStyle Style;
        std::vector<uint32_t> Keys;
        BoxAnswer Expected;
    };
    const Case cases[] = {
        {BoxStyle::OkCancelWarning, {vk::Return}, BoxAnswer::Ok},
        {BoxStyle::OkCancelWarning, {vk::Tab, vk::Return}, BoxAnswer::Cancel},
        {BoxStyle::OkCancelWarning, {vk::Tab, vk::Tab, vk::Space}, BoxAnswer::Ok},
        {BoxStyle::OkCancelWarning, {vk::Escape}, BoxAnswer::Cancel},
        {BoxStyle::YesNoInfo, {vk::Escape}, BoxAnswer::No},
        {BoxStyle::YesNoInfo, {vk::Right, vk::Return}, BoxAnswer::No},
        {BoxStyle::YesNoInfo, {'Y'}, BoxAnswer::Yes},
        {BoxStyle::OkError, {vk::Escape}, BoxAnswer::Ok},
    };
    for (const Case& c : cases) {
        for (uint32_t key : c.Keys)
            Key(key);
        EXPECT_EQ(ShowMessageBox(Main, "Brisko", "Question?", c.Style), c.Expected);
        Steps.clear();
    }
}

TEST_F(Drawn, MessageBoxClicksCentredOverTheOwnerWithTheCaption) {
    CCRect seen;
    uint32_t captionPixel = 0;
    Do([&](WindowId w) {
        seen = RectOf(w);
        captionPixel = headless::ScreenPixel(w, 3, 3);
        headless::InjectMouseDown(Main, MouseButton::Left, {5, 5}); // the owner is blocked
    });
    Click([](WindowId, CCRect r) { return ButtonCentre(r, 0); });
    EXPECT_EQ(ShowMessageBox(Main, "Brisko Warning",
                             "Do you want to discard any changes you "
                             "have made\nand return to the current preset?",
                             BoxStyle::OkCancelWarning),
              BoxAnswer::Cancel);
    EXPECT_EQ(captionPixel, 0x3C4650u);
    EXPECT_NEAR(seen.left + seen.Width() / 2.0, 100 + 320, 1);
    EXPECT_NEAR(seen.top + seen.Height() / 2.0, 50 + 325, 1);
    EXPECT_EQ(MainInput, 0);

    Click([](WindowId, CCRect r) { return ButtonCentre(r, 1); });
    EXPECT_EQ(ShowMessageBox(Main, "Brisko", "Reset?", BoxStyle::YesNoInfo), BoxAnswer::Yes);
    // A press on a button and a release elsewhere answers nothing.
    Do([](WindowId w) {
        CCRect r;
        GetWindowRect(w, r);
        headless::InjectMouseDown(w, MouseButton::Left, ButtonCentre(r, 1));
        headless::InjectMouseUp(w, MouseButton::Left, {5, 40});
    });
    Key(vk::Tab);
    Key(vk::Return);
    EXPECT_EQ(ShowMessageBox(Main, "Brisko", "Reset?", BoxStyle::YesNoInfo), BoxAnswer::No);
}

TEST_F(Drawn, MessageBoxClosedAnswersTheDismissal) {
    Do([](WindowId w) { headless::InjectClose(w); });
    EXPECT_EQ(ShowMessageBox(Main, "Brisko", "Continue?", BoxStyle::YesNoInfo), BoxAnswer::No);
}

// The main window raises itself when it is activated, as the program's main window does: the
// open box stays above it with the keyboard, and what the box covered is shown again as it goes.
TEST_F(Drawn, AnActivatedOwnerLeavesTheOpenBoxAboveItWithTheFocus) {
    SetWindowHandler(Main, [this](const Event& e) {
        MainInput += e.IsInput();
        if (e.Type == EventType::Activate && e.Active)
            RaiseWindow(Main);
    });
    for (const bool menu : {false, true}) {
        WindowId box = NoWindow;
        std::vector<std::string> log;
        WindowId focusAfterOwner = NoWindow;
        Do([&](WindowId w) {
            box = w;
            headless::ClearCallLog();
            Event activate;
            activate.Type = EventType::Activate;
            activate.Window = Main;
            activate.Active = true;
            headless::InjectEvent(activate);
        });
        Do([&](WindowId) {
            log = headless::CallLog();
            FocusWindow(Main);
            focusAfterOwner = GetFocusWindow();
            headless::ClearPresentedRects(Main);
        });
        Key(vk::Escape);
        if (menu)
            EXPECT_EQ(TrackPopupMenu(services_test::PresetMenu(), Main, {200, 200}), 0u);
        else
            EXPECT_EQ(ShowMessageBox(Main, "Brisko", "Continue?", BoxStyle::YesNoInfo),
                      BoxAnswer::No);
        SCOPED_TRACE(menu ? "menu" : "box");
        const auto has = [&](const std::string& line) {
            return std::find(log.begin(), log.end(), line) != log.end();
        };
        EXPECT_FALSE(has("raise " + std::to_string(Main)));
        EXPECT_TRUE(has("raise " + std::to_string(box)));
        EXPECT_TRUE(has("focus " + std::to_string(box)));
        EXPECT_EQ(focusAfterOwner, box);
        const std::vector<CCRect> shown = headless::PresentedRects(Main);
        EXPECT_NE(std::find(shown.begin(), shown.end(), CCRect{0, 0, 640, 650}), shown.end());
        Steps.clear();
    }
    // With no box open the main window comes up itself.
    headless::ClearCallLog();
    RaiseWindow(Main);
    const std::vector<std::string> log = headless::CallLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "raise " + std::to_string(Main)), log.end());
}

namespace {

using services_test::PresetMenu;

// Rows of the preset menu: item 0 at 3..25, the separator 25..34, the submenu 34..56, item 3
// 56..78, in the top window's client coordinates.
constexpr int32_t RowCentre[] = {14, 29, 45, 67};

} // namespace

TEST_F(Drawn, MenuItemAndSubmenuItemByClicks) {
    Click([](WindowId, CCRect) { return CCPoint{30, RowCentre[3]}; });
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 3u);

    // Resting on the submenu opens it to the right; its first row lies level with it.
    Do([](WindowId w) { headless::InjectMouseMove(w, {30, RowCentre[2]}); });
    Click([](WindowId, CCRect r) { return CCPoint{r.Width() + 20, RowCentre[2] + 22}; });
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 102u);
    EXPECT_EQ(MainInput, 0);
}

TEST_F(Drawn, OnlyASubmenuWithItemsShowsItsArrow) {
    // A decade of user presets left empty, beside one that holds a preset.
    PopupMenu full;
    full.AppendString(106, "05: ABC | Five");
    PopupMenu menu;
    menu.AppendSubmenu("P00 - P09", std::move(full));
    menu.AppendSubmenu("P10 - P19", PopupMenu());
    std::vector<int> arrowInk;
    Do([&](WindowId w) {
        const int32_t width = RectOf(w).Width();
        for (int32_t top : {3, 25}) {
            int ink = 0;
            for (int32_t y = top + 6; y <= top + 16; ++y)
                for (int32_t x = width - 17; x <= width - 12; ++x)
                    ink += (headless::ScreenPixel(w, x, y) & 0xFF) < 0x80;
            arrowInk.push_back(ink);
        }
        headless::InjectKey(w, vk::Escape, true);
        headless::InjectKey(w, vk::Escape, false);
    });
    EXPECT_EQ(TrackPopupMenu(menu, Main, {200, 200}), 0u);
    ASSERT_EQ(arrowInk.size(), 2u);
    EXPECT_GT(arrowInk[0], 10);
    EXPECT_EQ(arrowInk[1], 0);
}

TEST_F(Drawn, MenuDismissedByEscapeOrAClickOutside) {
    Key(vk::Escape);
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 0u);
    Click([](WindowId, CCRect) { return CCPoint{-50, -50}; });
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 0u);
    // The release of the press that opened the menu chooses nothing.
    Do([](WindowId w) { headless::InjectMouseUp(w, MouseButton::Left, {0, 0}); });
    Key(vk::Escape);
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 0u);
}

TEST_F(Drawn, MenuKeysAndWheel) {
    // Down skips the separator; Right opens the submenu on its first item.
    Key(vk::Down);
    Key(vk::Down);
    Key(vk::Right);
    Key(vk::Down);
    Key(vk::Return);
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 102u);
    Key(vk::Up);
    Key(vk::Return);
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 3u);
    Do([](WindowId w) { headless::InjectWheel(w, {30, 14}, -1); });
    Key(vk::Return);
    EXPECT_EQ(TrackPopupMenu(PresetMenu(), Main, {200, 200}), 1u);
}

TEST_F(Drawn, MenuTallerThanTheScreenScrolls) {
    PopupMenu menu;
    for (uint32_t i = 1; i <= 100; ++i)
        menu.AppendString(i, "Preset " + std::to_string(i));
    CCRect rect;
    Do([&](WindowId w) {
        rect = RectOf(w);
        headless::InjectWheel(w, {30, 100}, -1); // three rows down
    });
    // The first row under the top scroll arrow is now the fourth item.
    Click([](WindowId, CCRect) { return CCPoint{30, 16 + 11}; });
    EXPECT_EQ(TrackPopupMenu(menu, Main, {200, 300}), 4u);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.Height(), 1024);
    // The keyboard reaches the last item, scrolling it into view.
    Key(vk::Up);
    Key(vk::Return);
    EXPECT_EQ(TrackPopupMenu(menu, Main, {200, 300}), 100u);
}

TEST_F(Drawn, MenuAtTheScreenEdgeStaysOnTheScreen) {
    CCRect rect;
    Do([&](WindowId w) { rect = RectOf(w); });
    Key(vk::Escape);
    TrackPopupMenu(PresetMenu(), Main, {1270, 1020});
    EXPECT_LE(rect.right, 1280);
    EXPECT_LE(rect.bottom, 1024);
    EXPECT_GE(rect.left, 0);
}

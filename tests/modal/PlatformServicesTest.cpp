/*
 * Exercises the platform object and the free functions around it: timers, message boxes, the
 * hidden cursor of an endless drag, window placement, special folders and opening addresses. The
 * main window's handler stores its events in a list that the tests count. Time is simulated: it
 * moves when a test runs the clock forward or when a scripted box or menu stays open for a given
 * time. Questions are answered from a script filled before the call.
 */
#include "base/CCMsg.h"
#include "framework/CCPlatform.h"
#include "platform/Backend.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/ModalScript.h"
#include "platform/modal/PopupMenu.h"
#include "tests/modal/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;

namespace {

using services_test::BriskoName;
using services_test::Host;

// A headless main window whose handler plays the editor window's part: it disarms a one-shot
// timer before it dispatches the tick, as the window procedure does.
struct Services : ::testing::Test {
    // Members are built in this order: the backend first, then the host, then the platform object
    // that keeps a pointer to the host. The host's window is set only in SetUp, after all three
    // exist.
    ScopedBackend Backend{BackendKind::Headless};
    Host Manager;
    CCPlatform Platform{&Manager};
    std::vector<Event> Seen;
    // Lets a test run code from inside a tick, after the timer has been disarmed.
    std::function<void(uint32_t)> OnTick;

    void SetUp() override {
        ASSERT_TRUE(Backend.Ok());
        headless::ResetModalScript();
        SetApplicationNameSource(BriskoName);
        Manager.Window = CreateWindow(WindowDesc{WindowKind::Main, "Main", 100, 50, 640, 650});
        ASSERT_NE(Manager.Window, NoWindow);
        SetWindowHandler(Manager.Window, [this](const Event& e) {
            Seen.push_back(e);
            if (e.Type == EventType::Timer) {
                // Has to come before OnTick. The other way round, the disarming would cancel a
                // timer that the tick had just started again.
                Platform.BeforeTick(e.TimerId);
                if (OnTick)
                    OnTick(e.TimerId);
            }
        });
    }
    void TearDown() override {
        SetApplicationNameSource(nullptr);
        headless::ResetModalScript();
    }
    // The timer id is compared only for timer events; for other types the argument is ignored.
    int Count(EventType type, uint32_t timer = 0) const {
        return static_cast<int>(std::count_if(Seen.begin(), Seen.end(), [&](const Event& e) {
            return e.Type == type && (type != EventType::Timer || e.TimerId == timer);
        }));
    }
    // Dispatches after every millisecond, so each tick is handled at the moment it falls due and a
    // timer restarted in its tick counts from there.
    void Run(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            headless::AdvanceMs(1);
            DispatchPending();
        }
    }
};

bool LogHas(const std::string& line) {
    const auto log = headless::CallLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

} // namespace

TEST_F(Services, TimerBelow4097FiresOnceAndFromItUpRepeats) {
    // Both run at 10 ms for 100 ms: 4096 fires once and 4097 ten times. The ids are the two
    // neighbours of the border.
    EXPECT_NE(Platform.StartTimer(4096, 10), 0u);
    EXPECT_NE(Platform.SetTimer(4097, 10), 0u);
    Run(100);
    EXPECT_EQ(Count(EventType::Timer, 4096), 1);
    EXPECT_EQ(Count(EventType::Timer, 4097), 10);
    EXPECT_NE(Platform.StopTimer(4097), 0u);
    Run(50);
    EXPECT_EQ(Count(EventType::Timer, 4097), 10);
    EXPECT_EQ(Platform.KillTimer(4097), 0u); // no longer running
}

TEST_F(Services, OneShotTimerStartedAgainFromItsOwnTickFiresAgain) {
    int rearmed = 0;
    OnTick = [&](uint32_t id) {
        // Restarts on the first two ticks only, giving ticks at 400, 800 and 1200 ms. The 2000 ms
        // leave room for more, so a timer that wrongly repeated would be noticed.
        if (id == 256 && rearmed++ < 2)
            Platform.SetTimer(256, 400);
    };
    Platform.SetTimer(256, 400);
    Run(2000);
    EXPECT_EQ(Count(EventType::Timer, 256), 3);
}

TEST_F(Services, MessageBoxesCarryTheirCaptionsStylesAndAnswers) {
    headless::ScriptMessageBox(BoxAnswer::Ok);
    EXPECT_TRUE(Platform.Confirm("Discard?"));
    headless::ScriptMessageBox(BoxAnswer::Cancel);
    EXPECT_FALSE(Platform.Confirm("Discard?"));
    EXPECT_FALSE(Platform.Confirm("Unanswered: closed")); // no answer: as Escape
    headless::ScriptMessageBox(BoxAnswer::Yes);
    EXPECT_TRUE(Platform.AskYesNo("Reset?"));
    headless::ScriptMessageBox(BoxAnswer::No);
    EXPECT_FALSE(Platform.AskYesNo("Reset?"));
    // Nothing is scripted for this box; a notice answers 1 even so.
    EXPECT_EQ(Platform.Error("Failed"), 1);
    headless::ScriptMessageBox(BoxAnswer::Cancel); // closing a notice still answers OK
    EXPECT_EQ(Platform.Info("Done"), 1);

    const auto calls = headless::MessageBoxCalls();
    // Calls 0 to 2 are the Confirm boxes, 3 and 4 the yes/no questions, 5 the error and 6 the
    // info.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].Caption, "Brisko Warning");
    EXPECT_EQ(calls[0].Style, BoxStyle::OkCancelWarning);
    EXPECT_EQ(calls[0].Text, "Discard?");
    EXPECT_EQ(calls[0].Owner, Manager.Window);
    EXPECT_EQ(calls[3].Caption, "Brisko");
    EXPECT_EQ(calls[3].Style, BoxStyle::YesNoInfo);
    EXPECT_EQ(calls[5].Caption, "Brisko Error");
    EXPECT_EQ(calls[5].Style, BoxStyle::OkError);
    EXPECT_EQ(calls[6].Caption, "Brisko Info");
    EXPECT_EQ(calls[6].Style, BoxStyle::OkInfo);
}

TEST_F(Services, WithoutAnApplicationNameCaptionsAreTheSuffixes) {
    SetApplicationNameSource(nullptr);
    Platform.Confirm("a");
    Platform.AskYesNo("b");
    Platform.Error("c");
    const auto calls = headless::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 3u);
    // A caption is the application name followed by a suffix that brings its own blank. The yes/no
    // question has no suffix, so without a name nothing is left.
    EXPECT_EQ(calls[0].Caption, " Warning");
    EXPECT_EQ(calls[1].Caption, "");
    EXPECT_EQ(calls[2].Caption, " Error");
}

TEST_F(Services, DeviceTickGoesOnInsideAQuestionWhileTheOwnerGetsNoInput) {
    Platform.SetTimer(4099, 40);
    // A click that arrives while the question is open must not reach the page.
    headless::InjectMouseDown(Manager.Window, MouseButton::Left, {10, 10});
    // The box stays open for 200 ms, which makes 200 / 40 = 5 ticks.
    headless::ScriptMessageBox(BoxAnswer::Yes, 200);
    EXPECT_TRUE(Platform.AskYesNo("Update?"));
    EXPECT_EQ(Count(EventType::Timer, 4099), 5);
    EXPECT_EQ(Count(EventType::MouseDown), 0);
}

TEST_F(Services, DeviceTickGoesOnInsideAMenu) {
    Platform.SetTimer(4099, 40);
    PopupMenu menu;
    menu.AppendString(1, "One");
    menu.AppendString(2, "Two");
    // 120 ms at 40 ms each give 3 ticks; the one due exactly at the end counts.
    headless::ScriptMenuChoice(2, 120);
    EXPECT_EQ(TrackPopupMenu(menu, Manager.Window, {300, 300}), 2u);
    EXPECT_EQ(Count(EventType::Timer, 4099), 3);
}

TEST_F(Services, BoxDuringAnEndlessDragEndsTheDragFirst) {
    // Capture and hidden cursor together are the state of a control in the middle of an endless
    // drag.
    SetMouseCapture(Manager.Window, true);
    HideCursor(150, 150);
    ASSERT_FALSE(headless::CursorVisible());
    headless::ScriptMessageBox(BoxAnswer::Ok);
    Platform.Confirm("Overwrite?");
    DispatchPending();
    EXPECT_TRUE(headless::CursorVisible());
    EXPECT_TRUE(IsCursorShown());
    EXPECT_EQ(GetMouseCapture(), NoWindow);
    // The window that held the capture hears that it lost it, so its control lets go.
    EXPECT_EQ(Count(EventType::CaptureLost), 1);
}

TEST_F(Services, EndlessDragHidesOnceAndShowsAtTheLastAnchor) {
    // Puts the pointer away from both anchors, so the final position can only come from
    // ShowCursorAt.
    WarpCursor({400, 400});
    HideCursor(10, 20);
    HideCursor(30, 40); // only moves the anchor
    EXPECT_FALSE(headless::CursorVisible());
    CCMouseMsg move;
    move.ScreenX = 35;
    move.ScreenY = 38;
    CCPoint delta;
    // The movement is measured from the latest anchor (30, 40): 35 - 30 = 5 and 38 - 40 = -2.
    GetMouseDelta(&delta, &move);
    EXPECT_EQ(delta, (CCPoint{5, -2}));
    ShowCursorAt(30, 40);
    EXPECT_TRUE(headless::CursorVisible());
    EXPECT_EQ(headless::CursorPosition(), (CCPoint{30, 40}));
    // The system counter is back where it started: one hide makes the cursor disappear.
    EXPECT_EQ(ShowCursor(false), -1);
    // Balances the hide above so that the count ends where it began.
    ShowCursor(true);
}

TEST_F(Services, DragWarpsBackToTheAnchorAndShowsWhereTheCursorIs) {
    HideCursor(300, 200);
    // What the knob does after a step: the pointer goes back to the anchor.
    EXPECT_EQ(SetCursorPosition(300, 200), 1);
    CCPoint at;
    GetCursorScreenPos(&at);
    EXPECT_EQ(at, (CCPoint{300, 200}));
    // Moves off the anchor to tell the two ways of showing apart: ShowCursorAgain leaves the
    // pointer where it is, while ShowCursorAt moves it.
    SetCursorPosition(310, 190);
    ShowCursorAgain();
    EXPECT_TRUE(headless::CursorVisible());
    EXPECT_EQ(headless::CursorPosition(), (CCPoint{310, 190}));
    EXPECT_TRUE(IsCursorShown());
}

TEST_F(Services, ShowWhileShownDoesNothing) {
    WarpCursor({70, 80});
    // Cleared after the warp, so an empty log at the end speaks for the three calls below alone.
    headless::ClearCallLog();
    ShowCursorAt(5, 5);
    ShowCursorAgain();
    Platform.ShowCursorAtClient(1, 1);
    EXPECT_EQ(headless::CursorPosition(), (CCPoint{70, 80}));
    EXPECT_TRUE(headless::CallLog().empty());
}

TEST_F(Services, ShowAtClientConvertsFromTheManagersWindow) {
    HideCursor(0, 0);
    Platform.ShowCursorAtClient(20, 30);
    EXPECT_TRUE(headless::CursorVisible());
    // The window stands at (100, 50), so client (20, 30) is (120, 80) on the screen.
    EXPECT_EQ(headless::CursorPosition(), (CCPoint{120, 80}));
    CCPoint client;
    Platform.GetCursorClientPos(&client);
    EXPECT_EQ(client, (CCPoint{20, 30}));
}

TEST_F(Services, CursorShapesById) {
    headless::ClearCallLog();
    SetCursorById(300); // no such cursor: the shape stays
    EXPECT_TRUE(headless::CallLog().empty());
    SetCursorById(306);
    EXPECT_TRUE(LogHas("cursor hand"));
    SetCursorById(0);
    EXPECT_TRUE(LogHas("cursor arrow"));
}

TEST_F(Services, CenterWindowOnScreenTruncatesTheHalves) {
    headless::SetScreenSize(1281, 1024);
    const WindowId odd = CreateWindow(WindowDesc{WindowKind::Dialog, "d", 0, 0, 101, 51});
    CenterWindowOnScreen(odd);
    CCRect rect;
    ASSERT_TRUE(GetWindowRect(odd, rect));
    // Each half is truncated before subtracting. Vertically that matters: 512 - 25 = 487, while
    // (1024 - 51) / 2 would give 486.
    EXPECT_EQ(rect, (CCRect{640 - 50, 512 - 25, 640 - 50 + 101, 512 - 25 + 51}));
}

TEST_F(Services, SpecialFolders) {
    std::string path = "stale";
    // An id that gives no folder returns false and also clears the old path.
    EXPECT_FALSE(GetSpecialFolder(3, path, true));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(GetSpecialFolder(1, path, false));
    EXPECT_EQ(path, "");

    const auto base =
        std::filesystem::temp_directory_path() / ("services-data-" + std::to_string(getpid()));
    std::filesystem::remove_all(base);
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer. After that the pointer only
    // tells whether the variable was set, so that an unset one is removed again and not left
    // empty.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    // The folder was deleted above, so this call creates it. With true the path ends in a slash,
    // with false it does not.
    EXPECT_TRUE(GetSpecialFolder(0, path, true));
    EXPECT_EQ(path, (base / "data").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(base / "data"));
    EXPECT_TRUE(GetSpecialFolder(0, path, false));
    EXPECT_EQ(path, (base / "data").string());
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(base);
}

TEST_F(Services, ShellOpenHandsOnOnlyWebAddresses) {
    // Results up to 32 mean failure, as with ShellExecute on Windows. A plain path, a file address
    // and a null pointer are all refused.
    EXPECT_LE(ShellOpen("/bin/sh"), 32);
    EXPECT_LE(ShellOpen("file:///etc/passwd"), 32);
    EXPECT_LE(ShellOpen(nullptr), 32);
}

TEST(PlatformHelpers, AppendBackslashAppendsTheSeparatorBlindly) {
    // The path already ends in a separator and still gets another, so callers must know whether
    // one is there.
    std::string path = "/a/";
    AppendBackslash(path);
    EXPECT_EQ(path, "/a//");
    // Has no result to compare; the call only has to return.
    DebugPrintf("%s %d", "no output", 1);
}

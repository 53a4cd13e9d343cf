/*
 * Drives the platform layer through its headless backend, where the tests themselves control the
 * clock, the input and the screen. The fixture opens a main window whose events go into a
 * Recorder. A typical test injects input or advances the virtual clock, lets DispatchPending or a
 * loop deliver the results, and then checks the recorded events or the pixels shown. Some tests
 * replace the main window's handler to act in the middle of a delivery.
 */
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/DeviceChanges.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/MessageBox.h"
#include "platform/modal/ModalScript.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

// The handler captures this, so a Recorder must stay alive and in place for as long as a window
// may still call it.
struct Recorder {
    std::vector<Event> Seen;
    EventHandler Handler() {
        return [this](const Event& e) { Seen.push_back(e); };
    }
    int Count(EventType type) const {
        int n = 0;
        for (const Event& e : Seen)
            n += e.Type == type;
        return n;
    }
    // Tells timers apart by id, since several of them can run on one window.
    int Ticks(uint32_t id) const {
        int n = 0;
        for (const Event& e : Seen)
            n += e.Type == EventType::Timer && e.TimerId == id;
        return n;
    }
};

struct Headless : ::testing::Test {
    // Built with the fixture, before SetUp runs. SetUp then checks it, because a fatal ASSERT
    // cannot be used in a constructor.
    ScopedBackend Backend{BackendKind::Headless};
    WindowId Main = NoWindow;
    Recorder MainEvents;

    void SetUp() override {
        ASSERT_TRUE(Backend.Ok());
        // Later tests rely on this position and size. With the window at (100, 50), client point
        // (25, 35) is screen point (125, 85).
        Main = CreateWindow(WindowDesc{WindowKind::Main, "Main", 100, 50, 640, 650});
        ASSERT_NE(Main, NoWindow);
        SetWindowHandler(Main, MainEvents.Handler());
    }
};

// A bottom-up 32-bit buffer whose pixel (x, y), counted from the top, is Colour(x, y).
struct BackBuffer {
    int32_t Width, Height;
    std::vector<uint8_t> Bytes;
    BackBuffer(int32_t width, int32_t height)
        : Width(width), Height(height), Bytes(static_cast<size_t>(width) * height * 4) {}
    // Each pixel gets its own colour as long as y stays below 1000, so a copy shifted by one row
    // or column shows up. The largest buffer used here stays well below 2^24, so the value fits in
    // the three colour bytes.
    static uint32_t Colour(int32_t x, int32_t y) { return static_cast<uint32_t>(x * 1000 + y); }
    void Fill(uint32_t (*colour)(int32_t, int32_t) = Colour) {
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x) {
                uint32_t c = colour(x, y);
                // Rows are stored from the bottom up: in a buffer 650 high, y = 0 goes into row
                // 649 and y = 649 into row 0.
                uint8_t* p = &Bytes[(static_cast<size_t>(Height - 1 - y) * Width + x) * 4];
                p[0] = c & 0xFF;         // B
                p[1] = (c >> 8) & 0xFF;  // G
                p[2] = (c >> 16) & 0xFF; // R
                p[3] = 0xFF;
            }
    }
    // Hands out a pointer into Bytes, so the buffer has to outlive the use of the view. One row
    // takes Width * 4 bytes.
    BackBufferView View() const { return BackBufferView{Bytes.data(), Width, Height, Width * 4}; }
};

} // namespace

// The clock starts 16 ms before the 32-bit wrap, so after 40 ms it reads 24. Unsigned subtraction
// still gives 40, which is why elapsed time has to be computed as a difference and not by
// comparing two readings.
TEST_F(Headless, VirtualClockWrapsAndSleepAdvancesIt) {
    headless::SetNowMs(0xFFFFFFF0u);
    uint32_t start = NowMs();
    SleepMs(40);
    EXPECT_EQ(NowMs() - start, 40u);
    EXPECT_LT(NowMs(), start); // wrapped
}

// A tick comes once the full period has passed: none at 39 ms, one at 40.
TEST_F(Headless, TimerRepeatsRestartsAndStopsAtKill) {
    ASSERT_TRUE(SetTimer(Main, 4099, 40));
    headless::AdvanceMs(39);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(4099), 0);
    headless::AdvanceMs(1);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(4099), 1);
    // Setting the id again restarts the period.
    headless::AdvanceMs(30);
    // The restart comes 30 ms into the period. After 30 ms more, 60 have passed since the last
    // tick but just 30 since the restart, so the second tick waits for the final 10.
    SetTimer(Main, 4099, 40);
    headless::AdvanceMs(30);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(4099), 1);
    headless::AdvanceMs(10);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(4099), 2);
    KillTimer(Main, 4099);
    headless::AdvanceMs(1000);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(4099), 2);
}

TEST_F(Headless, AtMostOneTickWaitsAndNoneArrivesAfterKill) {
    SetTimer(Main, 7, 10);
    SetTimer(Main, 8, 10);
    // A busy window thread: a handler that takes long while time goes on.
    WindowId second = CreateWindow(WindowDesc{WindowKind::Main, "Other", 0, 0, 10, 10});
    // Stands for a slow handler: while it deals with one key, the clock moves on by ten timer
    // periods.
    SetWindowHandler(second, [&](const Event&) { headless::AdvanceMs(100); });
    headless::InjectKey(second, 'A', true);
    headless::AdvanceMs(10);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(7), 1) << "ten periods passed in one handler, one tick waits";
    EXPECT_EQ(MainEvents.Ticks(8), 1);

    // A tick already in the queue is withdrawn by the kill, and by a restart.
    MainEvents.Seen.clear();
    // B and C are both queued before the round starts. B makes both timers due while C is still
    // waiting; C then kills timer 7 and restarts timer 8, so neither of the ticks caused by B may
    // arrive.
    SetWindowHandler(second, [&](const Event& e) {
        if (e.Key == 'B') {
            headless::AdvanceMs(20); // both timers are due; their ticks join the queue
        } else {
            KillTimer(Main, 7);
            SetTimer(Main, 8, 1000);
        }
    });
    headless::InjectKey(second, 'B', true);
    headless::InjectKey(second, 'C', true);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(7), 0);
    EXPECT_EQ(MainEvents.Ticks(8), 0);
    // The restarted timer has to work normally afterwards: its new period of 1000 ms brings one
    // tick.
    headless::AdvanceMs(1000);
    DispatchPending();
    EXPECT_EQ(MainEvents.Ticks(8), 1);
    EXPECT_FALSE(SetTimer(999, 1, 10)) << "unknown window";
}

// Whichever tick comes first kills the other timer, so the test holds for either order of delivery
// and expects one tick in total.
TEST_F(Headless, TicksQueuedBeforeAKillInTheSameRoundAreDropped) {
    SetTimer(Main, 5, 10);
    SetTimer(Main, 6, 10);
    // The first tick's handler kills the second timer, whose tick is already queued.
    SetWindowHandler(Main, [&](const Event& e) {
        MainEvents.Seen.push_back(e);
        if (e.Type == EventType::Timer)
            KillTimer(Main, e.TimerId == 5 ? 6 : 5);
    });
    headless::AdvanceMs(10);
    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::Timer), 1);
}

// Inside the nested loop the blocked window keeps its timers and device notices, loses its mouse,
// key and drop events for good, and gets its close request after the loop has ended. The dialog is
// not blocked and receives its key.
TEST_F(Headless, NestedLoopDeliversTimersAndDropsInputOfBlockedWindows) {
    Recorder dialogEvents;
    WindowId dialog =
        CreateWindow(WindowDesc{WindowKind::Dialog, "Question", 200, 200, 300, 120, Main, true});
    SetWindowHandler(dialog, dialogEvents.Handler());
    SetTimer(Main, 4099, 40);

    bool answered = false;
    int ticksInside = 0;
    SetWindowHandler(Main, [&](const Event& e) {
        MainEvents.Seen.push_back(e);
        if (e.Type == EventType::Timer) {
            ++ticksInside;
            // Injected on the first tick, so two more ticks pass before the loop ends and the
            // events have time to be delivered or dropped.
            if (ticksInside == 1) {
                // What the user does meanwhile.
                headless::InjectMouseDown(Main, MouseButton::Left, {10, 10});
                headless::InjectKey(Main, vk::Return, true);
                headless::InjectDrop(Main, {"/tmp/a.kpr"});
                headless::InjectClose(Main);
                headless::InjectKey(dialog, vk::Escape, true);
                RaiseDevicesChanged();
            }
            if (ticksInside == 3)
                answered = true;
        }
    });
    NestedLoopRules rules;
    rules.Blocked = {Main};
    // The test never advances the clock here, so the loop itself has to let time pass up to the
    // next timer.
    EXPECT_EQ(RunNestedLoop([&] { return answered; }, rules), NestedLoopResult::Done);
    EXPECT_EQ(ticksInside, 3) << "the device tick keeps running inside a question";
    EXPECT_EQ(MainEvents.Count(EventType::MouseDown), 0);
    EXPECT_EQ(MainEvents.Count(EventType::KeyDown), 0);
    EXPECT_EQ(MainEvents.Count(EventType::FilesDropped), 0);
    EXPECT_EQ(MainEvents.Count(EventType::Close), 0) << "closing waits for the box";
    EXPECT_EQ(MainEvents.Count(EventType::DevicesChanged), 1);
    EXPECT_EQ(dialogEvents.Count(EventType::KeyDown), 1);
    EXPECT_EQ(dialogEvents.Count(EventType::DevicesChanged), 1);

    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::Close), 1) << "and comes after it";
    EXPECT_EQ(MainEvents.Count(EventType::MouseDown), 0) << "input stays dropped";
}

// The box belongs to the editor, which is a child of Main. The rules name just the editor, yet the
// close request of Main has to wait too, so blocking must reach from the child up to its top-level
// window.
TEST_F(Headless, ABoxOwnedByAChildWindowBlocksItsWholeTopLevelWindow) {
    Recorder childEvents;
    WindowId editor =
        CreateWindow(WindowDesc{WindowKind::Child, "Editor", 0, 0, 640, 650, Main, true});
    SetWindowHandler(editor, childEvents.Handler());
    WindowId box =
        CreateWindow(WindowDesc{WindowKind::Dialog, "Question", 200, 200, 300, 120, editor, true});
    ASSERT_NE(box, NoWindow);

    SetTimer(box, 4097, 10);
    int ticks = 0;
    SetWindowHandler(box, [&](const Event& e) {
        if (e.Type != EventType::Timer)
            return;
        // The first tick injects the input, and the loop runs on to the third, so the input is
        // handled while the box is still open.
        if (++ticks == 1) {
            // The user clicks and turns the wheel over the editor and closes the main window.
            headless::InjectMouseDown(Main, MouseButton::Left, {100, 100});
            headless::InjectWheel(Main, {100, 100}, 1);
            headless::InjectClose(Main);
        }
    });
    NestedLoopRules rules;
    rules.Blocked = {editor};
    EXPECT_EQ(RunNestedLoop([&] { return ticks >= 3; }, rules), NestedLoopResult::Done);
    EXPECT_EQ(childEvents.Count(EventType::MouseDown), 0);
    EXPECT_EQ(childEvents.Count(EventType::Wheel), 0);
    EXPECT_EQ(MainEvents.Count(EventType::Close), 0) << "closing waits for the box";
    KillTimer(box, 4097);
    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::Close), 1);
}

// The same handler runs at two depths. The first tick, at depth 0, starts a nested loop whose
// condition is never met; the next tick arrives at depth 1 and posts the quit. The inner loop
// returns Quit without using it up, so RunLoop still ends with code 3.
TEST_F(Headless, NestedLoopEndsAtQuitAndTheOuterLoopSeesIt) {
    SetTimer(Main, 4097, 10);
    int depthSeen = 0;
    SetWindowHandler(Main, [&](const Event& e) {
        if (e.Type != EventType::Timer)
            return;
        if (NestedLoopDepth() == 0) {
            NestedLoopRules rules;
            rules.Blocked = {Main};
            EXPECT_EQ(RunNestedLoop([] { return false; }, rules), NestedLoopResult::Quit);
        } else {
            depthSeen = NestedLoopDepth();
            PostQuit(3);
        }
    });
    EXPECT_EQ(RunLoop(), 3);
    EXPECT_EQ(depthSeen, 1);
}

TEST_F(Headless, TerminationCancelsTheOpenBoxAndThenClosesTheMainWindow) {
    // The script of answers is cleared here and again at the end, because the second scripted Yes
    // stays unused and could otherwise answer a box in a later test.
    headless::ResetModalScript();
    // The user would answer Yes, but only after five seconds.
    headless::ScriptMessageBox(BoxAnswer::Yes, 5000);
    headless::ScriptMessageBox(BoxAnswer::Yes);
    SetTimer(Main, 4097, 10);
    const uint32_t start = NowMs();
    std::vector<BoxAnswer> answers;
    bool asked = false;
    SetWindowHandler(Main, [&](const Event& e) {
        MainEvents.Seen.push_back(e);
        if (e.Type == EventType::Close)
            PostQuit(0);
        if (e.Type != EventType::Timer)
            return;
        // Reached by a tick that arrives while the first box is open, since a message box runs a
        // nested loop of its own.
        if (NestedLoopDepth() > 0) {
            // Asked from another thread, as the signal handler does.
            std::thread([] { RequestTermination(); }).join();
            return;
        }
        if (asked)
            return;
        asked = true;
        answers.push_back(ShowMessageBox(Main, "Brisko", "Are you sure?", BoxStyle::YesNoInfo));
        // Nothing is asked any more once the program is ending.
        answers.push_back(ShowMessageBox(Main, "Brisko", "And this?", BoxStyle::YesNoInfo));
        EXPECT_EQ(MainEvents.Count(EventType::Close), 0) << "not while the box's caller runs";
    });
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_TRUE(TerminationRequested());
    // Both answers are No although Yes was scripted. The first box is cancelled, and the second
    // returns at once without being shown, which is why just one call is on record.
    EXPECT_EQ(answers, (std::vector<BoxAnswer>{BoxAnswer::No, BoxAnswer::No}));
    EXPECT_EQ(headless::MessageBoxCalls().size(), 1u);
    EXPECT_EQ(MainEvents.Count(EventType::Close), 1);
    // Measured on the virtual clock: the box did not wait out the scripted five seconds.
    EXPECT_LT(NowMs() - start, 1000u);
    headless::ResetModalScript();
}

// A loop with PaintOnly shows waiting presents but holds back tasks and timer ticks. They are kept
// and not lost: the next DispatchPending runs the task and delivers the tick.
TEST_F(Headless, PaintOnlyLoopHoldsEverythingButPresents) {
    SetTimer(Main, 4099, 10);
    BackBuffer buffer(640, 650);
    buffer.Fill();
    bool finished = false;
    std::thread painter([&] {
        PresentRect(Main, buffer.View(), CCRect{0, 0, 40, 40});
        PostTask([&] { finished = true; });
    });
    // Joined first, so that the present and the task are both waiting when the loop starts.
    painter.join();
    headless::AdvanceMs(10); // the tick is due inside the loop, and waits
    NestedLoopRules rules;
    rules.PaintOnly = true;
    int rounds = 0;
    // The condition counts how often it is asked and is met on the fourth time, which gives the
    // loop a few rounds to deliver something it should hold back.
    RunNestedLoop([&] { return ++rounds > 3; }, rules);
    EXPECT_EQ(headless::ScreenPixel(Main, 5, 7), BackBuffer::Colour(5, 7));
    EXPECT_EQ(MainEvents.Ticks(4099), 0);
    EXPECT_FALSE(finished);
    DispatchPending();
    EXPECT_TRUE(finished);
    EXPECT_EQ(MainEvents.Ticks(4099), 1);
}

TEST_F(Headless, PresentCopiesTheBottomUpBufferClippedToBufferAndWindow) {
    BackBuffer buffer(700, 600); // wider than the window, shorter than it
    buffer.Fill();
    // The left edge is cut from -10 to 0, the right from 800 to the window's 640, and the bottom
    // from 700 to the buffer's 600. What remains is {0, 590, 640, 600}.
    ASSERT_TRUE(PresentRect(Main, buffer.View(), CCRect{-10, 590, 800, 700}));
    EXPECT_EQ(headless::ScreenPixel(Main, 0, 590), BackBuffer::Colour(0, 590));
    EXPECT_EQ(headless::ScreenPixel(Main, 639, 599), BackBuffer::Colour(639, 599));
    EXPECT_EQ(headless::ScreenPixel(Main, 0, 600), 0u) << "below the buffer";
    EXPECT_EQ(headless::ScreenPixel(Main, 0, 589), 0u) << "above the rectangle";
    ASSERT_EQ(headless::PresentedRects(Main).size(), 1u);
    EXPECT_EQ(headless::PresentedRects(Main)[0], (CCRect{0, 590, 640, 600}));
    EXPECT_FALSE(PresentRect(999, buffer.View(), CCRect{0, 0, 1, 1}));
}

// A present from another thread is queued and returns at once. Nothing is on the screen until the
// window thread dispatches, and by then both rectangles are shown together.
TEST_F(Headless, PresentFromAnotherThreadIsShownByTheWindowThread) {
    BackBuffer buffer(640, 650);
    buffer.Fill();
    std::thread fade([&] {
        EXPECT_TRUE(PresentRect(Main, buffer.View(), CCRect{100, 100, 140, 140}));
        EXPECT_TRUE(PresentRect(Main, buffer.View(), CCRect{300, 300, 340, 340}));
    });
    // If PresentRect waited for the window thread, this join would never return, because the
    // window thread is the one waiting here.
    fade.join(); // the fade thread never waited for us
    EXPECT_EQ(headless::ScreenPixel(Main, 120, 120), 0u);
    DispatchPending();
    EXPECT_EQ(headless::ScreenPixel(Main, 120, 120), BackBuffer::Colour(120, 120));
    EXPECT_EQ(headless::ScreenPixel(Main, 339, 339), BackBuffer::Colour(339, 339));
    EXPECT_EQ(headless::PresentedRects(Main).size(), 1u) << "both requests in one copy";
}

// The squares overlap between 150 and 200. The point (120, 120) lies in the older one alone, (240,
// 240) in the newer one alone and (170, 170) in both, where the newer has to win even though the
// older was still waiting.
TEST_F(Headless, AWindowThreadPresentShowsWhatWaitsAndDrawsOverIt) {
    BackBuffer older(640, 650), newer(640, 650);
    older.Fill([](int32_t, int32_t) -> uint32_t { return 0x112233; });
    newer.Fill([](int32_t, int32_t) -> uint32_t { return 0x445566; });
    std::thread fade([&] {
        EXPECT_TRUE(PresentRect(Main, older.View(), CCRect{100, 100, 200, 200}));
    });
    fade.join();
    ASSERT_TRUE(PresentRect(Main, newer.View(), CCRect{150, 150, 250, 250}));
    EXPECT_EQ(headless::ScreenPixel(Main, 120, 120), 0x112233u) << "the waiting present";
    EXPECT_EQ(headless::ScreenPixel(Main, 170, 170), 0x445566u) << "the later one over it";
    EXPECT_EQ(headless::ScreenPixel(Main, 240, 240), 0x445566u);
    EXPECT_EQ(headless::PresentedRects(Main).size(), 1u);
    // The window thread's turn for the waiting present comes and leaves the screen as it is.
    DispatchPending();
    EXPECT_EQ(headless::ScreenPixel(Main, 170, 170), 0x445566u);
    EXPECT_EQ(headless::PresentedRects(Main).size(), 1u);
}

TEST_F(Headless, ColourKeyMakesExactlyMagentaTransparent) {
    SetColourKey(Main);
    BackBuffer buffer(640, 650);
    // The second band differs from magenta by one step of red and must stay opaque, so the
    // comparison has to be exact and allow no tolerance.
    buffer.Fill([](int32_t x, int32_t) -> uint32_t {
        return x < 10 ? 0xFF00FF : x < 20 ? 0xFE00FF : 0x123456;
    });
    PresentRect(Main, buffer.View(), CCRect{0, 0, 640, 650});
    EXPECT_TRUE(headless::IsTransparent(Main, 5, 300));
    EXPECT_FALSE(headless::IsTransparent(Main, 15, 300));
    EXPECT_FALSE(headless::IsTransparent(Main, 30, 300));
}

// Main sits at (100, 50) on the screen, child fills it, and inner starts at (20, 30). A press at
// (25, 35) in Main therefore reaches inner as client (5, 5) and screen (125, 85).
TEST_F(Headless, InputReachesTheChildUnderThePointWithClientAndScreenPoints) {
    Recorder childEvents;
    WindowId child =
        CreateWindow(WindowDesc{WindowKind::Child, "Window", 0, 0, 640, 650, Main, true});
    Recorder innerEvents;
    WindowId inner =
        CreateWindow(WindowDesc{WindowKind::Child, "Inner", 20, 30, 100, 50, child, true});
    SetWindowHandler(child, childEvents.Handler());
    SetWindowHandler(inner, innerEvents.Handler());

    headless::InjectMouseDown(Main, MouseButton::Left, {25, 35}, 1, true, false);
    // A press with a click count of 2 arrives as MouseDoubleClick in place of a MouseDown.
    headless::InjectMouseDown(Main, MouseButton::Left, {25, 35}, 2);
    // The point (300, 400) lies outside inner, so the move goes to child.
    headless::InjectMouseMove(Main, {300, 400}, false, true);
    DispatchPending();
    ASSERT_EQ(innerEvents.Seen.size(), 2u);
    EXPECT_EQ(innerEvents.Seen[0].Type, EventType::MouseDown);
    EXPECT_EQ(innerEvents.Seen[0].Client, (CCPoint{5, 5}));
    EXPECT_EQ(innerEvents.Seen[0].Screen, (CCPoint{125, 85}));
    EXPECT_TRUE(innerEvents.Seen[0].Shift);
    EXPECT_EQ(innerEvents.Seen[1].Type, EventType::MouseDoubleClick) << "and no second press";
    ASSERT_EQ(childEvents.Seen.size(), 1u);
    EXPECT_EQ(childEvents.Seen[0].Client, (CCPoint{300, 400}));
    EXPECT_TRUE(childEvents.Seen[0].Ctrl);

    // While captured, every mouse event goes to the capturing window, even far outside it.
    ASSERT_TRUE(SetMouseCapture(inner, true));
    headless::InjectMouseMove(Main, {600, 10});
    headless::InjectMouseUp(Main, MouseButton::Left, {600, 10});
    DispatchPending();
    ASSERT_EQ(innerEvents.Seen.size(), 4u);
    // (600, 10) less the origin of inner at (20, 30) gives (580, -20). Client points may be
    // negative or past the window's edge during a capture.
    EXPECT_EQ(innerEvents.Seen[2].Client, (CCPoint{580, -20}));
    EXPECT_EQ(innerEvents.Seen[3].Type, EventType::MouseUp);
    SetMouseCapture(inner, false);

    // Keys go to the window with the focus.
    FocusWindow(child);
    // Injected at Main but delivered to child, which has the focus. The text that follows arrives
    // as an event of its own with Character set, so it does not raise the KeyDown count.
    headless::InjectKey(Main, '5', true);
    headless::InjectText(Main, "5");
    DispatchPending();
    EXPECT_EQ(childEvents.Count(EventType::KeyDown), 1);
    EXPECT_EQ(childEvents.Seen.back().Character, uint32_t{'5'});
    EXPECT_EQ(MainEvents.Count(EventType::KeyDown), 0);
}

// Deactivating the window has to do both: send CaptureLost and clear the capture, so that
// GetMouseCapture names no window.
TEST_F(Headless, CaptureIsLostWhenTheWindowIsDeactivated) {
    SetMouseCapture(Main, true);
    Event deactivate;
    deactivate.Type = EventType::Activate;
    deactivate.Window = Main;
    deactivate.Active = false;
    headless::InjectEvent(deactivate);
    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::CaptureLost), 1);
    EXPECT_EQ(GetMouseCapture(), NoWindow);
}

// Parts of a notch add up until a whole one is reached: three times 0.4 is 1.2, which sends one
// notch of 120 and keeps 0.2. Adding -2.0 makes -1.8, which sends one notch the other way.
TEST_F(Headless, WheelGathersTouchpadMotionIntoNotches) {
    headless::InjectWheel(Main, {10, 10}, 0.4f);
    headless::InjectWheel(Main, {10, 10}, 0.4f);
    headless::InjectWheel(Main, {10, 10}, 0.4f);
    headless::InjectWheel(Main, {10, 10}, -2.0f);
    DispatchPending();
    ASSERT_EQ(MainEvents.Count(EventType::Wheel), 2);
    EXPECT_EQ(MainEvents.Seen[0].WheelDelta, 120);
    EXPECT_EQ(MainEvents.Seen[1].WheelDelta, -120) << "0.2 left over, then -1.8: one notch";
}

// The five raises come before the first dispatch and merge into one event per window. The dialog
// counts as a top-level window although Main owns it, so it gets an event of its own.
TEST_F(Headless, DeviceChangesInABurstArriveOnceAtEveryTopLevelWindow) {
    Recorder dialogEvents;
    WindowId dialog = CreateWindow(WindowDesc{WindowKind::Dialog, "Box", 0, 0, 10, 10, Main});
    SetWindowHandler(dialog, dialogEvents.Handler());
    std::thread udev([] {
        for (int i = 0; i < 5; ++i)
            RaiseDevicesChanged();
    });
    udev.join();
    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::DevicesChanged), 1);
    EXPECT_EQ(dialogEvents.Count(EventType::DevicesChanged), 1);
    // Once the burst has been delivered, a new raise has to count again.
    RaiseDevicesChanged();
    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::DevicesChanged), 2);
}

TEST_F(Headless, PostEventFromManyThreadsArrivesInOrderPerThread) {
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([t, this] {
            for (uint64_t i = 0; i < 100; ++i) {
                Event e;
                e.Type = EventType::User;
                e.Window = Main;
                // Code names the thread and Data its running number, so the order can be checked
                // afterwards.
                e.Code = t;
                e.Data = i;
                PostEvent(e);
            }
        });
    for (std::thread& t : threads)
        t.join();
    DispatchPending();
    ASSERT_EQ(MainEvents.Count(EventType::User), 400);
    std::vector<uint64_t> next(4, 0);
    // Keeps one expected number for each thread. Events of different threads may mix freely, but
    // those of one thread have to come as 0, 1, 2 and so on.
    for (const Event& e : MainEvents.Seen)
        EXPECT_EQ(e.Data, next[e.Code]++);
}

// The first key destroys the window while its handler is still running. The second key and the
// timer tick were meant for the same window and must vanish with it, so just one event is seen.
TEST_F(Headless, HandlerMayDestroyItsWindowAndItsQueuedEventsGo) {
    SetWindowHandler(Main, [&](const Event& e) {
        MainEvents.Seen.push_back(e);
        DestroyWindow(Main);
    });
    SetTimer(Main, 4099, 10);
    headless::InjectKey(Main, 'A', true);
    headless::InjectKey(Main, 'B', true);
    headless::AdvanceMs(10);
    DispatchPending();
    EXPECT_EQ(MainEvents.Seen.size(), 1u);
    EXPECT_FALSE(WindowExists(Main));
    EXPECT_FALSE(SetWindowHandler(Main, nullptr));
}

// The cursor is visible while the counter is at least 0, so two calls to hide it need two calls to
// show it again.
TEST_F(Headless, CursorCounterAndEndlessDrag) {
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_FALSE(headless::CursorVisible());
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_FALSE(headless::CursorVisible());
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_TRUE(headless::CursorVisible());

    // A knob drag: press at (200, 200) of the window, drag down 30 and right 5.
    headless::InjectMouseMove(Main, {200, 200});
    DispatchPending();
    // Client (200, 200) is screen (300, 250), since the window sits at (100, 50).
    CCPoint anchor = ClientToScreen(Main, {200, 200});
    ASSERT_TRUE(BeginEndlessDrag(anchor));
    EXPECT_FALSE(headless::CursorVisible());
    headless::InjectMouseMove(Main, {205, 230});
    DispatchPending();
    EXPECT_EQ(MainEvents.Seen.back().Screen, (CCPoint{anchor.x + 5, anchor.y + 30}));
    // The control warps back to the anchor; motion is measured from there again.
    EXPECT_TRUE(WarpCursor(anchor));
    headless::InjectMouseMove(Main, {205, 240});
    DispatchPending();
    // The pointer moved from (205, 230) to (205, 240), so just the 10 down is added to the anchor.
    // Without the warp the sum would have been 5 right and 40 down.
    EXPECT_EQ(MainEvents.Seen.back().Screen, (CCPoint{anchor.x, anchor.y + 10}));
    EXPECT_EQ(GetCursorScreenPos(), (CCPoint{anchor.x, anchor.y + 10}));
    EndEndlessDrag(anchor);
    EXPECT_TRUE(headless::CursorVisible());
    // Ending the drag puts the cursor back where it was pressed, however far the motion went.
    EXPECT_EQ(headless::CursorPosition(), anchor);
}

// The source knows one id, 302. For 300 it returns nothing, so SetImageCursor answers false and
// the log has no entry for it; the second request for 302 is therefore the last line.
TEST_F(Headless, ImageCursorsComeFromTheSourceAndUnknownIdsChangeNothing) {
    SetCursorImageSource([](uint16_t id) -> std::optional<CursorImage> {
        if (id != 302)
            return std::nullopt;
        return CursorImage{2, 2, 1, 1, {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}};
    });
    headless::ClearCallLog();
    EXPECT_TRUE(SetCursor(SystemCursor::Hand));
    EXPECT_TRUE(SetImageCursor(302));
    EXPECT_FALSE(SetImageCursor(300));
    EXPECT_TRUE(SetImageCursor(302));
    EXPECT_EQ(headless::CallLog(),
              (std::vector<std::string>{"cursor hand", "cursor image 302", "cursor image 302"}));
}

TEST_F(Headless, WindowPlacementAndScreen) {
    headless::SetScreenSize(1920, 1080);
    EXPECT_EQ(GetScreenSize(), (CCPoint{1920, 1080}));
    ASSERT_TRUE(MoveWindow(Main, 640, 215));
    CCRect rect;
    ASSERT_TRUE(GetWindowRect(Main, rect));
    // Moving keeps the size: 640 + 640 = 1280 and 215 + 650 = 865.
    EXPECT_EQ(rect, (CCRect{640, 215, 1280, 865}));
    EXPECT_TRUE(SetTopmost(Main, true));
    EXPECT_TRUE(IsTopmost(Main));
    // IsMinimised reports the new state straight away, before a dispatch, while the Minimise and
    // Restore events are counted after DispatchPending.
    EXPECT_TRUE(MinimiseWindow(Main));
    EXPECT_TRUE(IsMinimised(Main));
    EXPECT_TRUE(RestoreWindow(Main));
    EXPECT_FALSE(IsMinimised(Main));
    DispatchPending();
    EXPECT_EQ(MainEvents.Count(EventType::Minimise), 1);
    EXPECT_EQ(MainEvents.Count(EventType::Restore), 1);
    EXPECT_FALSE(MoveWindow(999, 0, 0));
}

// The desktop backend on a real X server (Xvfb in the test run): what reaches the screen and
// what comes back from the X test tools.

#include "platform/Backend.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "platform/Programs.h"
#include "platform/Window.h"
#include "platform/sdl/SdlTesting.h"
#include "platform/sdl/XdndSource.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Xdotool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

using test_support::HandMove;
using test_support::Screenshot;

// A bottom-up 32-bit buffer filled by a function of the top-down point.
struct BackBuffer {
    int32_t Width, Height;
    std::vector<uint8_t> Bytes;
    template <typename Fn>
    BackBuffer(int32_t width, int32_t height, Fn colour)
        : Width(width), Height(height), Bytes(static_cast<size_t>(width) * height * 4) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t c = colour(x, y);
                uint8_t* p = &Bytes[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
                p[0] = c & 0xFF;
                p[1] = (c >> 8) & 0xFF;
                p[2] = (c >> 16) & 0xFF;
                p[3] = 0xFF;
            }
    }
    BackBufferView View() const { return BackBufferView{Bytes.data(), Width, Height, Width * 4}; }
};

bool Take(Screenshot& shot) {
    TempFolder folder;
    std::string file = (folder / "root.ppm").string();
    // The window stays painted while the tool runs.
    RunResult result = RunAndWait("import", {"-window", "root", "-depth", "8", "ppm:" + file});
    if (!result.Started || result.ExitCode != 0)
        return false;
    return test_support::ReadScreenshot(file, shot);
}

// Keeps the loop delivering for a while of real time: how the waits here let time pass, the
// window's loop running on the test's own thread.
void Deliver(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    WindowId ticker = CreateWindow(WindowDesc{WindowKind::Main, "ticker", 0, 0, 1, 1});
    SetTimer(ticker, 1, 5);
    RunNestedLoop([&] { return std::chrono::steady_clock::now() > end; }, {});
    DestroyWindow(ticker);
    DispatchPending();
}

// Delivers until the condition holds: an event arrived, the screen shows a pixel, the pointer
// or the focus is where it should be. False only when a hung test reaches the bound.
bool Await(const std::function<bool()>& condition) {
    return test_support::WaitUntil(condition, 10s, Deliver);
}

// Until the window is on the screen: the X server's first expose of it has arrived.
bool Shown(WindowId window) {
    bool exposed = false;
    SetWindowHandler(window,
                     [&](const Event& e) { exposed = exposed || e.Type == EventType::Paint; });
    const bool shown = Await([&] { return exposed; });
    SetWindowHandler(window, nullptr);
    return shown;
}

// The X window that has the keyboard's focus.
unsigned long FocusedXWindow() {
    std::string printed;
    test_support::RunXdotool({"getwindowfocus", "-f"}, &printed);
    return std::strtoul(printed.c_str(), nullptr, 10);
}

// Runs the work on a thread of its own while the loop keeps delivering; a ticking window keeps
// the loop awake to see the work end.
void RunBesideLoop(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread runner([&] {
        work();
        done = true;
        PostTask([] {});
    });
    WindowId ticker = CreateWindow(WindowDesc{WindowKind::Main, "ticker", 0, 0, 1, 1});
    SetTimer(ticker, 1, 5);
    RunNestedLoop([&] { return done.load(); }, {});
    DestroyWindow(ticker);
    runner.join();
}

// The user's hand, moving while the loop keeps delivering; the test then waits for what its
// moves make arrive.
bool Hand(const std::vector<HandMove>& moves) {
    bool done = false;
    RunBesideLoop([&] { done = test_support::RunHand(moves); });
    return done;
}
bool Xdotool(const std::vector<std::string>& arguments) {
    return Hand({{arguments}});
}

struct Desktop : ::testing::Test {
    std::unique_ptr<ScopedBackend> Backend;
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        Backend = std::make_unique<ScopedBackend>(BackendKind::Sdl);
        ASSERT_TRUE(Backend->Ok());
    }
    // A window on the screen.
    WindowId MakeWindow(WindowKind kind, int32_t left, int32_t top, int32_t width, int32_t height) {
        WindowDesc desc{kind, "Kestro Brisko", left, top, width, height};
        desc.Visible = true;
        desc.AcceptFiles = true;
        const WindowId window = CreateWindow(desc);
        EXPECT_TRUE(Shown(window));
        return window;
    }
};

} // namespace

TEST_F(Desktop, MagentaPixelsAreTransparentToTheEyeAndToTheMouse) {
    WindowId behind = MakeWindow(WindowKind::Main, 40, 40, 400, 400);
    ASSERT_NE(behind, NoWindow);
    BackBuffer green(400, 400, [](int32_t, int32_t) { return 0x00C000u; });
    PresentRect(behind, green.View(), CCRect{0, 0, 400, 400});

    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 200, 200);
    ASSERT_NE(main, NoWindow);
    ASSERT_TRUE(SetColourKey(main));
    // Left half magenta, except a near-magenta column that must stay.
    BackBuffer image(200, 200, [](int32_t x, int32_t) -> uint32_t {
        return x == 50 ? 0xFE00FFu : x < 100 ? 0xFF00FFu : 0xC00000u;
    });
    PresentRect(main, image.View(), CCRect{0, 0, 200, 200});

    Screenshot shot;
    EXPECT_TRUE(Await([&] {
        return Take(shot) && shot.At(120, 150) == 0x00C000u && shot.At(150, 150) == 0xFE00FFu &&
               shot.At(250, 150) == 0xC00000u && shot.At(60, 60) == 0x00C000u;
    }));
    EXPECT_EQ(shot.At(120, 150), 0x00C000u) << "the window behind shows through";
    EXPECT_EQ(shot.At(150, 150), 0xFE00FFu);
    EXPECT_EQ(shot.At(250, 150), 0xC00000u);
    EXPECT_EQ(shot.At(60, 60), 0x00C000u);

    int behindPresses = 0, mainPresses = 0;
    SetWindowHandler(behind,
                     [&](const Event& e) { behindPresses += e.Type == EventType::MouseDown; });
    SetWindowHandler(main, [&](const Event& e) { mainPresses += e.Type == EventType::MouseDown; });
    ASSERT_TRUE(Xdotool({"mousemove", "120", "150", "click", "1"}));
    EXPECT_TRUE(Await([&] { return behindPresses + mainPresses > 0; }));
    EXPECT_EQ(behindPresses, 1);
    EXPECT_EQ(mainPresses, 0);
    ASSERT_TRUE(Xdotool({"mousemove", "250", "150", "click", "1"}));
    EXPECT_TRUE(Await([&] { return mainPresses > 0; }));
    EXPECT_EQ(mainPresses, 1);

    // Later presents keep the shape: the magenta half turns red and becomes solid.
    BackBuffer red(200, 200, [](int32_t, int32_t) { return 0xC00000u; });
    PresentRect(main, red.View(), CCRect{0, 0, 100, 200});
    EXPECT_TRUE(Await([&] { return Take(shot) && shot.At(120, 150) == 0xC00000u; }));
    EXPECT_EQ(shot.At(120, 150), 0xC00000u);
    // And back: a present that turns a part magenta again cuts it out, past presents that left
    // the shape alone.
    PresentRect(main, red.View(), CCRect{100, 0, 200, 200});
    PresentRect(main, image.View(), CCRect{0, 100, 50, 200});
    EXPECT_TRUE(Await([&] {
        return Take(shot) && shot.At(120, 250) == 0x00C000u && shot.At(120, 150) == 0xC00000u;
    }));
    EXPECT_EQ(shot.At(120, 250), 0x00C000u);
    EXPECT_EQ(shot.At(120, 150), 0xC00000u);
}

TEST_F(Desktop, InputArrivesWithClientAndScreenPointsKeysAndTheWheel) {
    WindowId main = MakeWindow(WindowKind::Main, 300, 200, 640, 650);
    ASSERT_NE(main, NoWindow);
    std::vector<Event> seen;
    SetWindowHandler(main, [&](const Event& e) {
        if (e.Type != EventType::Paint && e.Type != EventType::Activate)
            seen.push_back(e);
    });
    ASSERT_TRUE(Xdotool({"mousemove", "350", "260", "click", "1", "click", "--repeat", "2",
                         "--delay", "60", "1", "click", "4", "click", "5"}));
    // The second turn of the wheel is the last of the input.
    EXPECT_TRUE(Await([&] {
        return std::count_if(seen.begin(), seen.end(),
                             [](const Event& e) { return e.Type == EventType::Wheel; }) >= 2;
    }));
    std::vector<Event> presses;
    int wheelSum = 0, wheels = 0;
    for (const Event& e : seen) {
        if (e.Type == EventType::MouseDown || e.Type == EventType::MouseDoubleClick)
            presses.push_back(e);
        if (e.Type == EventType::Wheel) {
            wheelSum += e.WheelDelta;
            ++wheels;
            EXPECT_EQ(std::abs(e.WheelDelta), 120);
        }
    }
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].Type, EventType::MouseDown);
    EXPECT_EQ(presses[0].Button, MouseButton::Left);
    EXPECT_EQ(presses[0].Client, (CCPoint{50, 60}));
    EXPECT_EQ(presses[0].Screen, (CCPoint{350, 260}));
    // Three quick presses: the second is the double click and comes only as that, the third
    // starts afresh.
    EXPECT_EQ(presses[1].Type, EventType::MouseDoubleClick);
    EXPECT_EQ(presses[2].Type, EventType::MouseDown);
    EXPECT_EQ(wheels, 2);
    EXPECT_EQ(wheelSum, 0);
    EXPECT_GT(seen.size(), 0u);

    seen.clear();
    FocusWindow(main);
    ASSERT_TRUE(Await([&] { return FocusedXWindow() == sdl::XWindowOf(main); }));
    ASSERT_TRUE(Xdotool({"key", "KP_5", "Return", "Delete", "shift+a", "Escape"}));
    // Escape's character is the last of the input.
    EXPECT_TRUE(Await([&] {
        return std::any_of(seen.begin(), seen.end(), [](const Event& e) {
            return e.Type == EventType::Character && e.Character == 27;
        });
    }));
    std::vector<uint32_t> keys, characters;
    for (const Event& e : seen) {
        if (e.Type == EventType::KeyDown)
            keys.push_back(e.Key);
        if (e.Type == EventType::Character)
            characters.push_back(e.Character);
    }
    // Numlock is off under Xvfb, yet the keypad 5 comes as the digit.
    EXPECT_EQ(keys,
              (std::vector<uint32_t>{'5', vk::Return, vk::Delete, vk::Shift, 'A', vk::Escape}));
    EXPECT_NE(std::find(characters.begin(), characters.end(), uint32_t{13}), characters.end());
    EXPECT_NE(std::find(characters.begin(), characters.end(), uint32_t{'A'}), characters.end());
    EXPECT_NE(std::find(characters.begin(), characters.end(), uint32_t{27}), characters.end());
}

TEST_F(Desktop, AnUnclaimedPressDragsTheWindow) {
    WindowId main = MakeWindow(WindowKind::Main, 300, 200, 640, 650);
    SetWindowHandler(main, [&](const Event& e) {
        if (e.Type == EventType::MouseDown && e.Button == MouseButton::Left)
            BeginWindowDrag(main);
    });
    ASSERT_TRUE(Hand({{{"mousemove", "350", "260"}, 100ms},
                      {{"mousedown", "1"}, 200ms},
                      {{"mousemove", "400", "280"}, 100ms},
                      {{"mousemove", "450", "300"}, 100ms},
                      {{"mouseup", "1"}}}));
    CCRect rect;
    EXPECT_TRUE(
        Await([&] { return GetWindowRect(main, rect) && rect.left == 400 && rect.top == 240; }));
    ASSERT_TRUE(GetWindowRect(main, rect));
    EXPECT_EQ(rect.left, 400);
    EXPECT_EQ(rect.top, 240);
    EXPECT_EQ(rect.Width(), 640);
}

TEST_F(Desktop, APresentShowsEveryPixelThatChangedWhereverItLies) {
    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 640, 650);
    BackBuffer grey(640, 650, [](int32_t, int32_t) { return 0x404040u; });
    PresentRect(main, grey.View(), CCRect{0, 0, 640, 650});
    Screenshot shot;
    EXPECT_TRUE(Await([&] { return Take(shot) && shot.At(100 + 200, 100 + 200) == 0x404040u; }));
    // Single pixels on both sides of the columns a present is checked in, and at the edges.
    const std::vector<CCPoint> changed = {{0, 0},    {31, 5},    {32, 9},    {63, 300},
                                          {64, 301}, {400, 649}, {639, 648}, {639, 0}};
    BackBuffer spotted(640, 650, [&changed](int32_t x, int32_t y) -> uint32_t {
        for (CCPoint p : changed)
            if (p.x == x && p.y == y)
                return 0x00E0A0u;
        return 0x404040u;
    });
    PresentRect(main, spotted.View(), CCRect{0, 0, 640, 650});
    const auto shows = [&](size_t first, uint32_t colour) {
        for (size_t i = first; i < changed.size(); ++i)
            if (shot.At(100 + changed[i].x, 100 + changed[i].y) != colour)
                return false;
        return true;
    };
    EXPECT_TRUE(Await([&] { return Take(shot) && shows(0, 0x00E0A0u); }));
    for (CCPoint p : changed)
        EXPECT_EQ(shot.At(100 + p.x, 100 + p.y), 0x00E0A0u) << p.x << "," << p.y;
    EXPECT_EQ(shot.At(100 + 200, 100 + 200), 0x404040u);
    // And back, in a present of a part that cuts a column in two.
    PresentRect(main, grey.View(), CCRect{20, 0, 640, 650});
    EXPECT_TRUE(Await([&] { return Take(shot) && shows(1, 0x404040u); }));
    EXPECT_EQ(shot.At(100, 100), 0x00E0A0u) << "outside the present";
    for (size_t i = 1; i < changed.size(); ++i)
        EXPECT_EQ(shot.At(100 + changed[i].x, 100 + changed[i].y), 0x404040u)
            << changed[i].x << "," << changed[i].y;
}

TEST_F(Desktop, APresentFromAnotherThreadReachesTheScreen) {
    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 640, 650);
    BackBuffer blue(640, 650, [](int32_t x, int32_t y) -> uint32_t {
        return x < 40 && y < 40 ? 0xFFFF00u : 0x0000C0u;
    });
    std::thread fade([&] { PresentRect(main, blue.View(), CCRect{0, 0, 640, 650}); });
    fade.join();
    Screenshot shot;
    EXPECT_TRUE(Await([&] {
        return Take(shot) && shot.At(110, 110) == 0xFFFF00u && shot.At(400, 700) == 0x0000C0u;
    }));
    EXPECT_EQ(shot.At(110, 110), 0xFFFF00u) << "top left is the top of the bottom-up buffer";
    EXPECT_EQ(shot.At(400, 700), 0x0000C0u);
}

TEST_F(Desktop, FilesDroppedByAFileManagerArriveAsOneEvent) {
    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 640, 650);
    std::vector<std::vector<std::string>> drops;
    SetWindowHandler(main, [&](const Event& e) {
        if (e.Type == EventType::FilesDropped)
            drops.push_back(e.Files);
    });
    unsigned long target = sdl::XWindowOf(main);
    ASSERT_NE(target, 0u);
    const std::vector<std::string> files = {"/home/u/a b.kpr", "/home/u/100%.kbk"};
    bool finished = false;
    RunBesideLoop([&] { finished = sdl::DropByXdnd(target, 300, 300, files); });
    EXPECT_TRUE(Await([&] { return !drops.empty(); }));
    EXPECT_TRUE(finished) << "the window took the drop";
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], files);
}

TEST_F(Desktop, DropsPassTheTranslationAsOneEvent) {
    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 640, 650);
    std::vector<std::vector<std::string>> drops;
    SetWindowHandler(main, [&](const Event& e) {
        if (e.Type == EventType::FilesDropped)
            drops.push_back(e.Files);
    });
    ASSERT_TRUE(sdl::SimulateDrop(main, {"/home/u/a b.kpr", "/home/u/c.kbk"}));
    EXPECT_TRUE(Await([&] { return !drops.empty(); }));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"/home/u/a b.kpr", "/home/u/c.kbk"}));
}

TEST_F(Desktop, CursorWarpsAndTheEndlessDragGathersMotion) {
    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 640, 650);
    std::vector<CCPoint> moves;
    SetWindowHandler(main, [&](const Event& e) {
        if (e.Type == EventType::MouseMove)
            moves.push_back(e.Screen);
    });
    ASSERT_TRUE(WarpCursor(CCPoint{300, 300}));
    EXPECT_TRUE(Await([] { return GetCursorScreenPos() == CCPoint{300, 300}; }));
    EXPECT_EQ(GetCursorScreenPos(), (CCPoint{300, 300}));
    EXPECT_TRUE(SetCursor(SystemCursor::SizeNS));
    ASSERT_TRUE(BeginEndlessDrag(CCPoint{300, 300}));
    moves.clear();
    ASSERT_TRUE(Xdotool({"mousemove_relative", "--", "0", "40"}));
    EXPECT_TRUE(Await([&] { return !moves.empty() && moves.back() == CCPoint{300, 340}; }));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (CCPoint{300, 340}));
    WarpCursor(CCPoint{300, 300});
    ASSERT_TRUE(Xdotool({"mousemove_relative", "--", "0", "-10"}));
    EXPECT_TRUE(Await([&] { return moves.back() == CCPoint{300, 290}; }));
    EXPECT_EQ(moves.back(), (CCPoint{300, 290}));
    EndEndlessDrag(CCPoint{300, 300});
    EXPECT_TRUE(Await([] { return GetCursorScreenPos() == CCPoint{300, 300}; }));
    EXPECT_EQ(GetCursorScreenPos(), (CCPoint{300, 300}));
}

// On a desktop scaled twice a pointer moved to absolute points one screen pixel apart moves half
// a pixel of the window's a step: an endless drag gathers every step, by relative motion or by
// absolute points.
TEST(ScaledDesktop, AnEndlessDragGathersMotionOfHalfAPixelAStep) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    ScopedEnv scale("BRISKO_SCALE", "2");
    ScopedBackend backend(BackendKind::Sdl);
    ASSERT_TRUE(backend.Ok());
    WindowDesc desc{WindowKind::Main, "Kestro Brisko", 50, 50, 400, 300};
    desc.Visible = true;
    const WindowId main = CreateWindow(desc);
    ASSERT_TRUE(Shown(main));
    std::vector<CCPoint> moves;
    SetWindowHandler(main, [&](const Event& e) {
        if (e.Type == EventType::MouseMove)
            moves.push_back(e.Screen);
    });
    for (const bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "absolute points" : "relative motion");
        // The pointer at the window's (150, 100): the screen's (400, 300).
        ASSERT_TRUE(Xdotool({"mousemove", "400", "300"}));
        EXPECT_TRUE(Await([] { return GetCursorScreenPos() == CCPoint{200, 150}; }));
        ASSERT_TRUE(BeginEndlessDrag(CCPoint{200, 150}));
        moves.clear();
        std::vector<HandMove> steps;
        for (int step = 1; step <= 41; ++step) {
            if (absolute)
                steps.push_back({{"mousemove", "400", std::to_string(300 + step)}, 10ms});
            else
                steps.push_back({{"mousemove_relative", "--", "0", "1"}, 10ms});
        }
        ASSERT_TRUE(Hand(steps));
        // 41 half pixels: 20 whole ones, and the half left over does not become one.
        EXPECT_TRUE(Await([&] { return !moves.empty() && moves.back() == CCPoint{200, 170}; }));
        test_support::Settle(200ms, Deliver);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back(), (CCPoint{200, 170}));
        EndEndlessDrag(CCPoint{200, 150});
        EXPECT_TRUE(Await([] { return GetCursorScreenPos() == CCPoint{200, 150}; }));
    }
}

TEST_F(Desktop, TerminationAsksTheMainWindowToClose) {
    WindowId main = MakeWindow(WindowKind::Main, 100, 100, 640, 650);
    WindowDesc box{WindowKind::Dialog, "Question", 200, 200, 300, 120, main, true};
    WindowId dialog = CreateWindow(box);
    ASSERT_TRUE(Shown(dialog));
    int mainCloses = 0, dialogCloses = 0;
    SetWindowHandler(main, [&](const Event& e) { mainCloses += e.Type == EventType::Close; });
    SetWindowHandler(dialog, [&](const Event& e) { dialogCloses += e.Type == EventType::Close; });
    std::raise(SIGTERM);
    EXPECT_TRUE(Await([&] { return mainCloses > 0; }));
    // The box is not asked to close, nor the main window twice.
    test_support::Settle(200ms, Deliver);
    EXPECT_EQ(mainCloses, 1);
    EXPECT_EQ(dialogCloses, 0);
}

// The editor window on the headless backend: every kind of input becomes the framework message
// the page tree expects, under the page manager's lock, and the back buffer reaches the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/CAudioEffect.h"
#include "editor/CCEditor.h"
#include "framework/CCBitmap.h"
#include "framework/CCEditCtrl.h"
#include "framework/CCFramework.h"
#include "framework/CCPageObject.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "tests/platform/TempFolder.h"

namespace {

using platform::EventType;
using platform::MouseButton;
namespace headless = platform::headless;

// What one message looked like when it reached the tree.
struct Seen {
    uint16_t Code = 0;
    bool Mouse = false;
    int32_t X = 0, Y = 0, ScreenX = 0, ScreenY = 0;
    uint8_t Shift = 0, Ctrl = 0;
    uint32_t Param1 = 0;
    // Worked out on arrival, because Source can change as the message travels on. For a press it
    // tells whether the object named by the message is the recorder.
    bool SourceIsMe = false;
    bool Locked = false;
};

// A control-sized object that claims presses inside it and records everything it is offered.
class Recorder : public CCPageObject {
public:
    // The tests use (150, 120) and (160, 130) as points inside this object and (10, 10) as one
    // outside it.
    Recorder(CCCriticalSection* lock) : CCPageObject(100, 100, 200, 200), Lock(lock) {}
    bool OnMessage(CCMsg* message) override {
        // Returning false leaves the message unclaimed, so recording it does not change where it
        // goes next.
        Record(message, false);
        return false;
    }
    bool OnMouse(CCMouseMsg* message) override {
        // Recorded before the probe is claimed below, so a probe's own entry has SourceIsMe false
        // and only the press that follows can show it true.
        Record(message, true);
        if (message->Code == CCMSG_HITPROBE && HitTest({message->X, message->Y})) {
            message->Source = this;
            return true;
        }
        return false;
    }
    // Swapping hands over the batch and leaves the list empty, so two calls in a row never return
    // the same message twice.
    std::vector<Seen> Take() {
        std::vector<Seen> taken;
        taken.swap(Messages);
        return taken;
    }

private:
    void Record(CCMsg* message, bool mouse) {
        Seen seen;
        seen.Code = message->Code;
        seen.Mouse = mouse;
        seen.Param1 = message->Param1;
        seen.SourceIsMe = message->Source == this;
        // This tells that the lock is held at this moment, not which thread holds it.
        seen.Locked = Lock->LockCount > 0;
        // The cast decides whether there are coordinates, not the mouse flag. Keys, timers and
        // other plain messages keep the zeros of a new Seen.
        if (auto* m = dynamic_cast<CCMouseMsg*>(message)) {
            seen.X = m->X;
            seen.Y = m->Y;
            seen.ScreenX = m->ScreenX;
            seen.ScreenY = m->ScreenY;
            seen.Shift = m->Shift;
            seen.Ctrl = m->Ctrl;
        }
        Messages.push_back(seen);
    }
    // The editor's own lock, handed in by the fixture. The recorder reads its count and does not
    // own it.
    CCCriticalSection* Lock;
    std::vector<Seen> Messages;
};

// Gives each test an open editor in a visible main window, with one recorder in its tree. The
// members below are built before the constructor body and destroyed after the destructor body, so
// the headless backend is there for the whole life of the framework, the window and the editor.
class EditorWindow : public ::testing::Test {
protected:
    EditorWindow() {
        InitFramework();
        platform::WindowDesc desc;
        desc.Width = CCEditor::EditorWidth;
        desc.Height = CCEditor::EditorHeight;
        // A position away from the origin keeps screen and window coordinates apart: the point
        // (150, 120) in the window is (250, 170) on the screen.
        desc.Left = 100;
        desc.Top = 50;
        desc.Visible = true;
        Main = platform::CreateWindow(desc);
        Effect = std::make_unique<CAudioEffect>();
        Editor = Effect->GetEditor();
        EXPECT_TRUE(Editor->open(Main));
        {
            // The page tree is changed only with the editor's lock held, here as in the tests
            // below.
            CCAutoLock lock(Editor->Lock);
            Editor->DrawingEnabled = 1;
            Editor->WindowReady = 1;
            Target = new Recorder(&Editor->Lock);
            Editor->AddChild(Target);
        }
        // What opening the window queued is delivered first and the log cleared after it, so that
        // a test finds only its own calls there. The other way round, the calls made by this
        // dispatch would stay in the log.
        platform::DispatchPending();
        headless::ClearCallLog();
    }
    ~EditorWindow() override {
        // Runs for every test, also after one that has closed the editor itself or replaced it
        // with one never opened, so close() has to accept both. The effect goes next, and the
        // framework last.
        Editor->close();
        Effect.reset();
        ExitFramework();
    }

    // Returns only what the injected input caused: older messages are thrown away first, and the
    // queue is emptied before the recorder is read. The dispatch runs on the test's own thread.
    std::vector<Seen> Deliver(const std::function<void()>& inject) {
        Target->Take();
        inject();
        platform::DispatchPending();
        return Target->Take();
    }
    // Looks for a whole line among everything logged since the constructor cleared the log, so a
    // false result covers the test up to this point and not just the last input.
    bool Logged(const std::string& line) const {
        for (const std::string& entry : headless::CallLog())
            if (entry == line)
                return true;
        return false;
    }

    TempFolder Config;
    // Reads the path of Config, which must therefore be declared before it. Settings looked up
    // through XDG_CONFIG_HOME then land in the temporary folder and not in the user's own.
    ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Config.operator*().string()};
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    platform::WindowId Main = platform::NoWindow;
    std::unique_ptr<CAudioEffect> Effect;
    // Obtained from Effect and not owned here. It has to be fetched again whenever Effect is
    // replaced.
    CCEditor* Editor = nullptr;
    Recorder* Target = nullptr;
};

// One input and the messages it should bring. At is in the main window's coordinates, and Button
// plays no part in a move.
struct MouseCase {
    const char* Name;
    EventType Type;
    MouseButton Button;
    CCPoint At;
    bool Shift, Ctrl;
    std::vector<uint16_t> Codes; // in order, as the recorder saw them
};

TEST_F(EditorWindow, MouseInputBecomesItsFrameworkMessage) {
    // The codes are written as numbers, so a changed constant fails here too. A left press on the
    // control brings two messages, the probe and then the press itself, while a middle press
    // brings none.
    const std::vector<MouseCase> cases = {
        {"move", EventType::MouseMove, MouseButton::None, {150, 120}, true, false, {261}},
        {"left press on a control",
         EventType::MouseDown,
         MouseButton::Left,
         {150, 120},
         false,
         true,
         {267, 257}},
        {"left release", EventType::MouseUp, MouseButton::Left, {150, 120}, false, false, {258}},
        {"left double click",
         EventType::MouseDoubleClick,
         MouseButton::Left,
         {150, 120},
         false,
         false,
         {264}},
        {"right press", EventType::MouseDown, MouseButton::Right, {150, 120}, true, true, {259}},
        {"right release", EventType::MouseUp, MouseButton::Right, {150, 120}, false, false, {260}},
        {"right double click",
         EventType::MouseDoubleClick,
         MouseButton::Right,
         {150, 120},
         false,
         false,
         {265}},
        {"middle press", EventType::MouseDown, MouseButton::Middle, {150, 120}, false, false, {}},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto seen = Deliver([&] {
            if (c.Type == EventType::MouseMove)
                headless::InjectMouseMove(Main, c.At, c.Shift, c.Ctrl);
            else if (c.Type == EventType::MouseUp)
                headless::InjectMouseUp(Main, c.Button, c.At, c.Shift, c.Ctrl);
            else
                headless::InjectMouseDown(Main, c.Button, c.At,
                                          c.Type == EventType::MouseDoubleClick ? 2 : 1, c.Shift,
                                          c.Ctrl);
        });
        // Stops the test on a mismatch, because the loop uses the same index for both lists. For
        // the middle press this is the whole check, as the loop then has nothing to visit.
        ASSERT_EQ(seen.size(), c.Codes.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].Code, c.Codes[i]);
            EXPECT_TRUE(seen[i].Mouse);
            EXPECT_TRUE(seen[i].Locked);
            EXPECT_EQ(seen[i].X, c.At.x);
            EXPECT_EQ(seen[i].Y, c.At.y);
            if (seen[i].Code == CCMSG_HITPROBE) {
                // The probe carries the point alone.
                EXPECT_EQ(seen[i].ScreenX, 0);
                EXPECT_FALSE(seen[i].SourceIsMe);
                continue;
            }
            EXPECT_EQ(seen[i].ScreenX, c.At.x + 100);
            EXPECT_EQ(seen[i].ScreenY, c.At.y + 50);
            EXPECT_EQ(seen[i].Shift, c.Shift ? 1 : 0);
            EXPECT_EQ(seen[i].Ctrl, c.Ctrl ? 1 : 0);
            // The press names the object that claimed the probe just before.
            EXPECT_EQ(seen[i].SourceIsMe, seen[i].Code == CCMSG_LBUTTONDOWN);
        }
    }
}

TEST_F(EditorWindow, ClaimedPressesCaptureTheMouseAndReleasesLetGo) {
    const std::string capture = "capture " + std::to_string(Main);
    Deliver([&] { headless::InjectMouseDown(Main, MouseButton::Left, {150, 120}); });
    EXPECT_TRUE(Logged(capture + " on"));
    // Two windows are involved: the call log names the main window, while the capture is reported
    // for the editor's own window.
    EXPECT_EQ(platform::GetMouseCapture(), Editor->Window);
    Deliver([&] { headless::InjectMouseUp(Main, MouseButton::Left, {150, 120}); });
    EXPECT_TRUE(Logged(capture + " off"));
    EXPECT_EQ(platform::GetMouseCapture(), platform::NoWindow);
    EXPECT_FALSE(Logged("drag " + std::to_string(Main)));
}

TEST_F(EditorWindow, AnUnclaimedPressDragsTheMainWindow) {
    const auto seen = Deliver([&] {
        headless::InjectMouseDown(Main, MouseButton::Left, {10, 10});
    });
    // The point lies outside the recorder, so the probe goes unclaimed and no press message
    // follows it. The editor moves the main window instead and takes no capture.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Code, CCMSG_HITPROBE);
    EXPECT_TRUE(Logged("drag " + std::to_string(Main)));
    EXPECT_EQ(platform::GetMouseCapture(), platform::NoWindow);
}

TEST_F(EditorWindow, TheWheelCarriesItsSignedDeltaToTheObjectUnderThePointer) {
    for (float notches : {1.0f, -2.0f}) {
        const auto seen = Deliver([&] { headless::InjectWheel(Main, {160, 130}, notches); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Code, CCMSG_MOUSEWHEEL);
        // Param1 is unsigned, so the delta is cast back before comparing. One notch up is 120; two
        // notches down are -240, held as 4294967056.
        EXPECT_EQ(static_cast<int32_t>(seen[0].Param1), static_cast<int32_t>(notches * 120));
        EXPECT_EQ(seen[0].X, 160);
        EXPECT_EQ(seen[0].Y, 130);
        EXPECT_EQ(seen[0].ScreenX, 0);
        EXPECT_TRUE(seen[0].Locked);
    }
}

TEST_F(EditorWindow, TheWheelDoesNothingWhileABoxOrMenuIsOpen) {
    // A loop of a box that does not block the main window still holds the wheel back.
    Target->Take();
    bool delivered = false;
    headless::InjectWheel(Main, {160, 130}, 1.0f);
    // Queued behind the wheel, so the nested loop ends only after the wheel has had its turn.
    platform::PostTask([&] { delivered = true; });
    platform::RunNestedLoop([&] { return delivered; }, platform::NestedLoopRules{});
    EXPECT_TRUE(Target->Take().empty());
    const auto after = Deliver([&] { headless::InjectWheel(Main, {160, 130}, 1.0f); });
    // One message and not two: the wheel turned during the nested loop was dropped, not kept for
    // later.
    EXPECT_EQ(after.size(), 1u);
}

TEST_F(EditorWindow, KeysTravelAsVirtualKeysWithTheKeypadDigitsAsCharacters) {
    struct KeyCase {
        uint32_t Key;
        bool Down;
        uint16_t Code;
        uint32_t Param1;
    };
    // Keypad digits run from 0x60 to 0x69 and arrive as characters: 0x65 is 5 above 0x60 and
    // becomes '5'. The decimal point, 0x6E, lies past that range and stays as it is.
    const KeyCase cases[] = {
        {0x65, true, CCMSG_KEYDOWN, '5'},  // keypad 5
        {'5', true, CCMSG_KEYDOWN, '5'},   // the main keyboard's 5
        {0x6E, true, CCMSG_KEYDOWN, 0x6E}, // keypad decimal point
        {0x60, false, CCMSG_KEYUP, '0'},   // keypad 0
        {platform::vk::Delete, false, CCMSG_KEYUP, platform::vk::Delete},
    };
    // The keys go to the editor once a press has given it the keyboard.
    Deliver([&] {
        headless::InjectMouseDown(Main, MouseButton::Left, {150, 120});
        headless::InjectMouseUp(Main, MouseButton::Left, {150, 120});
    });
    EXPECT_EQ(platform::GetFocusWindow(), Editor->Window);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const auto seen = Deliver([&] { headless::InjectKey(Main, c.Key, c.Down); });
        ASSERT_EQ(seen.size(), 1u);
        // Keys come in through OnMessage, not through OnMouse.
        EXPECT_FALSE(seen[0].Mouse);
        EXPECT_EQ(seen[0].Code, c.Code);
        EXPECT_EQ(seen[0].Param1, c.Param1);
        EXPECT_TRUE(seen[0].Locked);
    }
}

TEST_F(EditorWindow, TimersBelow4097FireOnceAndFromThereRepeat) {
    // The two ids lie on either side of the limit: 0x1000 is 4096 and fires once, 0x1001 is 4097
    // and repeats.
    ASSERT_TRUE(platform::SetTimer(Editor->Window, 0x1000, 10));
    ASSERT_TRUE(platform::SetTimer(Editor->Window, 0x1001, 10));
    Target->Take();
    // Dispatching after every step of 10 ms delivers each period by itself, so five steps give the
    // repeating timer five messages.
    for (int i = 0; i < 5; ++i) {
        headless::AdvanceMs(10);
        platform::DispatchPending();
    }
    int once = 0, repeating = 0;
    for (const Seen& seen : Target->Take()) {
        ASSERT_EQ(seen.Code, CCMSG_TIMER);
        EXPECT_TRUE(seen.Locked);
        once += seen.Param1 == 0x1000;
        repeating += seen.Param1 == 0x1001;
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeating, 5);
    // The other timer ended when it fired, so only this one is left to stop.
    platform::KillTimer(Editor->Window, 0x1001);
}

TEST_F(EditorWindow, ALostCaptureEndsTheDragWithAReleaseOutsideEveryObject) {
    Deliver([&] { headless::InjectMouseDown(Main, MouseButton::Left, {150, 120}); });
    platform::Event lost;
    lost.Type = EventType::CaptureLost;
    // The event is addressed to the editor's window, which holds the capture since the press
    // above.
    lost.Window = Editor->Window;
    const auto seen = Deliver([&] { platform::PostEvent(lost); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Code, CCMSG_LBUTTONUP);
    // The lowest signed 16-bit value, far from any control, so the release cannot pass for a click
    // on the object that was pressed.
    EXPECT_EQ(seen[0].X, -32768);
    EXPECT_EQ(seen[0].Y, -32768);
}

TEST_F(EditorWindow, PaintCopiesTheBackBufferAndAnEmptyWidthMeansTheWholeWindow) {
    {
        CCAutoLock lock(Editor->Lock);
        // The buffer holds blue, green, red in that order, so the bytes 0x30, 0x20, 0x10 read back
        // from the screen as 0x102030.
        uint8_t* pixel = Editor->BackBuffer->PixelAt(320, 300);
        pixel[0] = 0x30;
        pixel[1] = 0x20;
        pixel[2] = 0x10;
    }
    headless::ClearPresentedRects(Main);
    platform::Event paint;
    paint.Type = EventType::Paint;
    paint.Window = Editor->Window;
    // Left and right are both 5, so the width is zero. The pixel set above, in row 300, also lies
    // below this rectangle's bottom of 40 and reaches the screen only if the whole window is
    // copied.
    paint.Rect = CCRect{5, 0, 5, 40};
    platform::PostEvent(paint);
    platform::DispatchPending();
    const auto rects = headless::PresentedRects(Main);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (CCRect{0, 0, 640, 650}));
    EXPECT_EQ(headless::ScreenPixel(Main, 320, 300), 0x102030u);
}

TEST_F(EditorWindow, RedrawsFromTheTreeReachTheMainWindowAtTheSameCoordinates) {
    headless::ClearPresentedRects(Main);
    {
        CCAutoLock lock(Editor->Lock);
        Editor->RedrawRect(10, 20, 30, 40, nullptr);
    }
    platform::DispatchPending();
    const auto rects = headless::PresentedRects(Main);
    ASSERT_FALSE(rects.empty());
    // Only the last rectangle is compared, so earlier redraws do not matter. The four numbers
    // given to RedrawRect are left, top, right and bottom.
    EXPECT_EQ(rects.back(), (CCRect{10, 20, 30, 40}));
}

TEST_F(EditorWindow, AfterCloseTheWindowAndItsBufferAreGoneAndInputReachesNothing) {
    // Kept from before the close, so that the check below asks about the window that was really
    // open.
    const platform::WindowId child = Editor->Window;
    Editor->close();
    EXPECT_FALSE(platform::WindowExists(child));
    EXPECT_EQ(Editor->Context, nullptr);
    // The recorder is still read here: closing takes the window away, but the page tree stays
    // until the effect goes.
    EXPECT_TRUE(Deliver([&] { headless::InjectMouseMove(Main, {150, 120}); }).empty());
    CCRect* rect = nullptr;
    EXPECT_TRUE(Editor->GetRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(*rect, (CCRect{0, 0, 640, 650}));
}

TEST_F(EditorWindow, APressInTheWindowCommitsAnOpenEditBox) {
    {
        CCAutoLock lock(Editor->Lock);
        ASSERT_TRUE(CCEditCtrl::Open(1, 110, 110, 190, 130, Target, "42", 10, false));
    }
    platform::DispatchPending();
    ASSERT_NE(Editor->EditControl, nullptr);
    const auto seen = Deliver([&] {
        // This point is outside both the edit box and the recorder, so the press ends as an
        // unclaimed probe.
        headless::InjectMouseDown(Main, MouseButton::Left, {10, 10});
    });
    ASSERT_FALSE(seen.empty());
    // The commit reaches the field before the press is probed.
    EXPECT_EQ(seen.front().Code, CCMSG_EDIT_COMMITTED);
    EXPECT_EQ(seen.back().Code, CCMSG_HITPROBE);
    EXPECT_EQ(Editor->EditControl, nullptr);
}

TEST_F(EditorWindow, TheEditorGoesSafelyWhileAFadeIsDrawing) {
    const platform::WindowId child = Editor->Window;
    // Without this, a rectangle presented earlier would end the wait below before the fade had
    // drawn anything.
    headless::ClearPresentedRects(Main);
    {
        CCAutoLock lock(Editor->Lock);
        Editor->FadeObject(Target, 0, 200, 0);
    }
    // The fade thread steps on the virtual clock and presents from its own thread: the fade's
    // frames reach the screen while the editor is still open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Two clocks are at work: the fade steps on the virtual one, moved 5 ms each round, while the
    // limit of 10 s is real time, so a fade that never shows fails the test instead of hanging it.
    while (headless::PresentedRects(Main).empty() && std::chrono::steady_clock::now() < deadline) {
        headless::AdvanceMs(5);
        std::this_thread::yield();
        platform::DispatchPending();
    }
    ASSERT_FALSE(headless::PresentedRects(Main).empty()) << "the fade never showed";
    // Closing in the middle of the fade takes the window away with nothing left behind.
    Editor->close();
    EXPECT_FALSE(platform::WindowExists(child));
    EXPECT_EQ(Editor->Context, nullptr);
    // Destroying the effect straight after the close checks that the interrupted fade does not
    // outlive its editor. A new effect then takes its place, because the fixture's destructor
    // calls close() through Editor and would otherwise meet a null pointer.
    Effect.reset();
    Editor = nullptr;
    Effect = std::make_unique<CAudioEffect>();
    Editor = Effect->GetEditor();
}

} // namespace

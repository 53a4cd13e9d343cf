#include "ControlFixture.h"

#include <cmath>
#include <list>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCPotControl.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "platform/modal/ModalScript.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"

namespace {

// 64 frames of 32 x 2; every pixel of frame n has green n.
constexpr uint32_t KnobStrip = 203;
constexpr int32_t Frames = 64;
constexpr uint32_t KnobId = IntParameter;
// The knob's frame (10, 10) - (42, 44); its centre lies at (26, 27).
constexpr int32_t CentreX = 26;
constexpr int32_t CentreY = 27;
// Screen points of the drags; the window's own screen position does not matter to the knob.
constexpr CCPoint Anchor{500, 400};

CCMouseMsg At(uint16_t code, int32_t x, int32_t y, int32_t screenX, int32_t screenY) {
    CCMouseMsg message(code, x, y);
    message.ScreenX = screenX;
    message.ScreenY = screenY;
    return message;
}

// A point at that fraction of a turn, counted clockwise from straight down, far from the
// centre so that whole pixels give the angle closely.
CCPoint AtTurn(double turn) {
    const double angle = (turn - 0.25) * 2.0 * 3.14159265358979323846;
    return {CentreX - static_cast<int32_t>(std::lround(1000.0 * std::cos(angle))),
            CentreY - static_cast<int32_t>(std::lround(1000.0 * std::sin(angle)))};
}

class KnobTest : public ControlTest {
protected:
    KnobTest() {
        std::vector<PixelBytes> pixels;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 32 * Frames; ++x)
                pixels.push_back({0x80, static_cast<uint8_t>(x / 32), 0xFF, 255});
        Dib = MakePackedDIB(32 * Frames, 2, 24, pixels);
        Module.Add(resources::ResourceType::Bitmap, KnobStrip, Dib);
        GetBitmapCache()->AddModule(&Module);
    }
    ~KnobTest() override {
        delete Panel;
        Panel = nullptr;
        GetBitmapCache()->RemoveModule(&Module);
        CCPotControl::SetDragMode(KnobDragHorizontal);
        platform::headless::ResetModalScript();
    }

    CCPotControl* AddKnob(int32_t min, int32_t max, int32_t value,
                          CCPageObject* parent = nullptr) {
        auto* knob = new CCPotControl(KnobId, 10, 10, 42, 44, min, max, KnobStrip, value, false,
                                      nullptr, 0, 0);
        (parent ? parent : Panel)->AddChild(knob);
        return knob;
    }
    // The frame the knob shows, read from the back buffer.
    int ShownFrame() {
        Manager.DrawAll();
        const uint32_t rgb = Manager.Pixel(10, 10);
        return (rgb >> 16) == 0xFF ? static_cast<int>((rgb >> 8) & 0xFF) : -1;
    }
    void Press(int32_t x = CentreX + 5, int32_t y = CentreY) {
        platform::headless::ClearCallLog();
        Dispatch(At(CCMSG_LBUTTONDOWN, x, y, Anchor.x, Anchor.y));
    }
    // A move by (dx, dy) from the anchor on the screen: the pointer goes there, as the desktop
    // would move it, and the window passes the move on.
    void MoveBy(int32_t dx, int32_t dy) {
        const CCPoint screen{Anchor.x + dx, Anchor.y + dy};
        platform::WarpCursor(screen);
        Dispatch(At(CCMSG_MOUSEMOVE, CentreX, CentreY, screen.x, screen.y));
    }
    void MoveTo(const CCPoint& point) {
        Dispatch(At(CCMSG_MOUSEMOVE, point.x, point.y, Anchor.x, Anchor.y));
    }
    void Release(int32_t x = CentreX, int32_t y = CentreY) {
        Dispatch(At(CCMSG_LBUTTONUP, x, y, Anchor.x, Anchor.y));
    }
    void Wheel(int32_t delta, int32_t x = CentreX, int32_t y = CentreY) {
        CCMouseMsg wheel = At(CCMSG_MOUSEWHEEL, x, y, 0, 0);
        wheel.Param1 = static_cast<uint32_t>(delta);
        Dispatch(wheel);
    }
    // After a move away from the anchor: whether the knob put the pointer back on it.
    static bool WarpedToAnchor() { return platform::GetCursorScreenPos() == Anchor; }
    // The drag has ended as the user sees it: the knob let go of the mouse and the cursor is
    // shown, back where the drag began when the drag had hidden it.
    void ExpectDragEnded(const CCPotControl* knob, bool wasHidden = true) {
        EXPECT_EQ(knob->Captured, 0);
        EXPECT_EQ(Manager.Capture, nullptr);
        EXPECT_TRUE(platform::headless::CursorVisible());
        if (wasHidden) {
            EXPECT_EQ(platform::headless::CursorPosition(), Anchor);
        }
        EXPECT_TRUE(IsCursorShown());
    }

    std::vector<uint8_t> Dib;
    resources::ResourceModule Module;
};

TEST_F(KnobTest, TheValueChoosesAnEqualShareOfTheFrames) {
    struct Case {
        int32_t Min, Max, Value, Frame;
    };
    const std::vector<Case> cases = {
        {0, 127, 0, 0},   {0, 127, 1, 0},    {0, 127, 2, 1},  {0, 127, 64, 32},
        {0, 127, 127, 63}, // the strip's last frame stands for the maximum
        {5, 5, 5, 0},      // no range: always the first frame
        {-64, 63, -64, 0}, {-64, 63, 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " value " << c.Value);
        CCPotControl* knob = AddKnob(c.Min, c.Max, c.Value);
        EXPECT_EQ(ShownFrame(), c.Frame);
        delete Panel->DetachChild(knob);
    }
}

TEST_F(KnobTest, SkippedFramesStandForNoValue) {
    auto* knob = new CCPotControl(KnobId, 10, 10, 42, 44, 0, 60, KnobStrip, nullptr, 2, 2, 0, 0);
    Panel->AddChild(knob);
    EXPECT_EQ(knob->UsableFrameCount, 60);
    EXPECT_EQ(ShownFrame(), 2);
    knob->SetValue(30, {.Redraw = true});
    EXPECT_EQ(ShownFrame(), 32);
    // Skips that leave no frame are not taken.
    auto* odd = new CCPotControl(KnobId, 10, 10, 42, 44, 0, 60, KnobStrip, nullptr, 40, 30, 0, 0);
    EXPECT_EQ(odd->UsableFrameCount, Frames);
    EXPECT_EQ(odd->FirstFrameSkip, 0);
    delete odd;
}

struct EndlessCase {
    int32_t Mode;
    int32_t Max; // the range is 0..Max, the knob starts at 10
    std::vector<CCPoint> Moves;
    int32_t Value;
    bool Warped;
};

TEST_F(KnobTest, EndlessDragsStepByMode) {
    const std::vector<EndlessCase> cases = {
        // Vertical: the whole range takes 100 pixels, up is more.
        {KnobDragVertical, 50, {{0, -1}}, 10, false},         // half a step: nothing, no warp
        {KnobDragVertical, 50, {{0, -1}, {0, -2}}, 11, true}, // small moves add up
        {KnobDragVertical, 200, {{0, -1}}, 12, true},
        {KnobDragVertical, 200, {{0, 3}}, 4, true},
        {KnobDragVertical, 50, {{7, 3}}, 11, true},  // sideways beyond 6 pixels: one step
        {KnobDragVertical, 50, {{6, 3}}, 10, false}, // not beyond
        {KnobDragVertical, 50, {{-7, 2}}, 9, true},
        // Horizontal: one step beyond 4 pixels; vertical travel is ignored.
        {KnobDragHorizontal, 50, {{5, 0}}, 11, true},
        {KnobDragHorizontal, 50, {{4, 0}}, 10, false},
        {KnobDragHorizontal, 50, {{0, -40}}, 10, false},
        {KnobDragHorizontal, 50, {{-5, 30}}, 9, true},
    };
    for (const EndlessCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " range " << c.Max);
        CCPotControl::SetDragMode(c.Mode);
        CCPotControl* knob = AddKnob(0, c.Max, 10);
        Press();
        EXPECT_EQ(knob->Captured, 1);
        EXPECT_FALSE(platform::headless::CursorVisible());
        for (const CCPoint& move : c.Moves)
            MoveBy(move.x, move.y);
        EXPECT_EQ(knob->Value, c.Value);
        EXPECT_EQ(WarpedToAnchor(), c.Warped);
        Release(80, 70);
        ExpectDragEnded(knob);
        delete Panel->DetachChild(knob);
    }
}

TEST_F(KnobTest, EachStepOfAVerticalDragIsNotified) {
    CCPotControl::SetDragMode(KnobDragVertical);
    AddKnob(0, 100, 10);
    TakeSent();
    Press();
    MoveBy(0, -3);
    MoveBy(0, -1); // the cursor went back to the anchor: this is a move of one pixel again
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Param2, 13u);
    EXPECT_EQ(sent[1].Param2, 14u);
    EXPECT_FLOAT_EQ(sent[1].Value, 0.14f);
}

TEST_F(KnobTest, CircularDragSetsTheValueFromThePointersAngle) {
    CCPotControl::SetDragMode(KnobDragCircular);
    CCPotControl* knob = AddKnob(0, 100, 37);
    Press(CentreX, 12);
    EXPECT_EQ(knob->Value, 37); // the press alone changes nothing
    EXPECT_TRUE(platform::headless::CursorVisible());
    const std::vector<std::pair<double, int32_t>> points = {
        {0.5, 50}, {0.1, 0}, {0.3, 25}, {0.7, 75}, {0.9, 100}};
    for (const auto& [turn, value] : points) {
        MoveTo(AtTurn(turn));
        EXPECT_EQ(knob->Value, value) << turn;
    }
    Release();
    EXPECT_EQ(knob->Captured, 0);
}

TEST_F(KnobTest, CircularDragHoldsAnEndUntilThePointerComesBack) {
    CCPotControl::SetDragMode(KnobDragCircular);
    struct Case {
        std::vector<double> Turns;
        std::vector<int32_t> Values;
    };
    const std::vector<Case> cases = {
        // Past the maximum into the gap, across the bottom, up the minimum side.
        {{0.85, 0.95, 0.05, 0.2, 0.3}, {94, 100, 100, 100, 25}},
        // Back into the maximum half lets go at once.
        {{0.85, 0.95, 0.8}, {94, 100, 88}},
        // The same at the minimum end.
        {{0.15, 0.05, 0.95, 0.8, 0.7}, {6, 0, 0, 0, 75}},
    };
    for (const Case& c : cases) {
        CCPotControl* knob = AddKnob(0, 100, 50);
        Press(CentreX, 12);
        for (size_t i = 0; i < c.Turns.size(); ++i) {
            MoveTo(AtTurn(c.Turns[i]));
            EXPECT_EQ(knob->Value, c.Values[i]) << "turn " << c.Turns[i];
        }
        Release();
        delete Panel->DetachChild(knob);
    }
}

TEST_F(KnobTest, CircularDragWithWrapNeverHolds) {
    CCPotControl::SetDragMode(KnobDragCircular);
    CCPotControl* knob = AddKnob(0, 100, 50);
    knob->Wrap = 1;
    Press(CentreX, 12);
    MoveTo(AtTurn(0.85));
    MoveTo(AtTurn(0.95)); // past the maximum: wraps to the minimum
    EXPECT_EQ(knob->Value, 0);
    MoveTo(AtTurn(0.3));
    EXPECT_EQ(knob->Value, 25);
}

TEST_F(KnobTest, ThePointAtTheCentreHasNoAngleAndChangesNothing) {
    CCPotControl::SetDragMode(KnobDragCircular);
    CCPotControl* knob = AddKnob(0, 100, 37);
    Press(CentreX, CentreY);
    for (const CCPoint& p : {CCPoint{CentreX, CentreY}, CCPoint{CentreX + 1, CentreY},
                             CCPoint{CentreX - 1, CentreY + 1}, CCPoint{CentreX, CentreY}}) {
        MoveTo(p);
        EXPECT_EQ(knob->Value, 37) << p.x << "," << p.y;
    }
    // The angle is still known from before the centre: the next real point goes on from it.
    MoveTo(AtTurn(0.5));
    EXPECT_EQ(knob->Value, 50);
    MoveTo({CentreX, CentreY});
    EXPECT_EQ(knob->Value, 50);
    EXPECT_FALSE(std::isnan(knob->LastAngle));
    MoveTo(AtTurn(0.45));
    EXPECT_EQ(knob->Value, 44);
}

TEST_F(KnobTest, ACircularDragPointsTheImageAtThePointerOverAnUnevenRange) {
    // -99..40: straight up is the middle of the sweep, not the value 0.
    CCPotControl::SetDragMode(KnobDragCircular);
    CCPotControl* knob = AddKnob(-99, 40, 0);
    Press(CentreX, 12);
    MoveTo(AtTurn(0.5));
    EXPECT_EQ(knob->Value, -29);
    EXPECT_EQ(ShownFrame(), Frames / 2);
    MoveTo(AtTurn(0.9));
    EXPECT_EQ(knob->Value, 40);
    MoveTo(AtTurn(0.1));
    EXPECT_EQ(knob->Value, -99);
}

TEST_F(KnobTest, TheWheelStepsByOneInEveryMode) {
    for (int32_t mode : {KnobDragCircular, KnobDragVertical, KnobDragHorizontal}) {
        SCOPED_TRACE(mode);
        CCPotControl::SetDragMode(mode);
        CCPotControl* knob = AddKnob(0, 200, 100);
        TakeSent();
        Wheel(120);
        EXPECT_EQ(knob->Value, 101);
        Wheel(-240);
        EXPECT_EQ(knob->Value, 100);
        Wheel(120, 80, 70); // outside the knob
        EXPECT_EQ(knob->Value, 100);
        EXPECT_EQ(TakeSent().size(), 2u);
        EXPECT_EQ(knob->Captured, 0);
        delete Panel->DetachChild(knob);
    }
}

TEST_F(KnobTest, TheCursorFollowsTheModeAndADisabledKnobIgnoresTheMouse) {
    CCPotControl* knob = AddKnob(0, 100, 10);
    const std::vector<std::pair<int32_t, uint32_t>> cursors = {
        {KnobDragCircular, 303}, {KnobDragVertical, 302}, {KnobDragHorizontal, 304}, {9, 304}};
    for (const auto& [mode, cursor] : cursors) {
        CCPotControl::SetDragMode(mode);
        EXPECT_EQ(knob->GetCursor({CentreX, CentreY}), cursor);
    }
    knob->SetEnabled(false, 190);
    EXPECT_EQ(knob->GetCursor({CentreX, CentreY}), 0u);
    CCPotControl::SetDragMode(KnobDragVertical);
    Press();
    MoveBy(0, -30);
    Wheel(120);
    EXPECT_EQ(knob->Captured, 0);
    EXPECT_EQ(knob->Value, 10);
    EXPECT_TRUE(platform::headless::CursorVisible());
}

TEST_F(KnobTest, ADragEndsWhenTheKnobIsDisabledMidway) {
    for (int32_t mode : {KnobDragVertical, KnobDragHorizontal, KnobDragCircular}) {
        SCOPED_TRACE(mode);
        CCPotControl::SetDragMode(mode);
        CCPotControl* knob = AddKnob(0, 100, 10);
        Press();
        MoveBy(0, -20);
        // The 40 ms tick takes the pedal offline.
        knob->SetEnabled(false, 0);
        ExpectDragEnded(knob, mode != KnobDragCircular);
        const int32_t value = knob->Value;
        MoveBy(0, -40);
        Release();
        EXPECT_EQ(knob->Value, value);
        delete Panel->DetachChild(knob);
    }
}

TEST_F(KnobTest, AKnobDeletedMidDragGivesTheCursorBack) {
    CCPotControl::SetDragMode(KnobDragVertical);
    CCPotControl* knob = AddKnob(0, 100, 10);
    Press();
    MoveBy(0, -5);
    delete Panel->DetachChild(knob);
    EXPECT_EQ(Manager.Capture, nullptr);
    EXPECT_TRUE(platform::headless::CursorVisible());
    EXPECT_EQ(platform::headless::CursorPosition(), Anchor);
    Release();
}

TEST_F(KnobTest, ADragEndsWhenTheWindowLosesTheCapture) {
    CCPotControl::SetDragMode(KnobDragVertical);
    CCPotControl* knob = AddKnob(0, 100, 10);
    Press();
    MoveBy(0, -5);
    Manager.OnCaptureLost();
    ExpectDragEnded(knob);
    MoveBy(0, -30);
    EXPECT_EQ(knob->Value, 15);
}

// The window procedure's part: the window takes the mouse at a press, and a capture it loses
// ends the page's drag.
class CapturingWindow {
public:
    explicit CapturingWindow(CCPageManager& manager) : Manager(manager) {
        platform::SetWindowHandler(manager.Window, [this](const platform::Event& event) {
            if (event.Type == platform::EventType::CaptureLost)
                Manager.OnCaptureLost();
        });
    }
    ~CapturingWindow() { platform::SetWindowHandler(Manager.Window, nullptr); }
    CapturingWindow(const CapturingWindow&) = delete;
    CapturingWindow& operator=(const CapturingWindow&) = delete;
    void Take() { platform::SetMouseCapture(Manager.Window, true); }

private:
    CCPageManager& Manager;
};

TEST_F(KnobTest, ADragEndsWhenAMessageBoxOpensOverIt) {
    CapturingWindow window(Manager);
    CCPotControl::SetDragMode(KnobDragVertical);
    CCPotControl* knob = AddKnob(0, 100, 10);
    window.Take();
    Press();
    MoveBy(0, -5);
    bool endedDuringTheBox = false;
    Manager.OnHandle = [&](CCMsg* message) {
        if (message->Code == CCMSG_TIMER)
            endedDuringTheBox = knob->Captured == 0 && platform::headless::CursorVisible();
        return false;
    };
    Manager.Platform->SetTimer(4099, 40);
    platform::SetWindowHandler(Manager.Window, [&](const platform::Event& event) {
        if (event.Type == platform::EventType::CaptureLost)
            Manager.OnCaptureLost();
        if (event.Type == platform::EventType::Timer) {
            CCMsg tick(CCMSG_TIMER, event.TimerId);
            Manager.DispatchMessage(&tick);
        }
    });
    platform::headless::ScriptMessageBox(platform::BoxAnswer::Ok, 100);
    EXPECT_TRUE(Manager.Platform->Confirm("Really?"));
    Manager.Platform->KillTimer(4099);
    EXPECT_TRUE(endedDuringTheBox);
    ExpectDragEnded(knob);
    EXPECT_EQ(knob->Value, 15);
}

TEST_F(KnobTest, ADragEndsWhenAMenuOpensOverIt) {
    CapturingWindow window(Manager);
    CCPotControl::SetDragMode(KnobDragHorizontal);
    CCPotControl* knob = AddKnob(0, 100, 10);
    auto* menu = new CCMenuSelectorEx(CCID_NONE, CCRect{50, 50, 90, 66}, 0, 0, 0, nullptr, 0);
    menu->AddItem("One", 1, MenuItemNormal, nullptr);
    Panel->AddChild(menu);
    window.Take();
    Press();
    MoveBy(8, 0);
    EXPECT_EQ(menu->PopupAt({0, 0}), -1);
    platform::DispatchPending();
    ExpectDragEnded(knob);
    EXPECT_EQ(knob->Value, 11);
}

TEST_F(KnobTest, AKnobInADialogKeepsItsDragOutsideTheDialogAndEndsItThere) {
    CCPotControl::SetDragMode(KnobDragVertical);
    auto* dialog = new CCModalPanel(CCRect{5, 5, 50, 50}, 0, 1, nullptr, 0);
    CCPotControl* knob = AddKnob(0, 100, 10, dialog);
    Manager.SetModal(dialog);
    ASSERT_EQ(knob->Frame, (CCRect{15, 15, 47, 49}));
    Dispatch(At(CCMSG_LBUTTONDOWN, 30, 30, Anchor.x, Anchor.y));
    EXPECT_EQ(knob->Captured, 1);
    Dispatch(At(CCMSG_MOUSEMOVE, 90, 75, Anchor.x, Anchor.y - 4));
    EXPECT_EQ(knob->Value, 14);
    Release(90, 75); // outside the dialog
    ExpectDragEnded(knob);
    EXPECT_EQ(Manager.Modal, dialog); // a release outside closes nothing
}

TEST_F(KnobTest, AButtonInADialogLetGoOutsideItIsReleased) {
    auto* dialog = new CCModalPanel(CCRect{5, 5, 50, 50}, 0, 1, nullptr, 0);
    // A momentary button: 1 while held, 0 when let go wherever that happens.
    auto* button = new CCOnOffButton(6, CCRect{10, 10, 30, 30}, 0, ButtonMode::Momentary, 0, false,
                                     nullptr, 0);
    dialog->AddChild(button);
    Manager.SetModal(dialog);
    TakeSent();
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 20, 20));
    EXPECT_EQ(button->Pressed, 1);
    Dispatch(Mouse(CCMSG_LBUTTONUP, 90, 75));
    EXPECT_EQ(button->Pressed, 0);
    EXPECT_EQ(button->Value, 0);
    EXPECT_EQ(Manager.Modal, dialog);
    EXPECT_EQ(Manager.CountHandled(CCMSG_VALUE_CHANGED), 2); // 1, then 0
}

TEST_F(KnobTest, AModelUpdateTakesTheNormalizedValue) {
    CCPotControl* knob = AddKnob(0, 100, 10);
    TakeSent();
    CCMsg update(CCMSG_PARAMETER_UPDATE, KnobId, 0, 0.25f, nullptr);
    EXPECT_TRUE(knob->HandleMessage(&update));
    EXPECT_EQ(knob->Value, 25);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(KnobTest, TheValueTextSitsAtTheBottomAndCentresOnItsCharacters) {
    CCPotControl* knob = AddKnob(0, 100, 10);
    EXPECT_EQ(knob->ValueTextRect, (CCRect{11, 32, 42, 44}));
    // Without a bitmap font of its own the text is not centred.
    knob->CentreValueText(3);
    EXPECT_EQ(knob->ValueTextRect, (CCRect{11, 32, 42, 44}));
}

} // namespace

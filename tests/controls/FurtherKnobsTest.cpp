/*
 * Checks how knobs, wheels, encoders and sliders turn pointer movement into values, and how they
 * place their frames and thumbs. A test places a control on Panel, sends it a drag, click or wheel
 * turn, and compares its value, the values it sent and sometimes the pixels drawn. Drags keep the
 * point inside the control fixed and move the screen point, apart from the circular ones, which
 * depend on the angle around the centre. The drag mode belongs to the knob class as a whole, so
 * tests that need a certain mode set it first and the fixture puts the old one back.
 */
#include "LibraryFixture.h"

#include "framework/controls/CCFinePotControl.h"
#include "framework/controls/CCModWheel.h"
#include "framework/controls/CCRotaryEncoder.h"
#include "framework/controls/CCSlider.h"
#include "framework/controls/CCSpinner.h"
#include "tests/support/Colours.h"

namespace {

constexpr uint32_t SmallKnobStrip = 330; // four 10 x 10 frames
constexpr uint32_t Track = 331;     // 10 x 100, white
constexpr uint32_t ThumbId = 332;   // 10 x 10, red
constexpr uint32_t WideTrack = 333; // 100 x 10, white

class FurtherKnobsTest : public LibraryTest {
protected:
    FurtherKnobsTest() : SavedMode(CCPotControl::GetDragMode()) {
        AddStrip(SmallKnobStrip, 10, 10, {Red, Green, Blue, Yellow});
        AddSolid(Track, 10, 100, White);
        AddSolid(ThumbId, 10, 10, Red);
        AddSolid(WideTrack, 100, 10, White);
    }
    // The mode is static and outlives the fixture; left changed, it would alter the drags of later
    // tests in the same process.
    ~FurtherKnobsTest() override { CCPotControl::SetDragMode(SavedMode); }

    // Drops whatever adding the control sent, so that a test's record starts empty, and returns
    // the pointer in its own type, so that members of the derived class stay within reach.
    template <typename T>
    T* Place(T* control) {
        Panel->AddChild(control);
        TakeSent();
        return control;
    }
    // A drag from the press by (dx, dy) on the screen, the press at screen (500, 500).
    void Drag(int32_t x, int32_t y, int32_t dx, int32_t dy, bool shift = false) {
        // The whole distance comes in a single move, so a control that steps once per move changes
        // by one at most, however far the drag goes. Shift is set on the move and not on the press
        // or release.
        Dispatch(At(CCMSG_LBUTTONDOWN, x, y, 500, 500));
        CCMouseMsg move = At(CCMSG_MOUSEMOVE, x, y, 500 + dx, 500 + dy);
        move.Shift = shift ? 1 : 0;
        Dispatch(move);
        Dispatch(At(CCMSG_LBUTTONUP, x, y, 500 + dx, 500 + dy));
    }

    int32_t SavedMode;
};

TEST_F(FurtherKnobsTest, RotaryEncoderWrapsAndStartsItsStripAtTheStartAngle) {
    auto* encoder =
        Place(new CCRotaryEncoder(7, 0, 0, 10, 10, 90, SmallKnobStrip, 359, nullptr, 0));
    Dispatch(Wheel(5, 5, 120));
    EXPECT_EQ(encoder->Value, 0);
    Dispatch(Wheel(5, 5, -120));
    EXPECT_EQ(encoder->Value, 359);
    struct Case {
        int32_t Value;
        uint32_t Colour;
    } cases[] = {{90, Red}, {180, Green}, {359, Blue}, {0, Yellow}, {89, Yellow}};
    // The strip is read from the start angle of 90 on: the frame is ((value - 90) modulo 360) * 4
    // / 360. So 180 gives 90 * 4 / 360 = 1, 359 gives 269 * 4 / 360 = 2, and 0 wraps to 270 and
    // gives 3.
    for (const Case& c : cases) {
        encoder->SetValue(c.Value, {});
        Manager.DrawAll();
        EXPECT_EQ(Manager.Pixel(5, 5), c.Colour) << c.Value;
    }

    // Circular drags set the angle under the pointer and never stop at an end.
    CCPotControl::SetDragMode(KnobDragCircular);
    auto* plain = Place(new CCRotaryEncoder(8, 20, 0, 40, 20, 0, SmallKnobStrip, 0, nullptr, 0));
    // The centre is (30, 10). The angle is 0 straight down and grows clockwise, so left is 90, up
    // is 180 and right is 270. Crossing the bottom therefore jumps between nearly 360 and nearly
    // 0, which the last two moves check from both sides.
    Dispatch(At(CCMSG_LBUTTONDOWN, 30, 2));
    EXPECT_EQ(plain->Value, 0); // a press changes nothing
    Dispatch(At(CCMSG_MOUSEMOVE, 30, 1)); // up: half a turn from the bottom
    EXPECT_NEAR(plain->Value, 180, 1);
    Dispatch(At(CCMSG_MOUSEMOVE, 39, 10)); // right
    EXPECT_NEAR(plain->Value, 269, 1);
    const int32_t right = plain->Value;
    Dispatch(At(CCMSG_MOUSEMOVE, 30, 10)); // the centre: no angle, no change
    EXPECT_EQ(plain->Value, right);
    Dispatch(At(CCMSG_MOUSEMOVE, 31, 19)); // just right of straight down: nearly a turn
    EXPECT_GE(plain->Value, 350);
    Dispatch(At(CCMSG_MOUSEMOVE, 29, 19)); // just left of it: the turn begins again
    EXPECT_LE(plain->Value, 10);
    Dispatch(At(CCMSG_LBUTTONUP, 30, 10));
}

TEST_F(FurtherKnobsTest, SpinnerTurnsOncePerTurnOfValuesAndSpeaksRawValues) {
    auto* spinner =
        Place(new CCSpinner(7, 0, 0, 10, 10, 0, SmallKnobStrip, 32, 0, 100, 0, nullptr, 0));
    // With 32 values to a turn, the frame is (value modulo 32) * 4 / 32. Whole turns come back to
    // frame 0, while 8 and 40 both leave 8 and give frame 1.
    for (int32_t value : {0, 32, 64, 96}) {
        spinner->SetValue(value, {});
        EXPECT_EQ(spinner->FrameForSpin(), 0) << value;
    }
    spinner->SetValue(8, {});
    EXPECT_EQ(spinner->FrameForSpin(), 1);
    spinner->SetValue(40, {.Redraw = true});
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(5, 5), Green);

    // The update carries the value itself and its fraction is cut off, so 37.9 becomes 37.
    // TakeSent then clears the record, so that the one message counted below is the wheel's.
    CCMsg update(CCMSG_PARAMETER_UPDATE, 7u, 37.9f, true);
    EXPECT_TRUE(spinner->HandleMessage(&update));
    EXPECT_EQ(spinner->Value, 37);
    TakeSent();
    Dispatch(Wheel(5, 5, 120));
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Value, 38.0f); // the value itself, not a fraction of the range

    spinner->SetValue(100, {});
    Dispatch(Wheel(5, 5, 120));
    EXPECT_EQ(spinner->Value, 0); // wraps

    CCPotControl::SetDragMode(KnobDragVertical);
    // A value takes 16 pixels: 15 up are not enough and 16 give one. In the sideways drag the
    // longer axis decides, and 40 / 16 is cut to 2, which takes 1 to 3.
    Drag(5, 5, 0, -15);
    EXPECT_EQ(spinner->Value, 0);
    Drag(5, 5, 0, -16);
    EXPECT_EQ(spinner->Value, 1);
    Drag(5, 5, 40, 3); // sideways: 40 / 16
    EXPECT_EQ(spinner->Value, 3);

    // No values per turn counts as one.
    auto* bare = Place(new CCSpinner(8, 20, 0, 30, 10, 0, SmallKnobStrip, 0, 0, 10, 5, nullptr, 0));
    // Raised from 0, so that the division by values per turn holds; any value modulo 1 is 0, which
    // keeps the frame at 0.
    EXPECT_EQ(bare->ValuesPerTurn, 1);
    EXPECT_EQ(bare->FrameForSpin(), 0);
    Manager.DrawAll();
}

TEST_F(FurtherKnobsTest, FineKnobStepsByTenOrByOneWithShift) {
    CCPotControl::SetDragMode(KnobDragVertical);
    auto* knob =
        Place(new CCFinePotControl(7, 0, 0, 10, 10, 0, 1000, SmallKnobStrip, 500, nullptr, 0));
    struct Case {
        int32_t Dx, Dy;
        bool Shift;
        int32_t Change;
    } cases[] = {{0, -25, false, 20}, {0, -25, true, 2},   {0, 9, false, 0},
                 {0, 30, false, -30}, {-25, 3, true, -2},  {12, -15, false, 10}};
    // Ten pixels make a step, and a step is worth 10, or 1 with Shift: 25 up is 2 whole steps, so
    // 20 or 2, and 9 pixels give none. The value carries over from case to case, so each is
    // compared with its own start; beginning at 500 of 1000 keeps clear of the ends.
    for (const Case& c : cases) {
        const int32_t before = knob->Value;
        Drag(5, 5, c.Dx, c.Dy, c.Shift);
        EXPECT_EQ(knob->Value - before, c.Change) << c.Dx << ", " << c.Dy;
    }
    const int32_t before = knob->Value;
    Dispatch(Wheel(5, 5, 120));
    EXPECT_EQ(knob->Value, before + 10);
    CCMouseMsg fine = Wheel(5, 5, -120);
    fine.Shift = 1;
    Dispatch(fine);
    EXPECT_EQ(knob->Value, before + 9);
    Dispatch(Wheel(5, 5, 0));
    EXPECT_EQ(knob->Value, before + 9);
}

TEST_F(FurtherKnobsTest, ModWheelSpringsBackOnTheClock) {
    auto* wheel =
        Place(new CCModWheel(7, 0, 0, 10, 10, 0, 100, SmallKnobStrip, 0, true, false, nullptr, 0));
    EXPECT_EQ(wheel->GetCursor({5, 5}), 302u);
    // The range of 100 is spread over 100 pixels, so 5 pixels up give 5. The release itself sends
    // nothing; the ticks then go down by one and report each value, which gives 5, 4, 3, 2, 1, 0.
    Dispatch(At(CCMSG_LBUTTONDOWN, 5, 5, 500, 500));
    Dispatch(At(CCMSG_MOUSEMOVE, 5, 5, 500, 495)); // 5 up: the whole range per 100 pixels
    EXPECT_EQ(wheel->Value, 5);
    Dispatch(At(CCMSG_LBUTTONUP, 5, 5, 500, 500));
    // Nothing waits: the release returns with the value where it was, and the ticks take it
    // back.
    EXPECT_EQ(wheel->Value, 5);
    EXPECT_FALSE(wheel->Captured);
    EXPECT_TRUE(platform::headless::CursorVisible());
    RunMs(20, 1);
    EXPECT_EQ(wheel->Value, 0);
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_FALSE(wheel->Springing);
    EXPECT_FALSE(StopTimer(wheel->SpringTimerId));

    // A range without 0 springs back to its nearest end, and then stops.
    auto* offset = Place(
        new CCModWheel(8, 20, 0, 30, 10, 10, 20, SmallKnobStrip, 15, true, false, nullptr, 0));
    // The value never moves in this press, yet the release still starts the spring, from 15. The
    // range is 10 to 20, so a spring that waited to reach 0 would never end; it has to stop at 10
    // and give up its timer.
    Dispatch(At(CCMSG_LBUTTONDOWN, 25, 5, 500, 500));
    Dispatch(At(CCMSG_LBUTTONUP, 25, 5, 500, 500));
    RunMs(20, 1);
    EXPECT_EQ(offset->Value, 10);
    EXPECT_FALSE(offset->Springing);
    EXPECT_FALSE(StopTimer(offset->SpringTimerId));

    // Sideways beyond 6 pixels steps by one; a move back onto the anchor is not taken.
    auto* still = Place(
        new CCModWheel(9, 40, 0, 50, 10, 0, 100, SmallKnobStrip, 50, false, false, nullptr, 0));
    Dispatch(At(CCMSG_LBUTTONDOWN, 45, 5, 500, 500));
    Dispatch(At(CCMSG_MOUSEMOVE, 45, 5, 507, 501));
    EXPECT_EQ(still->Value, 51);
    // Handed to the control directly, for the return value that tells whether the move was taken.
    CCMouseMsg back = At(CCMSG_MOUSEMOVE, 45, 5, 500, 500);
    EXPECT_FALSE(still->HandleMouse(&back));
    Dispatch(At(CCMSG_LBUTTONUP, 45, 5, 500, 500));
    // This wheel was made without the spring, so the time that brought the others back leaves 51
    // alone.
    RunMs(20, 1);
    EXPECT_EQ(still->Value, 51);
}

// ---- Sliders ----

TEST_F(FurtherKnobsTest, VerticalSliderPlacesItsThumbAndStepsPastTheThreshold) {
    // The rectangle passed is empty, so the size comes from the track bitmap.
    auto* slider = Place(new CCSlider(7, 0, 0, 0, 0, 0, 0, Track, ThumbId, 0, 10, 5, nullptr, 0));
    EXPECT_EQ(slider->Frame, (CCRect{0, 0, 10, 100})); // the track's size
    EXPECT_EQ(slider->GetCursor({5, 5}), 305u);
    Manager.DrawAll();
    // 5 of 10: 47 pixels up, less half the thumb and 2.
    EXPECT_EQ(Manager.Pixel(5, 46), Red);
    EXPECT_EQ(Manager.Pixel(5, 45), White);
    EXPECT_EQ(Manager.Pixel(5, 55), Red);
    EXPECT_EQ(Manager.Pixel(5, 56), White);

    // The threshold must be passed and not just met: 10 pixels do nothing and 11 give one step.
    // Left counts as down, so -11 sideways takes the step back.
    Drag(5, 50, 0, -10); // the threshold is 100 / 10 pixels
    EXPECT_EQ(slider->Value, 5);
    Drag(5, 50, 0, -11);
    EXPECT_EQ(slider->Value, 6);
    Drag(5, 50, -11, 0);
    EXPECT_EQ(slider->Value, 5);
    Dispatch(Wheel(5, 50, 120));
    EXPECT_EQ(slider->Value, 6);

    // A range wider than the frame still steps one at a time.
    auto* fine = Place(new CCSlider(8, 20, 0, 0, 0, 0, 0, Track, ThumbId, 0, 1000, 0, nullptr, 0));
    // Here 100 / 1000 is 0 in whole numbers, so a single pixel is already past the threshold. The
    // step stays one value and is not scaled up to the range.
    Drag(25, 50, 0, -1);
    EXPECT_EQ(fine->Value, 1);
}

TEST_F(FurtherKnobsTest, HorizontalSliderEndAreasStepWithoutADrag) {
    auto* slider = Place(
        new CCHorizontalSlider(7, 0, 0, 100, 10, 0, 0, WideTrack, ThumbId, 0, 100, 50, nullptr, 0));
    EXPECT_EQ(slider->GetCursor({5, 5}), 304u);
    // The end areas act on the press alone, one value down on the left and one up on the right.
    // Nothing is captured, so no drag follows from them.
    Dispatch(At(CCMSG_LBUTTONDOWN, 3, 5));
    EXPECT_EQ(slider->Value, 49);
    EXPECT_FALSE(slider->Captured);
    Dispatch(At(CCMSG_LBUTTONUP, 3, 5));
    Dispatch(At(CCMSG_LBUTTONDOWN, 95, 5));
    Dispatch(At(CCMSG_LBUTTONUP, 95, 5));
    EXPECT_EQ(slider->Value, 50);
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{49, 50}));

    Drag(50, 5, 7, 2); // the range per 100 pixels
    // The range is 100 over 100 pixels, so 7 to the right add 7. Going up has a dead zone of 4
    // pixels, but once past it the whole distance counts: 5 up add 5, and 57 becomes 62.
    EXPECT_EQ(slider->Value, 57);
    Drag(50, 5, 1, -4); // up by no more than 4: nothing
    EXPECT_EQ(slider->Value, 57);
    Drag(50, 5, 0, -5);
    EXPECT_EQ(slider->Value, 62);
    Manager.DrawAll();
    // The thumb centred on 62 % of the track.
    EXPECT_EQ(Manager.Pixel(57, 5), Red);
    EXPECT_EQ(Manager.Pixel(56, 5), White);
}

TEST_F(FurtherKnobsTest, ClickSliderJumpsToTheNearestValue) {
    auto* slider =
        Place(new CCClickSlider(7, 0, 0, 10, 100, 0, 0, Track, ThumbId, 0, 10, 0, nullptr, 0));
    struct Case {
        int32_t Y, Value;
    } cases[] = {{24, 8}, {0, 10}, {4, 10}, {5, 9}, {99, 0}};
    // A value takes 100 / 10 = 10 pixels, counted down from the top and rounded. So 24 is 2 steps
    // down and gives 10 - 2 = 8, 4 rounds to none and gives 10, and 5 rounds up to one step and
    // gives 9.
    for (const Case& c : cases) {
        Dispatch(At(CCMSG_LBUTTONDOWN, 5, c.Y, 500, 500));
        Dispatch(At(CCMSG_LBUTTONUP, 5, c.Y, 500, 500));
        EXPECT_EQ(slider->Value, c.Value) << c.Y;
    }
    // The press at 50 first jumps to 5, and the drag then adds 20 / 10 = 2.
    Drag(5, 50, 0, -20); // two steps of 10 pixels up
    EXPECT_EQ(slider->Value, 7);

    // Wider than the track: one value per pixel, and the value stays in range.
    auto* dense =
        Place(new CCClickSlider(8, 20, 0, 30, 100, 0, 0, Track, ThumbId, 0, 1000, 0, nullptr, 0));
    Dispatch(At(CCMSG_LBUTTONDOWN, 25, 50));
    Dispatch(At(CCMSG_LBUTTONUP, 25, 50));
    // The press lies 50 pixels below the top, at one value a pixel, so the value is 1000 - 50 =
    // 950.
    EXPECT_EQ(dense->Value, 950);
}

TEST_F(FurtherKnobsTest, OverhangingSliderMovesItsTrackByItsOwnDisplacement) {
    auto* inner = new Recorder(20, 10, 100, 80);
    Panel->AddChild(inner);
    auto* slider = new CCHorizontalSlider2(7, 10, 10, 60, 20, 0, 0, WideTrack, ThumbId, 0, 10, 0,
                                           nullptr, 0, 3, 2);
    EXPECT_EQ(slider->Frame, (CCRect{7, 8, 67, 20}));
    inner->AddChild(slider);
    // The track keeps its own rectangle apart from the frame, so it has to be shifted along: (10,
    // 10) plus the parent's (20, 10) is (30, 20). The shift must be applied once per real move,
    // which is why the repeated OnMoved may change nothing.
    EXPECT_EQ(slider->TrackRect, (CCRect{30, 20, 80, 30}));
    slider->OnMoved(); // told again: nothing moves further
    Panel->OffsetObject(inner, 1, 1);
    EXPECT_EQ(slider->TrackRect, (CCRect{31, 21, 81, 31}));
    EXPECT_EQ(slider->LeftEndArea, (CCRect{31, 21, 39, 31}));
}

TEST_F(FurtherKnobsTest, CurvedSliderRunsItsThumbOverTheArc) {
    auto* slider = Place(new CCCurvedSlider(7, 0, 0, 100, 80, 0, 0, 0, ThumbId, 0, 10, 0, nullptr,
                                            0, 50, 60, 50.0f, 90));
    struct Case {
        int32_t Value;
        CCPoint Thumb;
    } cases[] = {{0, {15, 25}}, {5, {50, 11}}, {10, {85, 25}}}; // truncated toward the centre
    // The centre is (50, 60), the radius 50 and the arc 90 degrees, so the ends lie 45 degrees
    // either side of the top. There the offset is 35.36, cut to 35, giving x 15 or 85 and y 25. At
    // the top it is cut to 49, so y is 60 - 49 = 11.
    for (const Case& c : cases) {
        slider->SetValue(c.Value, {});
        EXPECT_EQ(slider->ThumbPoint(), c.Thumb) << c.Value;
    }
}

} // namespace

namespace {

// Runs both ways of cutting a drag short for three controls that hide the cursor: disabling must
// let go of the capture at once, and deleting in mid-drag leaves the clean-up to the destructor.
// The second press needs the control enabled again, and the hidden cursor proves that a new drag
// really began before the delete.
TEST_F(FurtherKnobsTest, ADragEndsWhenTheControlIsDisabledOrDeleted) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        CControl* control = nullptr;
        if (kind == 0)
            control = new CCSlider(7, 0, 0, 10, 100, 0, 0, Track, ThumbId, 0, 10, 5, nullptr, 0);
        else if (kind == 1)
            control = new CCHorizontalSlider(7, 0, 0, 100, 10, 0, 0, WideTrack, ThumbId, 0, 10,
                                             5, nullptr, 0);
        else
            control =
                new CCModWheel(7, 0, 0, 10, 10, 0, 100, SmallKnobStrip, 0, true, false, nullptr, 0);
        Place(control);
        const int32_t x = kind == 1 ? 50 : 5; // clear of the horizontal slider's end areas
        Dispatch(At(CCMSG_LBUTTONDOWN, x, 5, 500, 500));
        EXPECT_FALSE(platform::headless::CursorVisible());
        control->SetEnabled(false, 0);
        EXPECT_TRUE(platform::headless::CursorVisible());
        EXPECT_FALSE(control->Captured);
        control->SetEnabled(true, 0);
        Dispatch(At(CCMSG_LBUTTONDOWN, x, 5, 500, 500));
        EXPECT_FALSE(platform::headless::CursorVisible());
        delete control;
        EXPECT_TRUE(platform::headless::CursorVisible());
    }
}

} // namespace

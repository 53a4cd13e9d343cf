/*
 * Tests of the level meters, run against a page manager whose back buffer is read pixel by pixel.
 * A fixture registers small bitmaps under numeric ids, and each test builds meters from those ids
 * and adds them to the panel. Levels reach a meter through SetValue or a parameter update message,
 * thresholds and filter positions through the process's parameters. Redraw then paints everything
 * on a white page, so a white pixel means that nothing was drawn there. Mouse input goes in
 * through Dispatch, and the messages a control sent are collected with TakeSent, which tests also
 * call to drop earlier ones.
 */
#include "LibraryFixture.h"

#include "framework/controls/CC3LEDMeter.h"
#include "framework/controls/CCMeterWithClip.h"
#include "framework/controls/CCReverseMeter.h"
#include "framework/controls/CTarnellMeters.h"
#include "tests/support/Colours.h"

namespace {

constexpr uint32_t GradientBar = 340; // 50 x 40, red growing with x, green with y
constexpr uint32_t ClipLamp = 341;    // 4 x 4 blue
constexpr uint32_t LedBack = 342, LedLowId = 343, LedMidId = 344, LedHighId = 345, LedPeakId = 346;
constexpr uint32_t FirstBarId = 347, SecondBarId = 348, HandleId = 349;
constexpr uint32_t ScaleId = 350, BandId = 351, HandleOne = 352, HandleTwo = 353;

class FurtherMetersTest : public LibraryTest {
protected:
    // The bitmaps are registered before a test builds its meters, which refer to them by id alone.
    // Their sizes enter into the expected rectangles: the 40 x 10 LED background gives that meter
    // its frame, and the 10 x 40 bar gives the threshold meter its scale.
    FurtherMetersTest() {
        AddBitmap(GradientBar, 50, 40, [](int32_t x, int32_t y) {
            return static_cast<uint32_t>((x * 5) << 16 | (y * 5) << 8 | 0x40);
        });
        AddSolid(ClipLamp, 4, 4, Blue);
        AddSolid(LedBack, 40, 10, 0x202020);
        AddSolid(LedLowId, 10, 10, Green);
        AddSolid(LedMidId, 10, 10, Green);
        AddSolid(LedHighId, 10, 10, Red);
        AddSolid(LedPeakId, 10, 10, Red);
        AddSolid(FirstBarId, 10, 40, Red);
        AddSolid(SecondBarId, 10, 40, Green);
        AddSolid(HandleId, 8, 4, Blue);
        AddSolid(ScaleId, 100, 10, 0x404040);
        AddSolid(BandId, 100, 10, Green);
        AddSolid(HandleOne, 8, 20, Red);
        AddSolid(HandleTwo, 8, 20, Blue);
        Manager.FillBuffer(White);
    }
    // This must stay the same formula as the bitmap's own, because tests compare drawn pixels with
    // it. The largest channel value is 49 * 5 = 245, so no channel spills into the next, and every
    // position has its own colour: (25, 10) gives 0x7D3240. A bar drawn from the wrong part of the
    // image therefore fails.
    static uint32_t Gradient(int32_t x, int32_t y) {
        return static_cast<uint32_t>((x * 5) << 16 | (y * 5) << 8 | 0x40);
    }
    // The white fill has to come first. Without it, pixels of an earlier, longer bar would remain
    // after the value drops or the meter is disabled.
    void Redraw() {
        Manager.FillBuffer(White);
        Manager.DrawAll();
    }
};

TEST_F(FurtherMetersTest, ReverseMeterFillsFromTheRightWithEachPixelInPlace) {
    // The frame is wider than high, so the bar runs sideways. Value 50 of 0 to 100 fills 25 of the
    // 50 columns, from 25 to 49, which leaves column 24 white.
    auto* meter = new CCReverseMeter(295, 0, 0, 50, 40, 0, GradientBar, 0, 100, 50, nullptr, 0);
    Panel->AddChild(meter);
    EXPECT_TRUE(meter->Horizontal);
    Redraw();
    EXPECT_EQ(Manager.Pixel(24, 10), White);
    EXPECT_EQ(Manager.Pixel(25, 10), Gradient(25, 10));
    EXPECT_EQ(Manager.Pixel(49, 39), Gradient(49, 39));
    meter->SetValue(0, {});
    Redraw();
    EXPECT_EQ(Manager.Pixel(49, 10), White);

    // At 10 x 40 the frame is higher than wide, so this bar stands. Half of 40 rows is 20, filling
    // rows 20 to 39. Column 65 lies 5 pixels into the frame, hence image column 5.
    auto* standing = new CCReverseMeter(295, 60, 0, 70, 40, 0, GradientBar, 0, 100, 50, nullptr, 0);
    Panel->AddChild(standing);
    EXPECT_FALSE(standing->Horizontal);
    Redraw();
    EXPECT_EQ(Manager.Pixel(65, 19), White);
    EXPECT_EQ(Manager.Pixel(65, 20), Gradient(5, 20));
    standing->SetValue(100, {});
    Redraw();
    EXPECT_EQ(Manager.Pixel(65, 0), Gradient(5, 0)); // a full bar shows all of it
    // The bar was full just before, so white at row 30 shows that a disabled meter draws no bar at
    // all.
    standing->SetEnabled(false, 0);
    Redraw();
    EXPECT_EQ(Manager.Pixel(65, 30), White);
}

TEST_F(FurtherMetersTest, ClipIndicatorLightsAboveTheMaximumUntilClicked) {
    // The lamp lies in the frame, beyond the 50 pixels of the bar.
    auto* meter = new CCMeterWithClip(295, 0, 0, 60, 10, 52, 2, 56, 6, GradientBar, ClipLamp, 0,
                                      100, 30, nullptr, 0);
    Panel->AddChild(meter);
    // The 30 passed after the range does not become the value: the meter stands at 0 until its
    // first update.
    EXPECT_EQ(meter->Value, 0);
    CCMsg level(CCMSG_PARAMETER_UPDATE, 0u, 50u, true);
    EXPECT_TRUE(meter->HandleMessage(&level));
    EXPECT_FALSE(meter->Clipped);
    Redraw();
    EXPECT_EQ(Manager.Pixel(24, 5), Gradient(24, 5));
    EXPECT_EQ(Manager.Pixel(25, 5), White);

    // A level above the maximum does two things: the value is held at 100, so the bar is merely
    // full, and Clipped is set, which makes the lamp appear.
    CCMsg over(CCMSG_PARAMETER_UPDATE, 0u, 140u, true);
    meter->HandleMessage(&over);
    EXPECT_EQ(meter->Value, 100);
    EXPECT_TRUE(meter->Clipped);
    EXPECT_TRUE(TakeSent().empty()); // model updates are not reported
    Redraw();
    EXPECT_EQ(Manager.Pixel(49, 5), Gradient(49, 5)); // the whole bar
    EXPECT_EQ(Manager.Pixel(53, 3), Blue);
    Dispatch(At(CCMSG_LBUTTONDOWN, 53, 3));
    Dispatch(At(CCMSG_LBUTTONUP, 53, 3));
    EXPECT_FALSE(meter->Clipped);
    Redraw();
    EXPECT_EQ(Manager.Pixel(53, 3), White);
}

TEST_F(FurtherMetersTest, StandingClipMeterRisesFromTheBottomWithEachPixelInPlace) {
    auto* meter = new CCMeterWithClip(295, 0, 0, 10, 40, 20, 0, 24, 4, GradientBar, ClipLamp, 0,
                                      100, 0, nullptr, 0);
    Panel->AddChild(meter);
    EXPECT_FALSE(meter->Horizontal);
    Redraw();
    EXPECT_EQ(Manager.Pixel(5, 39), White); // nothing at the bottom of the range
    // Value 50 covers 20 of the 40 rows, counted from the bottom, so row 20 is the topmost one
    // drawn.
    CCMsg level(CCMSG_PARAMETER_UPDATE, 0u, 50u, true);
    meter->HandleMessage(&level);
    Redraw();
    EXPECT_EQ(Manager.Pixel(5, 19), White);
    EXPECT_EQ(Manager.Pixel(5, 20), Gradient(5, 20));
    EXPECT_EQ(Manager.Pixel(5, 39), Gradient(5, 39));
    CCMsg full(CCMSG_PARAMETER_UPDATE, 0u, 100u, true);
    meter->HandleMessage(&full);
    Redraw();
    EXPECT_EQ(Manager.Pixel(5, 0), Gradient(5, 0)); // a full bar shows all of it
}

TEST_F(FurtherMetersTest, ClipRectangleMovesWithTheMeterOnce) {
    auto* inner = new Recorder(10, 20, 100, 80);
    Panel->AddChild(inner);
    auto* meter = new CCMeterWithClip(295, 0, 0, 60, 10, 52, 2, 56, 6, GradientBar, ClipLamp, 0,
                                      100, 0, nullptr, 0);
    inner->AddChild(meter);
    // The lamp's rectangle is given relative to the parent and shifted by the parent's origin when
    // the meter is added: (52, 2) plus (10, 20) is (62, 22).
    EXPECT_EQ(meter->ClipRect, (CCRect{62, 22, 66, 26}));
    // Calling OnMoved without a real move must not add the parent's origin a second time. Only the
    // following offset of (1, 1) may show in the rectangle.
    meter->OnMoved();
    Panel->OffsetObject(inner, 1, 1);
    EXPECT_EQ(meter->ClipRect, (CCRect{63, 23, 67, 27}));
    CCMsg over(CCMSG_PARAMETER_UPDATE, 0u, 101u, true);
    meter->HandleMessage(&over);
    Redraw();
    EXPECT_EQ(Manager.Pixel(64, 24), Blue);
}

TEST_F(FurtherMetersTest, ThreeLedsLightByThirds) {
    const uint32_t ids[] = {LedBack, LedLowId, LedMidId, LedHighId, LedPeakId};
    auto* meter = new CC3LEDMeter(295, 0, 0, ids, 300, nullptr, 0);
    Panel->AddChild(meter);
    EXPECT_EQ(meter->Frame, (CCRect{0, 0, 40, 10}));
    EXPECT_EQ(meter->Segment, 10);
    // Each LED covers 100 of the 300 and brightens in proportion within its own third. For 150 the
    // first is full and the second is half way: 50 * 255 / 100 = 127.5, cut to 127.
    struct Case {
        int32_t Value;
        std::array<uint8_t, 3> Lit;
    } cases[] = {{0, {0, 0, 0}},     {50, {127, 0, 0}},    {100, {255, 0, 0}},
                 {150, {255, 127, 0}}, {250, {255, 255, 127}}, {300, {255, 255, 255}}};
    for (const Case& c : cases) {
        meter->SetValue(c.Value, {});
        EXPECT_EQ(meter->Brightnesses(), c.Lit) << c.Value;
    }
    meter->SetValue(150, {});
    Redraw();
    EXPECT_EQ(Manager.Pixel(5, 5), Green);
    const uint32_t half = Manager.Pixel(15, 5);
    // The half-lit LED is blended with the background. Its green channel should be about 32 + 223
    // / 2 = 143, and the tolerance of 3 allows for rounding in the blend.
    EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 0x20 + (0xFF - 0x20) / 2, 3);
    EXPECT_EQ(Manager.Pixel(25, 5), 0x202020u);

    // A maximum too small for thirds is raised so that no third is empty.
    CC3LEDMeter tiny(295, 0, 0, ids, 1, nullptr, 0);
    EXPECT_EQ(tiny.Max, 3);
    tiny.SetValue(3, {});
    EXPECT_EQ(tiny.Brightnesses(), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST_F(FurtherMetersTest, PeakHoldsASecondAndFadesOutByTheThird) {
    const uint32_t ids[] = {LedBack, LedLowId, LedMidId, LedHighId, LedPeakId};
    auto* meter = new CC3LEDMeter(295, 0, 0, ids, 300, nullptr, 0);
    Panel->AddChild(meter);
    meter->SetOverload();
    Redraw();
    EXPECT_EQ(meter->PeakBrightness, 255);
    EXPECT_EQ(Manager.Pixel(35, 5), Red);
    // The times add up: 900, 2000, 2990 and 3001 ms after the overload. Full brightness lasts 1000
    // ms and then falls evenly over 2000 ms, so at 2000 ms half of 255 is left and at 2990 ms
    // about 1.
    struct Step {
        uint32_t After;
        int Brightness;
    } steps[] = {{900, 255}, {1100, 128}, {990, 1}, {11, 0}};
    for (const Step& s : steps) {
        platform::headless::AdvanceMs(s.After);
        Redraw();
        EXPECT_NEAR(meter->PeakBrightness, s.Brightness, 1);
    }
    EXPECT_EQ(Manager.Pixel(35, 5), 0x202020u);
}

class ThresholdMeterTest : public FurtherMetersTest {
protected:
    // A scale of 10 x 40 at (4, 2); the switch parameter holds no value, so the bar stands.
    CTarnellThresholdCMeter* AddMeter() {
        auto* meter = new CTarnellThresholdCMeter(295, 0, 0, 20, 50, FractionParameter,
                                                  NoParameter, FirstBarId, SecondBarId, HandleId,
                                                  0, 100, 60, nullptr, 0);
        Panel->AddChild(meter);
        CCMsg level(CCMSG_PARAMETER_UPDATE, 0u, 75u, true);
        meter->HandleMessage(&level);
        return meter;
    }
    // Keeps only the value changes of the threshold parameter, in the order sent. The sent
    // messages are used up by the call, so a second call returns only what came after the first.
    std::vector<float> SentThresholds() {
        std::vector<float> values;
        for (const CCMsg& message : TakeSent())
            if (message.Code == CCMSG_VALUE_CHANGED && message.Param1 == FractionParameter)
                values.push_back(message.Value);
        return values;
    }
};

TEST_F(ThresholdMeterTest, BarIsSplitAtTheThresholdLine) {
    CTarnellThresholdCMeter* meter = AddMeter();
    EXPECT_EQ(meter->ScaleRect, (CCRect{4, 2, 14, 42}));
    Redraw();
    EXPECT_EQ(meter->Threshold, 0.5f); // read from the model
    // The scale covers rows 2 to 41, so a threshold of 0.5 puts the line at 2 + 20 = 22 and the
    // 4-pixel handle spans rows 20 to 23. Level 75 fills 30 rows, from 12 to 41. Column 12 is read
    // because the handle's image is only 8 pixels wide and leaves the bar visible there.
    EXPECT_EQ(meter->HandleRect, (CCRect{0, 20, 20, 24}));
    // Standing: the lower half in the first image, the quarter above the line in the second.
    EXPECT_EQ(Manager.Pixel(12, 41), Red);
    EXPECT_EQ(Manager.Pixel(12, 22), Red);
    EXPECT_EQ(Manager.Pixel(12, 21), Green);
    EXPECT_EQ(Manager.Pixel(12, 12), Green);
    EXPECT_EQ(Manager.Pixel(12, 11), White);
    EXPECT_EQ(Manager.Pixel(2, 21), Blue); // the handle on the line

    // The switch's own control reports it high: the bar hangs, the top quarter alone.
    // Only the draw that follows uses the reported value; the model has not heard of it.
    Manager.FillBuffer(White);
    CCMsg high(CCMSG_VALUE_CHANGED, NoParameter, 1.0f, true);
    EXPECT_FALSE(meter->HandleMessage(&high)); // it goes on to its other receivers
    // There is no Redraw here, because the meter has drawn itself while handling the message and
    // another draw would go back to the model's value. The remaining 25 of 100 make 10 rows, 2 to
    // 11.
    EXPECT_EQ(Manager.Pixel(12, 2), Red);
    EXPECT_EQ(Manager.Pixel(12, 11), Red);
    EXPECT_EQ(Manager.Pixel(12, 12), White);
    EXPECT_EQ(Manager.Pixel(12, 30), White);
}

TEST_F(ThresholdMeterTest, DragAndWheelMoveTheThresholdWithinItsRange) {
    CTarnellThresholdCMeter* meter = AddMeter();
    Redraw();
    // The whole of HandleRect counts as the handle, so x = 10 hits it although the image ends at
    // 8.
    EXPECT_EQ(meter->GetCursor({10, 21}), 305u);
    EXPECT_EQ(meter->GetCursor({10, 40}), 0u);
    TakeSent();
    Dispatch(At(CCMSG_LBUTTONDOWN, 10, 21));
    EXPECT_TRUE(meter->Captured);
    Dispatch(At(CCMSG_MOUSEMOVE, 10, 23)); // 2 down
    Dispatch(At(CCMSG_MOUSEMOVE, 10, 28)); // 5 further down
    Dispatch(At(CCMSG_MOUSEMOVE, 10, 28)); // no move: not taken
    Dispatch(At(CCMSG_MOUSEMOVE, 10, 27)); // 1 up
    Dispatch(At(CCMSG_LBUTTONUP, 10, 27));
    EXPECT_FALSE(meter->Captured);
    // Each move is measured from the previous pointer position, and down means more. Moves of 2, 5
    // and 1 pixels give 1, 3 and 1 hundredths, which fits half a hundredth a pixel with halves
    // rounded up. The sent values do not reach the model here, so they do not build on each other.
    const std::vector<float> sent = SentThresholds();
    ASSERT_EQ(sent.size(), 3u); // each from the model's 0.5
    EXPECT_FLOAT_EQ(sent[0], 0.51f);
    EXPECT_FLOAT_EQ(sent[1], 0.53f);
    EXPECT_FLOAT_EQ(sent[2], 0.49f);

    Process.Parameters.SetValue(FractionParameter, 0.995f);
    Redraw(); // the handle follows the model, to the bottom
    Dispatch(At(CCMSG_LBUTTONDOWN, 10, 41));
    Dispatch(At(CCMSG_MOUSEMOVE, 10, 50));
    Dispatch(At(CCMSG_LBUTTONUP, 10, 50));
    Dispatch(Wheel(10, 30, 120));
    Process.Parameters.SetValue(FractionParameter, 0.005f);
    // No redraw comes between the new model value and this wheel step. The expected 0.0 therefore
    // shows that the wheel starts from the model's 0.005, not from the 0.995 drawn last, and that
    // the result stops at the lower end.
    Dispatch(Wheel(10, 30, -120));
    EXPECT_EQ(SentThresholds(), (std::vector<float>{1.0f, 1.0f, 0.0f}));
}

TEST_F(FurtherMetersTest, FilterMeterDrawsTheBandBetweenItsHandlesOnly) {
    const uint32_t ids[] = {ScaleId, BandId, HandleOne, HandleTwo};
    Process.Parameters.SetValue(FractionParameter, 0.1f);
    // The second handle's parameter is the integer one at 0: its handle sits at 24.
    auto* meter = new CTarnellFilterFreqMeter(295, 0, 0, 110, 20, ids, FractionParameter,
                                              IntParameter, nullptr, 0);
    Panel->AddChild(meter);
    EXPECT_FALSE(meter->LargeLayout);
    Redraw();
    EXPECT_EQ(meter->HandleOffsets, (std::array<int32_t, 2>{9, 24}));
    EXPECT_EQ(Manager.Pixel(20, 8), Green);    // the band, between the handles
    EXPECT_EQ(Manager.Pixel(35, 8), 0x404040u); // past the second: the scale
    EXPECT_EQ(Manager.Pixel(12, 15), Red);     // the handles, shifted left of their offsets
    EXPECT_EQ(Manager.Pixel(24, 15), Blue);
    // HandleAt and DraggedHandle count handles from 1 and use 0 for none, while HandleOffsets is
    // indexed from 0.
    EXPECT_EQ(meter->HandleAt(12, 10), 1);
    EXPECT_EQ(meter->HandleAt(28, 10), 2);
    EXPECT_EQ(meter->HandleAt(60, 10), 0);

    // Crossed handles leave no band at all.
    Process.Parameters.SetValue(FractionParameter, 0.5f);
    Redraw();
    EXPECT_EQ(meter->HandleOffsets[0], 48);
    EXPECT_EQ(Manager.Pixel(5 + 70, 8), 0x404040u);
    // Offset 40 lies between the crossed handles at 24 and 48, where a band drawn with swapped
    // ends would show. Offset 70 lies beyond both.
    EXPECT_EQ(Manager.Pixel(5 + 40, 8), 0x404040u);

    TakeSent();
    Dispatch(At(CCMSG_LBUTTONDOWN, 50, 10));
    EXPECT_EQ(meter->DraggedHandle, 1);
    Dispatch(At(CCMSG_MOUSEMOVE, 52, 10));
    Dispatch(At(CCMSG_MOUSEMOVE, 52, 15)); // no move along x: not taken
    Dispatch(At(CCMSG_MOUSEMOVE, 47, 15));
    Dispatch(At(CCMSG_LBUTTONUP, 47, 15));
    EXPECT_EQ(meter->DraggedHandle, 0);
    std::vector<float> values;
    for (const CCMsg& message : TakeSent())
        if (message.Code == CCMSG_VALUE_CHANGED && message.Param1 == FractionParameter)
            values.push_back(message.Value);
    // Only the two moves along x send a value: 2 pixels right gives 0.51 and 5 left gives 0.47,
    // each from the model's unchanged 0.5.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0], 0.51f);
    EXPECT_FLOAT_EQ(values[1], 0.47f);
    // The handler is called directly because the test needs its return value.
    CCMouseMsg wheel = Wheel(50, 10, 120);
    EXPECT_TRUE(meter->HandleMouse(&wheel)); // taken, and nothing changes
    EXPECT_TRUE(TakeSent().empty());
}

} // namespace

namespace {

// A drag hides the cursor, and normally the button's release shows it again. Here that release
// never comes, so disabling the meter, and later deleting it in the middle of a second drag, must
// each bring the cursor back.
TEST_F(ThresholdMeterTest, DisabledMidDragTheHandleLetsGo) {
    CTarnellThresholdCMeter* meter = AddMeter();
    Redraw();
    Dispatch(At(CCMSG_LBUTTONDOWN, 10, 21));
    EXPECT_FALSE(platform::headless::CursorVisible());
    meter->SetEnabled(false, 0);
    EXPECT_TRUE(platform::headless::CursorVisible());
    EXPECT_FALSE(meter->Captured);
    meter->SetEnabled(true, 0);
    Dispatch(At(CCMSG_LBUTTONDOWN, 10, 21));
    delete meter;
    EXPECT_TRUE(platform::headless::CursorVisible());
}

} // namespace

/*
 * Checks the button-like controls of the framework (flashing, pulsing, multi-position switch and
 * popup menu) against the headless platform. A test hands a control to Panel, feeds it mouse,
 * wheel or timer input, and compares up to three results: the control's own state, the values it
 * sent up, and the colour of a pixel after drawing. The frames of a strip are solid colours, so
 * one pixel is enough to tell which frame was drawn. TakeSent empties the record of sent messages,
 * so it is called where earlier traffic would spoil the next comparison.
 */
#include "LibraryFixture.h"

#include "framework/CCPlatform.h"
#include "framework/controls/CCButtonMenu.h"
#include "framework/controls/CCControlTimer.h"
#include "framework/controls/CCFlashingOnOffButton.h"
#include "framework/controls/CCSwitch.h"
#include "tests/support/Colours.h"
#include "tests/support/PressCases.h"

namespace {

constexpr uint32_t Strip3 = 320; // three 6 x 4 frames: red, green, blue
constexpr uint32_t Strip4 = 321; // four 100 x 4 frames

class FurtherButtonsTest : public LibraryTest {
protected:
    FurtherButtonsTest() {
        // Controls are given the id of a strip and not the bitmap, so the strips are registered
        // before a test makes its control. Frames count from 0 in the order of the colours: in
        // Strip3, red is 0, green is 1 and blue is 2.
        AddStrip(Strip3, 6, 4, {Red, Green, Blue});
        AddStrip(Strip4, 100, 4, {Red, Green, Blue, Yellow});
    }
    void Click(int32_t x, int32_t y) {
        Dispatch(At(CCMSG_LBUTTONDOWN, x, y));
        Dispatch(At(CCMSG_LBUTTONUP, x, y));
    }
};

// Frame 1 serves two states, off and on with phase 1, so a green pixel alone does not tell them
// apart; the sent value 1 shows that the click did switch the button on.
TEST_F(FurtherButtonsTest, FlashingButtonShowsThePhaseWhileOn) {
    auto* button = new CCFlashingOnOffButton(7, 10, 10, 16, 14, Strip3, ButtonMode::Toggle, 0,
                                             false, nullptr, 0);
    Panel->AddChild(button);
    EXPECT_EQ(button->GetCursor({12, 12}), 300u);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), Green); // off: frame 1
    Dispatch(At(CCMSG_LBUTTONDOWN, 12, 12));
    EXPECT_EQ(Manager.Pixel(10, 10), Blue); // pressed: frame 2, redrawn at once
    Dispatch(At(CCMSG_LBUTTONUP, 12, 12));
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{1});

    // The owner flashes it on a timer of its own.
    platform::SetTimer(Manager.Window, 5000, 250);
    // The phase is changed before the redraw is asked for, so that the new phase is what gets
    // drawn. After 250 ms phase 1 shows frame 1, and after 500 ms phase 0 shows frame 0 again.
    platform::SetWindowHandler(Manager.Window, [&](const platform::Event& event) {
        if (event.Type != platform::EventType::Timer || event.TimerId != 5000)
            return;
        button->SetFlashPhase(button->FlashPhase == 0 ? 1 : 0);
        button->RedrawIfOn();
    });
    EXPECT_EQ(Manager.Pixel(10, 10), Red); // on, phase 0
    RunMs(250);
    EXPECT_EQ(Manager.Pixel(10, 10), Green);
    RunMs(250);
    EXPECT_EQ(Manager.Pixel(10, 10), Red);
    platform::KillTimer(Manager.Window, 5000);
}

TEST_F(FurtherButtonsTest, FlashingAndPulseButtonsFollowThePressModes) {
    for (int kind = 0; kind < 2; ++kind)
        for (const PressCase& c : PressCases()) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << kind << " mode " << static_cast<int>(c.Mode) << " initial "
                         << c.Initial);
            CControl* button = nullptr;
            if (kind == 0)
                button = new CCFlashingOnOffButton(7, 10, 10, 16, 14, Strip3, c.Mode, c.Initial,
                                                   false, nullptr, 0);
            else
                button = new CCPulseButton(7, 10, 10, 16, 14, Strip3, c.Mode, c.Initial, false,
                                           nullptr, 0);
            Panel->AddChild(button);
            // Empties the record, so that the comparison below sees the press and release of this
            // case and nothing from the one before.
            TakeSent();
            Dispatch(At(CCMSG_LBUTTONDOWN, 12, 12));
            // The button spans x 10 to 16, so 60 lets go well outside it. The press is the same
            // either way; the table says what each mode makes of the release.
            Dispatch(At(CCMSG_LBUTTONUP, c.ReleaseInside ? 12 : 60, 12));
            EXPECT_EQ(SentValues(), c.Sent);
            EXPECT_EQ(button->Value, c.Final);
            // Detached before it is deleted, so that the next button is alone in this rectangle
            // and gets the press itself.
            delete Panel->DetachChild(button);
        }
}

TEST_F(FurtherButtonsTest, CyclingPulseRisesInFourTicksAndFallsInSixteen) {
    auto* button =
        new CCPulseButton(7, 10, 10, 16, 14, Strip3, ButtonMode::Toggle, 0, false, nullptr, 0);
    button->SetCycle(true);
    Panel->AddChild(button);
    // The id has to lie in the repeating range: a timer that fires once would leave the pulse
    // standing at its first level.
    EXPECT_GE(button->PulseTimerId, CCTIMER_FIRST_REPEATING);
    button->SetValue(1, {.Redraw = true});
    EXPECT_TRUE(button->Pulsing);
    std::vector<int> levels;
    for (int tick = 0; tick < 20; ++tick) {
        RunMs(50);
        levels.push_back(button->PulseLevel);
    }
    // The level climbs by 64 a tick with a cap: 64, 128, 192, then 255 in place of 256. From there
    // it falls by 16: fifteen ticks bring 255 down to 15 at index 18, and the sixteenth stops at 0
    // instead of -1.
    EXPECT_EQ(levels[3], 255);
    EXPECT_EQ(levels[2], 192);
    EXPECT_EQ(levels[19], 0);
    EXPECT_EQ(levels[18], 15);
    RunMs(50);
    EXPECT_EQ(button->PulseLevel, 64); // rising again

    // Switched off in the middle of a rise, at level 64. StopTimer finds nothing left to stop, and
    // 200 ms, time enough for four ticks, do not bring the light back.
    button->SetValue(0, {.Redraw = true});
    EXPECT_FALSE(button->Pulsing);
    EXPECT_FALSE(StopTimer(button->PulseTimerId));
    RunMs(200);
    EXPECT_EQ(button->PulseLevel, 0);
}

TEST_F(FurtherButtonsTest, FadingPulseStaysLitAndEachButtonHasItsOwnTimer) {
    auto* first =
        new CCPulseButton(7, 10, 10, 16, 14, Strip3, ButtonMode::Toggle, 0, false, nullptr, 0);
    auto* second =
        new CCPulseButton(8, 20, 10, 26, 14, Strip3, ButtonMode::Toggle, 0, false, nullptr, 0);
    // With one id for both, the end of one pulse would also stop the timer of the other.
    EXPECT_NE(first->PulseTimerId, second->PulseTimerId);
    // Switched on before it is in a page: no window to time it yet, so it starts once placed.
    second->SetValue(1, {});
    EXPECT_FALSE(second->Pulsing);
    Panel->AddChild(first);
    Panel->AddChild(second);
    EXPECT_TRUE(second->Pulsing);
    first->SetValue(1, {.Redraw = true});
    // Without SetCycle the light fades in once, by 20 a tick: 12 ticks make 240, and the
    // thirteenth is capped from 260 to 255, where the pulse ends and gives up its timer.
    RunMs(12 * 50);
    EXPECT_EQ(first->PulseLevel, 240);
    EXPECT_EQ(second->PulseLevel, 240); // both pulse side by side
    RunMs(50);
    EXPECT_EQ(first->PulseLevel, 255);
    EXPECT_FALSE(first->Pulsing);
    EXPECT_FALSE(StopTimer(first->PulseTimerId));
    Panel->OffsetObject(first, 0, 0); // a move does not fade it in again
    first->OnMoved();
    EXPECT_FALSE(first->Pulsing);
    EXPECT_EQ(first->PulseLevel, 255);

    // Lit: frame 0 at 160/256, then frame 1 at the full level over it.
    Manager.FillBuffer(0);
    Manager.DrawAll();
    const uint32_t lit = Manager.Pixel(10, 10);
    EXPECT_GE((lit >> 8) & 0xFF, 0xF0u);  // green on top
    EXPECT_LE((lit >> 16) & 0xFF, 0x10u); // hardly any red left
    first->SetValue(0, {.Redraw = true});
    // Frame 0 is blended with what the buffer holds, so the buffer is cleared first, or the lit
    // picture would show through. Full red then gives 255 * 160 / 256 = 159, within the tolerance.
    Manager.FillBuffer(0);
    Manager.DrawAll();
    const uint32_t dim = Manager.Pixel(10, 10); // frame 0 alone at 160/256
    EXPECT_NEAR(static_cast<int>(dim >> 16), 160, 3);
    EXPECT_EQ(dim & 0xFFFF, 0u);

    EXPECT_FALSE(first->SetPulseTimerId(4000)); // would fire once
    // This id carries the ticks of a held press, as the next test shows, so a pulse could not
    // share it.
    EXPECT_FALSE(first->SetPulseTimerId(CCTIMER_AUTO_REPEAT));
    EXPECT_TRUE(first->SetPulseTimerId(20000));
}

TEST_F(FurtherButtonsTest, RepeatPressReportsOnEveryTick) {
    auto* button =
        new CCPulseButton(7, 10, 10, 16, 14, Strip3, ButtonMode::Toggle, 0, false, nullptr, 0);
    Panel->AddChild(button);
    TakeSent();
    CCMouseMsg press = At(CCMSG_LBUTTONDOWN, 12, 12);
    // The handlers are called directly and the tick is made by hand, so the test sees their return
    // values and waits for no timer.
    EXPECT_TRUE(button->HandleRepeatMouse(&press));
    CCMsg tick(CCMSG_TIMER, CCTIMER_AUTO_REPEAT);
    EXPECT_TRUE(button->HandleRepeatMessage(&tick));
    EXPECT_TRUE(button->HandleRepeatMessage(&tick));
    CCMouseMsg release = At(CCMSG_LBUTTONUP, 12, 12);
    EXPECT_TRUE(button->HandleRepeatMouse(&release));
    // A tick after the release is refused and sends nothing. The record holds a 1 for the press, a
    // 1 for each of the two ticks, and the 0 of the release.
    EXPECT_FALSE(button->HandleRepeatMessage(&tick));
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{1, 1, 1, 0}));
}

TEST_F(FurtherButtonsTest, SwitchPicksThePositionUnderThePress) {
    // Four positions over a 100-pixel frame width, in a wider rectangle.
    auto* sw = new CCSwitch(7, 0, 10, 140, 14, 0, 100, Strip4, false, 4, nullptr, 0);
    Panel->AddChild(sw);
    struct Case {
        int32_t X;
        int32_t Position;
    } cases[] = {{0, 0}, {24, 0}, {25, 1}, {60, 2}, {99, 3}, {130, 3}};
    // A position is 100 / 4 = 25 pixels wide, so 24 falls in 0, 25 in 1 and 60 in 2. At 130 the
    // division would give 5, which is held at the last position, 3. Press and release share a
    // screen point, so no drag step mixes in.
    for (const Case& c : cases) {
        Dispatch(At(CCMSG_LBUTTONDOWN, c.X, 12, c.X, 12));
        Dispatch(At(CCMSG_LBUTTONUP, c.X, 12, c.X, 12));
        EXPECT_EQ(sw->Value, c.Position) << c.X;
    }
    // The cursor comes back over the chosen position.
    EXPECT_TRUE(platform::headless::CursorVisible());
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(0, 10), Yellow);
    sw->SetValue(1, {.Redraw = true});
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(0, 10), Green);
}

TEST_F(FurtherButtonsTest, SwitchDragStepsOncePastTwentyFourPixels) {
    auto* sw = new CCSwitch(7, 0, 10, 100, 14, 0, 25, Strip4, false, 4, nullptr, 0);
    Panel->AddChild(sw);
    // The point in the control stays at (5, 12) and only the screen point moves, because the drag
    // is measured on the screen. The press picks position 0, already the value, so it adds nothing
    // to the sent values.
    Dispatch(At(CCMSG_LBUTTONDOWN, 5, 12, 105, 112));
    EXPECT_EQ(sw->Value, 0);
    EXPECT_FALSE(platform::headless::CursorVisible());
    Dispatch(At(CCMSG_MOUSEMOVE, 5, 12, 129, 112)); // 24: nothing
    EXPECT_EQ(sw->Value, 0);
    Dispatch(At(CCMSG_MOUSEMOVE, 5, 12, 130, 112)); // 25: one step, and the anchor follows
    EXPECT_EQ(sw->Value, 1);
    // This is 20 pixels from the new anchor at 130 but 45 from the press; measured from the press
    // it would wrongly count as far enough.
    Dispatch(At(CCMSG_MOUSEMOVE, 5, 12, 150, 112));
    EXPECT_EQ(sw->Value, 1);
    Dispatch(At(CCMSG_MOUSEMOVE, 5, 12, 155, 112));
    EXPECT_EQ(sw->Value, 2);
    // The anchor is at 155, so this is 55 pixels back, more than twice the threshold, yet one move
    // gives one step.
    Dispatch(At(CCMSG_MOUSEMOVE, 5, 12, 100, 112)); // back, more than 24
    EXPECT_EQ(sw->Value, 1);
    Dispatch(At(CCMSG_LBUTTONUP, 5, 12, 100, 112));
    EXPECT_TRUE(platform::headless::CursorVisible());
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{1, 2, 1}));

    Dispatch(Wheel(5, 12, 120));
    EXPECT_EQ(sw->Value, 2);
    auto* vertical = new CCSwitch(8, 0, 20, 10, 60, 1, 10, Strip4, true, 4, nullptr, 0);
    Panel->AddChild(vertical);
    Dispatch(Wheel(5, 30, 120)); // up on a vertical switch goes toward the top position
    EXPECT_EQ(vertical->Value, 0);
}

TEST_F(FurtherButtonsTest, SwitchWithoutPositionsCountsOne) {
    auto* sw = new CCSwitch(7, 0, 10, 100, 14, 3, 0, Strip4, true, 0, nullptr, 0);
    Panel->AddChild(sw);
    // A count of 0 is raised to 1, which makes Max 0 and leaves position 0 as the only one. The
    // click and the drawing below have no expectation of their own; they run the same arithmetic
    // with that count.
    EXPECT_EQ(sw->PositionCount, 1);
    EXPECT_EQ(sw->Max, 0);
    EXPECT_EQ(sw->PositionFromPoint({50, 13}), 0);
    EXPECT_EQ(sw->PointForPosition(0), (CCPoint{50, 10}));
    Click(50, 12);
    Manager.DrawAll();
}

TEST_F(FurtherButtonsTest, ButtonMenuReportsEveryChoice) {
    auto* menu = new CCButtonMenu(7, 10, 10, 16, 14, Strip3, 0, false, nullptr, 0);
    Panel->AddChild(menu);
    EXPECT_EQ(menu->Value, -1);
    Click(12, 12); // no strings: no menu
    EXPECT_TRUE(platform::headless::MenuCalls().empty());

    const char* strings[] = {"Copy", "Paste", "Clear"};
    menu->SetStrings(strings, 3);
    menu->SetRange(0, 2);
    // Command 0 means that nothing was chosen, so the items are numbered from 1: index 2 has
    // command 3, and choosing 3 gives the value 3 - 1 = 2. The answer is scripted before the click
    // that opens the menu.
    platform::headless::ScriptMenuChoice(0); // dismissed
    Click(12, 12);
    EXPECT_EQ(menu->Value, -1);
    EXPECT_TRUE(SentValues().empty());
    const std::vector<platform::headless::MenuCall> calls = platform::headless::MenuCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<platform::PopupMenuItem>& items = calls[0].Items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].Label, "Clear");
    EXPECT_EQ(items[2].Command, 3u);

    platform::headless::ScriptMenuChoice(3);
    Click(12, 12);
    platform::headless::ScriptMenuChoice(3);
    Click(12, 12);
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{2, 2})); // a repeated choice is heard too
    EXPECT_EQ(menu->Value, 2);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), Green); // frame 1 while not pressed
}

} // namespace

namespace {

// The drag hides the cursor, so whatever cuts it short has to show it again, as the release that
// would normally do so no longer counts.
TEST_F(FurtherButtonsTest, SwitchDisabledOrDeletedMidDragShowsTheCursor) {
    auto* sw = new CCSwitch(7, 0, 10, 100, 14, 0, 25, Strip4, false, 4, nullptr, 0);
    Panel->AddChild(sw);
    Dispatch(At(CCMSG_LBUTTONDOWN, 5, 12, 105, 112));
    EXPECT_FALSE(platform::headless::CursorVisible());
    sw->SetEnabled(false, 0);
    EXPECT_TRUE(platform::headless::CursorVisible());
    EXPECT_FALSE(sw->Captured);
    sw->SetEnabled(true, 0);
    Dispatch(At(CCMSG_LBUTTONDOWN, 5, 12, 105, 112));
    // Deleted with the drag still running, so ending it falls to the destructor.
    delete sw;
    EXPECT_TRUE(platform::headless::CursorVisible());
}

} // namespace

/*
 * Exercises CControl through the headless fixture: how it turns numbers into its stored integer,
 * when it sends and draws changes, and how it reacts to mouse, timer and model messages. Input
 * reaches a control by a direct call, by Dispatch through the manager's tree, or by
 * Process.SetFromPedal followed by UpdateControls. What a control sends up lands in Panel, which
 * keeps value changes and enable-choices messages and stops them there. TakeSent and TakeCopies
 * are therefore called between steps to drop earlier results, so that a count covers only the step
 * just made.
 */
#include "ControlFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/CCBitmapCache.h"
#include "platform/EventLoop.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

TEST(ControlRange, RangeIsNeverZeroAndSymmetricForBipolarSpans) {
    // Controls take the default font as they are made: made before the framework starts, a
    // control would leave a font without a face in the cache for the tests that follow.
    FrameworkUse framework;
    // Range is the divisor of the normalized form, so it must not be 0: 5..5 gives 1. When the
    // ends lie on both sides of 0 it is twice the larger magnitude, so -50..10 gives 100 and not
    // 60. -1..0 does not count as bipolar and keeps its plain span of 1. Spans that do not fit in
    // 32 bits stop at the nearest limit, with the sign of Max - Min.
    struct Case {
        int32_t Min, Max, Range;
    } cases[] = {
        {0, 0, 1},
        {0, 127, 127},
        {-12, 12, 24},
        {-50, 10, 100},
        {-1, 0, 1},
        {5, 5, 1},
        // Extreme ranges from a faulty pedal still give a defined, non-zero range.
        {std::numeric_limits<int32_t>::min(), 1, std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        CControl control;
        control.SetRange(c.Min, c.Max);
        EXPECT_EQ(control.Range, c.Range) << c.Min << ".." << c.Max;
        EXPECT_EQ(control.Min, c.Min);
        EXPECT_EQ(control.Max, c.Max);
    }
}

TEST(ControlConversions, NormalizedValuesRoundWithTiesTowardZeroAndFloatModeTruncates) {
    FrameworkUse framework;
    // In normalized mode the result is Min + In * Range, rounded: 0.504 * 127 = 64.008 gives 64,
    // and -12 + 0.1875 * 24 = -7.5 gives -7. For -50..10 the range is 100, so the top end is
    // reached at 0.6. In float mode the input is the value itself with its fraction cut off. The
    // conversion does not clamp to Min and Max: -49.9 gives -49 on a 0..127 control.
    struct Case {
        int32_t Min, Max;
        bool FloatMode;
        float In;
        int32_t Out;
    } cases[] = {
        {0, 127, false, 0.5f, 63}, // 63.5 goes toward zero
        {0, 127, false, 0.504f, 64},
        {0, 127, false, 1.0f, 127},
        {0, 127, false, 0.0f, 0},
        {-12, 12, false, 0.1875f, -7}, // -7.5 goes toward zero
        {-12, 12, false, 0.5f, 0},
        {-50, 10, false, 0.6f, 10},
        {0, 127, true, 49.9f, 49},
        {0, 127, true, -49.9f, -49},
        {0, 127, true, 50.0f, 50},
        // Outside the integer range: the nearest end, not an undefined conversion.
        {0, 127, true, 1e30f, std::numeric_limits<int32_t>::max()},
        {0, 127, true, -1e30f, std::numeric_limits<int32_t>::min()},
        {0, 127, false, 1e30f, std::numeric_limits<int32_t>::max()},
        {0, 127, false, -1e38f, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        CControl control;
        control.SetRange(c.Min, c.Max);
        control.FloatMode = c.FloatMode;
        EXPECT_EQ(control.FromNormalized(c.In), c.Out) << c.In << (c.FloatMode ? " float" : "");
    }
    CControl control;
    control.SetRange(0, 127);
    EXPECT_FLOAT_EQ(control.ToNormalized(127), 1.0f);
    EXPECT_FLOAT_EQ(control.ToNormalized(0), 0.0f);
    // The way back uses the same doubled range: (10 + 50) / 100 = 0.6, so the top of a lopsided
    // bipolar control is not 1.0. In float mode the value passes through unscaled.
    control.SetRange(-50, 10);
    EXPECT_FLOAT_EQ(control.ToNormalized(-50), 0.0f);
    EXPECT_FLOAT_EQ(control.ToNormalized(10), 0.6f);
    control.FloatMode = 1;
    EXPECT_FLOAT_EQ(control.ToNormalized(50), 50.0f);
}

TEST(ControlConversions, ANumberThatIsNotFiniteLeavesTheValueAsItIs) {
    FrameworkUse framework;
    for (bool floatMode : {false, true}) {
        CControl control;
        control.SetRange(0, 127);
        control.FloatMode = floatMode;
        // 33 is neither end of the range nor 0, so a result of 33 can only come from the stored
        // value being handed back.
        control.Value = 33;
        for (float f : {NaN, Inf, -Inf})
            EXPECT_EQ(control.FromNormalized(f), 33) << f << floatMode;
    }
}

TEST_F(ControlTest, ValuesAreClampedOrWrappedAndSentUpNormalizedOrAsTheyAre) {
    // Wrap jumps to the opposite end and does not carry the excess over: 200 on 0..127 becomes 0,
    // not 72. The message carries the stored value, so 300 in float mode is sent as 127.0, while
    // in normalized mode 50 goes out as 50 / 127.
    struct Case {
        bool Wrap, FloatMode;
        int32_t In, Stored;
        float Sent;
    } cases[] = {
        {false, false, 200, 127, 1.0f},
        {false, false, -5, 0, 0.0f},
        {true, false, 200, 0, 0.0f},
        {true, false, -5, 127, 1.0f},
        {false, false, 50, 50, 50.0f / 127.0f},
        {false, true, 50, 50, 50.0f},
        {false, true, 300, 127, 127.0f},
    };
    for (const Case& c : cases) {
        // Each row gets a new control starting at 64. No row ends at 64, so each one is a real
        // change and must send exactly one message.
        auto* control = Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 64));
        control->Wrap = c.Wrap;
        control->FloatMode = c.FloatMode;
        control->SetValue(c.In, {.Notify = true, .Redraw = true});
        EXPECT_EQ(control->Value, c.Stored) << c.In;
        const std::vector<CCMsg> sent = TakeSent();
        ASSERT_EQ(sent.size(), 1u) << c.In;
        EXPECT_EQ(sent[0].Code, CCMSG_VALUE_CHANGED);
        EXPECT_EQ(sent[0].Param1, NoParameter);
        // Param2 holds the integer after clamping or wrapping, not the number that was asked for.
        EXPECT_EQ(sent[0].Param2, static_cast<uint32_t>(c.Stored));
        EXPECT_FLOAT_EQ(sent[0].Value, c.Sent) << c.In;
        EXPECT_EQ(sent[0].Source, control);
        delete control;
    }
}

TEST_F(ControlTest, AnUnchangedValueIsNeitherSentNorDrawnUnlessForced) {
    auto* control = Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 64));
    // Drops the copies left from adding the control, so that the checks below see only what
    // SetValue and ResendValue cause.
    Manager.TakeCopies();
    const int draws = control->Draws;
    control->SetValue(64, {.Notify = true, .Redraw = true});
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Manager.TakeCopies().empty());
    EXPECT_EQ(control->Draws, draws);

    // ResendValue skips the comparison with the stored value: the same 64 goes up again and the
    // control is drawn once more.
    control->ResendValue({.Notify = true, .Redraw = true, .SelfOnly = true});
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param2, 64u);
    EXPECT_EQ(Manager.TakeCopies().size(), 1u);
    EXPECT_EQ(control->Draws, draws + 1);

    // Stored without a redraw: nothing drawn, the redraw is owed.
    control->SetValue(70, {});
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Manager.TakeCopies().empty());
    EXPECT_EQ(control->RedrawPending, 1);
    // Drawing the tree settles the owed redraw and clears RedrawPending.
    Manager.DrawAll();
    EXPECT_EQ(control->RedrawPending, 0);
}

TEST_F(ControlTest, AListenerHearsOfTheChangeBeforeTheParents) {
    // The recorder returns true for a value change, which ends the message's way up. That is why
    // Panel gets nothing here, and it shows that the listener was asked first.
    Recorder listener(0, 0, 0, 0);
    auto* control = Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 0, &listener));
    control->SetValue(5, {.Notify = true});
    EXPECT_TRUE(TakeSent().empty());
    ASSERT_EQ(listener.Sent.size(), 1u);
    EXPECT_EQ(listener.Sent[0].Param2, 5u);
}

TEST_F(ControlTest, ModelUpdatesSetTheValueWithoutNotifyingUnlessAsked) {
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 0));
    // The update carries the parameter's plain value, 77.0. TestControl passes it through
    // FromNormalized, which without float mode would scale it to 77 * 127 = 9779.
    control->FloatMode = 1;
    // UpdateControls can only deliver to a control that the process finds under its id, so this
    // must hold before the pedal change is made.
    ASSERT_EQ(Process.GetControl(IntParameter), control);
    Process.SetFromPedal(IntParameter, 77.0f);
    Process.UpdateControls();
    EXPECT_EQ(control->Value, 77);
    // An update from the model is not sent back up by default, so a change made on the pedal is
    // not reported as if the user had made it.
    EXPECT_TRUE(TakeSent().empty());

    // With this switch on, the same path also sends the change to the parents, in the same form as
    // a change made through SetValue.
    control->SetNotifyOnModelUpdate(true);
    Process.SetFromPedal(IntParameter, 12.0f);
    Process.UpdateControls();
    EXPECT_EQ(control->Value, 12);
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param2, 12u);
    EXPECT_FLOAT_EQ(sent[0].Value, 12.0f);
}

TEST_F(ControlTest, UpdatesForAnotherIdAreRefusedBeforeTheClassSeesThem) {
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 0));
    CCMsg other(CCMSG_PARAMETER_UPDATE, IntParameter + 1, 5.0f, true);
    // Receive compares the id before it calls HandleMessage, so the class slot records nothing for
    // index 11 on a control with id 10.
    EXPECT_FALSE(control->Receive(&other));
    EXPECT_TRUE(control->Messages.empty());
    // Index 0 reaches every control (radio groups talk to their buttons with it).
    CCMsg internal(CCMSG_PARAMETER_UPDATE, 0u, 0.0f, true);
    EXPECT_TRUE(control->Receive(&internal));
    EXPECT_EQ(control->Messages.size(), 1u);
}

TEST_F(ControlTest, ADisabledParameterGreysItsControlOutAndTheControlStopsTakingPresses) {
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 0));
    control->FloatMode = 1;
    // The fade runs on the headless clock. Setting it first and then advancing by 1000 ms lets a
    // single RunPass finish the fade, without the test having to wait.
    platform::headless::SetNowMs(1000);
    Process.Int->SetEnabled(0);
    Process.UpdateControls();
    EXPECT_EQ(control->Enabled, 0);
    platform::headless::AdvanceMs(1000);
    Manager.Fader.RunPass();
    EXPECT_EQ(control->Alpha, control->DisabledAlpha);

    // A press on it is not claimed, so it would drag the window.
    CCMouseMsg probe = Mouse(CCMSG_HITPROBE, 15, 15);
    Manager.DispatchMessage(&probe);
    EXPECT_EQ(probe.Source, nullptr);

    Process.Int->SetEnabled(1);
    Process.UpdateControls();
    EXPECT_EQ(control->Enabled, 1);
    platform::headless::AdvanceMs(1000);
    Manager.Fader.RunPass();
    EXPECT_EQ(control->Alpha, 255);
}

TEST_F(ControlTest, ThePressProbeIsClaimedInsideTheControlOnly) {
    auto* control = Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 0));
    // The right and bottom edges are exclusive: for 10..20, position 19 still belongs to the
    // control and 20 does not.
    struct Case {
        int32_t X, Y;
        bool Claimed;
    } cases[] = {{10, 10, true}, {19, 19, true}, {20, 15, false}, {15, 20, false}, {9, 15, false}};
    for (const Case& c : cases) {
        CCMouseMsg probe = Mouse(CCMSG_HITPROBE, c.X, c.Y);
        Manager.DispatchMessage(&probe);
        EXPECT_EQ(probe.Source, c.Claimed ? control : nullptr) << c.X << "," << c.Y;
    }
    // A claimed probe does not reach the class; the three others do.
    EXPECT_EQ(std::count(control->MouseCodes.begin(), control->MouseCodes.end(), CCMSG_HITPROBE),
              3);
}

TEST_F(ControlTest, AChildControlTakesThePressFromTheControlAroundIt) {
    auto* outer = Add(new TestControl(NoParameter, {10, 10, 60, 60}, 0, 127, 0));
    auto* inner = new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 0);
    outer->AddChild(inner); // at (20, 20)-(30, 30)
    // The outer control gives up the area covered by its child control, although the point lies
    // inside its own frame. Otherwise both would claim the press.
    EXPECT_FALSE(outer->HitTest({25, 25}));
    EXPECT_TRUE(outer->HitTest({40, 40}));
    CCMouseMsg probe = Mouse(CCMSG_HITPROBE, 25, 25);
    Manager.DispatchMessage(&probe);
    EXPECT_EQ(probe.Source, inner);
}

TEST_F(ControlTest, ADoubleClickResetsToTheParameterDefaultThenActsAsAPress) {
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 90));
    control->FloatMode = 1;
    auto* other = Add(new TestControl(FractionParameter, {30, 10, 40, 20}, 0, 127, 90));
    // The first control does not take a double click meant for the second.
    Dispatch(Mouse(CCMSG_LBUTTONDBLCLK, 35, 15));
    EXPECT_EQ(control->Value, 90);
    EXPECT_EQ(other->Value, 63); // the default 0.5 of 0..127, 63.5 toward zero
    // The class never sees the double click as such: after the reset it gets an ordinary button
    // press, so a drag can start from the default value.
    ASSERT_EQ(other->MouseCodes.size(), 1u);
    EXPECT_EQ(other->MouseCodes[0], CCMSG_LBUTTONDOWN);
    // Drops the message of the first reset, so that the count below belongs to the second control
    // alone.
    TakeSent();

    Dispatch(Mouse(CCMSG_LBUTTONDBLCLK, 15, 15));
    EXPECT_EQ(control->Value, 40);
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param2, 40u);
    EXPECT_FLOAT_EQ(sent[0].Value, 40.0f);
    ASSERT_FALSE(control->MouseCodes.empty());
    // Only the last code is compared, so whatever the earlier double click at (35, 15) left in
    // this list does not matter.
    EXPECT_EQ(control->MouseCodes.back(), CCMSG_LBUTTONDOWN);
}

TEST_F(ControlTest, ResetToDefaultFallsBackToThePreferenceOfTheId) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brisko-controls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        platform::SettingsStore store(folder / "settings.reg");
        TestPreferences preferences(store);
        preferences.CreatePreferences();
        Process.PreferenceManager = &preferences;
        auto* integer = Add(new TestControl(IntPreference, {10, 10, 20, 20}, 0, 10, 7));
        auto* fraction = Add(new TestControl(FloatPreference, {30, 10, 40, 20}, 0, 100, 7));
        auto* none = Add(new TestControl(NoParameter, {50, 10, 60, 20}, 0, 100, 7));
        integer->ResetToDefault();
        fraction->ResetToDefault();
        none->ResetToDefault();
        // The integer preference is taken as it is: 1 stays 1, where scaling it on 0..10 would
        // give 10. The float preference is treated as normalized, so 0.25 on 0..100 gives 25. With
        // neither a parameter nor a preference the value stays at 7 and nothing is sent, which
        // leaves two messages in all.
        EXPECT_EQ(integer->Value, 1);
        EXPECT_EQ(fraction->Value, 25);
        EXPECT_EQ(none->Value, 7);
        EXPECT_EQ(TakeSent().size(), 2u);
        // The preference manager lives only in this block while the process outlives it, so the
        // pointer has to be cleared before the block ends. The block also closes before the folder
        // is removed, so the store is gone by then.
        Process.PreferenceManager = nullptr;
        delete integer;
        delete fraction;
        delete none;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ControlTest, TheValueDisplayShowsTheValueAsTheParameterFormatsIt) {
    ASSERT_TRUE(Process.Int->SetDisplayFormat(0.1f, "%.1f"));
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 0));
    control->FloatMode = 1;
    // The text buffer must exist before the display is linked, since without one no text is
    // formatted or passed on.
    control->AllocateValueText(32);
    auto* display = new TestDisplay({10, 30, 40, 40});
    Panel->AddChild(display);
    // Only the parameter is changed here and no update is delivered, so the control itself is
    // still at 0. The text "12.5" (125 * 0.1) therefore comes from the parameter. Linking writes
    // it at once but without a redraw, while a later model update asks for one.
    Process.Int->SetValue(125.0f);
    control->SetValueDisplay(display);
    EXPECT_EQ(display->LinkedControl, control);
    EXPECT_EQ(display->Text, "12.5");
    EXPECT_FALSE(display->LastRedraw);

    Process.SetFromPedal(IntParameter, 7.0f);
    Process.UpdateControls();
    EXPECT_EQ(display->Text, "0.7");
    EXPECT_TRUE(display->LastRedraw);

    // The display follows its control's enabling, visibility and groups.
    control->SetEnabled(false, 100);
    EXPECT_EQ(display->Enabled, 0);
    EXPECT_EQ(display->Alpha, 100);
    control->SetGroups(4, 0);
    EXPECT_EQ(display->GroupBits, 4);
    control->SetVisible(false);
    EXPECT_EQ(display->Visible, 0);
}

TEST_F(ControlTest, ValueTextsAreBoundedByTheirBuffer) {
    ASSERT_TRUE(Process.Int->SetDisplayFormat(0.1f, "%.1f"));
    Process.Int->SetValue(1234.0f); // "123.4"
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 0));
    auto* display = new TestDisplay({10, 30, 40, 40});
    Panel->AddChild(display);
    // No buffer yet: nothing is formatted and the display is not written.
    control->SetValueDisplay(display);
    control->SetValue(3, {.Redraw = true});
    EXPECT_EQ(display->Sets, 0);
    // Asks the control to draw its own text while it still has no buffer; the draw has to get
    // through without one.
    control->ShowValueText = 1;
    Manager.DrawAll();

    // Four bytes hold three characters and the terminator, so "123.4" is cut to "123". The text
    // follows the parameter's 1234, not the 4 stored in the control.
    control->AllocateValueText(4);
    control->SetValue(4, {.Redraw = true});
    EXPECT_EQ(display->Text, "123");
}

TEST_F(ControlTest, TheValueTextIsDrawnOnlyWithoutALinkedDisplay) {
    ASSERT_TRUE(Process.Int->SetDisplayFormat(1.0f, "%.0f"));
    Process.Int->SetValue(88.0f);
    auto* control = Add(new TestControl(IntParameter, {10, 10, 60, 40}, 0, 127, 0));
    control->AllocateValueText(32);
    control->ShowValueText = 1;
    control->ValueTextRect = {10, 20, 60, 40};
    // Counts the pixels in the text area that differ from the control's own fill. Clearing the
    // buffer first removes the text of an earlier draw, and a pixel the control failed to fill
    // would count too, as 0 is not the fill colour.
    auto lit = [&] {
        Manager.FillBuffer(0);
        Manager.DrawAll();
        int count = 0;
        for (int32_t y = 20; y < 40; ++y)
            for (int32_t x = 10; x < 60; ++x)
                count += Manager.Pixel(x, y) != 0x000040;
        return count;
    };
    EXPECT_GT(lit(), 0);
    EXPECT_STREQ(control->GetValueText(), "88");
    // The display sits below the control, outside the counted area, so it cannot affect the count.
    // Once it is linked the control leaves the text to it, and only the plain fill remains.
    auto* display = new TestDisplay({0, 60, 40, 70});
    Panel->AddChild(display);
    control->SetValueDisplay(display);
    EXPECT_EQ(lit(), 0);
}

TEST_F(ControlTest, EitherSideOfAValueDisplayMayGoFirst) {
    auto* control = Add(new TestControl(IntParameter, {10, 10, 20, 20}, 0, 127, 0));
    control->AllocateValueText(32);
    auto* display = new TestDisplay({10, 30, 40, 40});
    Panel->AddChild(display);
    control->SetValueDisplay(display);
    // The display has to clear the control's pointer as it goes, because SetValue and SetEnabled
    // below both pass their changes on to a linked display. The 9 differs from the stored 0, so
    // that call does not stop early as unchanged.
    delete display;
    EXPECT_EQ(control->ValueDisplay, nullptr);
    control->SetValue(9, {.Notify = true, .Redraw = true}); // would write into the freed display
    control->SetEnabled(false, 100);

    display = new TestDisplay({10, 30, 40, 40});
    Panel->AddChild(display);
    control->SetValueDisplay(display);
    // The same in the other direction: the control clears the display's link back to it.
    delete control;
    EXPECT_EQ(display->LinkedControl, nullptr);
}

TEST_F(ControlTest, TextSetsTheValueThroughTheParameterAndRefusesNonFiniteNumbers) {
    // An id without a parameter reads the text as a number and stores it as it is.
    auto* plain = Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 5));
    // The rows run on one control and build on each other: the refused texts expect the 42 left by
    // the first row. "1e999" reads as infinite and is refused, while "1e40" is finite, though too
    // large for a float, and is clamped to 127. Text that is no number counts as 0.
    struct Case {
        const char* Text;
        int32_t Value;
        size_t Sent;
    } cases[] = {
        {"42", 42, 1},    {"nan", 42, 0},  {"inf", 42, 0},  {"-inf", 42, 0},   {"1e999", 42, 0},
        {"1e40", 127, 1}, {"-1e40", 0, 1}, {"99.9", 99, 1}, {"garbage", 0, 1},
    };
    for (const Case& c : cases) {
        plain->SetValueFromText(0, c.Text, false);
        EXPECT_EQ(plain->Value, c.Value) << c.Text;
        const std::vector<CCMsg> sent = TakeSent();
        ASSERT_EQ(sent.size(), c.Sent) << c.Text;
        if (!sent.empty()) {
            EXPECT_FLOAT_EQ(sent[0].Value, static_cast<float>(c.Value)) << c.Text;
        }
    }
    // The values above went up unscaled, 42 as 42.0, although the control is in normalized mode;
    // reading a text must not leave float mode switched on.
    EXPECT_EQ(plain->FloatMode, 0);
    plain->SetRawFloatValue(NaN, {.Notify = true, .Redraw = true, .SelfOnly = true});
    EXPECT_EQ(plain->Value, 0);
    EXPECT_TRUE(TakeSent().empty());

    // An id with a parameter parses through it: "12.5" with a scale of 0.1 is 125.
    ASSERT_TRUE(Process.Int->SetDisplayFormat(0.1f, "%.1f"));
    Process.Int->SetValue(20.0f);
    auto* bound = Add(new TestControl(IntParameter, {30, 10, 40, 20}, 0, 127, 20));
    bound->FloatMode = 1;
    bound->SetValueFromText(0, "12.5", true);
    EXPECT_EQ(bound->Value, 125);
    bound->SetValueFromText(0, "nan", true); // the parameter gives its own value back
    // The control stood at 125, but Panel kept its message and nothing wrote the parameter, which
    // still holds 20. Falling back to the parameter therefore moves the control from 125 to 20.
    EXPECT_EQ(bound->Value, 20);
    bound->SetValueFromText(0, nullptr, true);
    EXPECT_EQ(bound->Value, 20);
}

TEST_F(ControlTest, ANameTypedIntoTheNameControlIsStoredByItsParameter) {
    PARAMETER_FIXEDSTRING name(&Process.Parameters);
    // With a range of 0..0 the control's integer cannot change, so the message expected below does
    // not depend on a new integer value.
    auto* control = Add(new TestControl(9, {10, 10, 20, 20}, 0, 0, 0));
    control->SetValueFromText(0, "Bob", false);
    char text[32] = {};
    Process.Parameters.Format(9, text);
    EXPECT_STREQ(text, "Bob");
    // The change still goes up, for the device model to write the name.
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param1, 9u);
    delete control;
}

TEST_F(ControlTest, TheOverlayIsDrawnOverTheContentAndGivenBackToTheCache) {
    // The colour bytes are in blue, green, red order, so {0, 0, 255} is the 0xFF0000 read back
    // below.
    const std::vector<uint8_t> red = MakeSolidDIB(10, 10, 24, {0, 0, 255});
    resources::ResourceModule module;
    module.Add(resources::ResourceType::Bitmap, 500, red);
    CCBitmapCache* cache = GetBitmapCache();
    ASSERT_NE(cache, nullptr);
    cache->AddModule(&module);
    auto* control = Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 0));
    control->SetOverlay(500);
    ASSERT_NE(control->Overlay, nullptr);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(15, 15), 0xFF0000u);
    control->SetOverlay(0);
    // Both ways of dropping an overlay, setting 0 and deleting the control, must return its cache
    // slot; a slot still in use would show in this count.
    EXPECT_EQ(cache->UsedSlots(), 0);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(15, 15), 0x000040u);
    control->SetOverlay(500);
    delete control;
    EXPECT_EQ(cache->UsedSlots(), 0);
    // The cache belongs to the framework and outlives the local module, so the module has to be
    // taken out before it is destroyed.
    cache->RemoveModule(&module);
}

TEST_F(ControlTest, AGroupSelectorShowsTheGroupItsValuePicksAndNoneOutsideTheBits) {
    auto* tabs = new Recorder(0, 0, 100, 80);
    Panel->AddChild(tabs);
    CCPageObject* pages[3] = {new Recorder(0, 40, 100, 80, nullptr, CCID_NONE, 1),
                              new Recorder(0, 40, 100, 80, nullptr, CCID_NONE, 2),
                              new Recorder(0, 40, 100, 80, nullptr, CCID_NONE, 4)};
    for (CCPageObject* page : pages)
        tabs->AddChild(page);
    // The range is wider than the group bits on purpose: with 0..2 the outlying values below would
    // be clamped to a valid page and test nothing.
    auto* selector = new TestControl(NoParameter, {0, 0, 40, 20}, -5, 40, 0);
    tabs->AddChild(selector);
    selector->SetGroupSelector(true, 1);
    // The selector switches the children of its parent, its own siblings, so the setting is made
    // on tabs and not on the selector.
    EXPECT_EQ(tabs->NoGroupRecursion, 1);
    // Value n picks the group with bit 1 << n, so 2 shows the page of group 4. Groups are 16 bits
    // wide, so 16 and above match no page, and neither does a negative value. The selector starts
    // at 0, so the first row uses 2 to make a real change.
    struct Case {
        int32_t Value;
        bool Shown[3];
    } cases[] = {
        {2, {false, false, true}},   {0, {true, false, false}},   {1, {false, true, false}},
        {16, {false, false, false}}, {20, {false, false, false}}, {40, {false, false, false}},
        {-1, {false, false, false}}, {-5, {false, false, false}},
    };
    for (const Case& c : cases) {
        selector->SetValue(c.Value, {.Redraw = true});
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pages[i]->GroupVisible != 0, c.Shown[i]) << c.Value << " page " << i;
    }
}

TEST_F(ControlTest, MovingOverAControlMakesItTheHoverObjectAndRedrawsIt) {
    auto* control = Add(new TestControl(NoParameter + 1, {10, 10, 20, 20}, 0, 127, 0));
    auto* anonymous = Add(new TestControl(CCID_NONE, {30, 10, 40, 20}, 0, 127, 0));
    Manager.DrawAll();
    // The first drawing is done and its copies are dropped, so a copy found after the move must
    // come from the hover redraw.
    Manager.TakeCopies();
    Dispatch(Mouse(CCMSG_MOUSEMOVE, 15, 15));
    EXPECT_EQ(control->Hovered, 1);
    EXPECT_EQ(Manager.Hover, control);
    EXPECT_FALSE(Manager.TakeCopies().empty());
    Dispatch(Mouse(CCMSG_MOUSEMOVE, 35, 15));
    EXPECT_EQ(anonymous->Hovered, 1);
    EXPECT_EQ(Manager.Hover, nullptr); // an object without an id is never the hover object
}

TEST_F(ControlTest, ALongPressSendsItsMessageFromThePressedControl) {
    // The switch is shared by all controls; the fixture's destructor turns it off again, so that
    // it does not carry over into the next test.
    CControl::SetLongPressEnabled(true);
    auto* first = Add(new TestControl(NoParameter, {0, 0, 5, 5}, 0, 127, 0));
    auto* inner = new Recorder(20, 0, 80, 40);
    Panel->AddChild(inner);
    auto* pressed = new TestControl(NoParameter + 2, {10, 10, 20, 20}, 0, 127, 0);
    inner->AddChild(pressed); // at (30, 10)-(40, 20)
    (void)first;

    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 35, 15));
    // KillTimer returns true only for a running timer and also stops it, so each check can be made
    // once per press. The tick itself is dispatched by hand below.
    EXPECT_TRUE(platform::KillTimer(Manager.Window, CCTIMER_LONG_PRESS)); // it was running
    // The tick reaches the first control of the tree; the message still comes from the
    // pressed one, up its own parents.
    Dispatch(CCMsg(CCMSG_TIMER, CCTIMER_LONG_PRESS));
    ASSERT_EQ(inner->Sent.size(), 1u);
    EXPECT_EQ(inner->Sent[0].Code, CCMSG_ENABLE_CHOICES);
    EXPECT_EQ(inner->Sent[0].Param1, NoParameter + 2);
    EXPECT_EQ(inner->Sent[0].Source, pressed);
    // The inner recorder took the message, so it did not travel on to Panel.
    EXPECT_TRUE(TakeSent().empty());

    // A release or a move of more than 8 pixels ends it.
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 35, 15));
    Dispatch(Mouse(CCMSG_LBUTTONUP, 35, 15));
    EXPECT_FALSE(platform::KillTimer(Manager.Window, CCTIMER_LONG_PRESS));
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 31, 11));
    // The limit applies to each axis: (31, 11) to (39, 19) is 8 both ways and the timer keeps
    // running, although the diagonal is longer than 8. The move to x = 40 is 9 and ends it.
    Dispatch(Mouse(CCMSG_MOUSEMOVE, 39, 19));
    EXPECT_TRUE(platform::KillTimer(Manager.Window, CCTIMER_LONG_PRESS));
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 31, 11));
    Dispatch(Mouse(CCMSG_MOUSEMOVE, 40, 11));
    EXPECT_FALSE(platform::KillTimer(Manager.Window, CCTIMER_LONG_PRESS));

    // A pressed control deleted before the tick is not reached.
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 35, 15));
    // Deleting the control must make the manager or the long press forget it, because the tick
    // below is still dispatched and would otherwise use a freed pointer.
    delete pressed;
    inner->Sent.clear();
    Dispatch(CCMsg(CCMSG_TIMER, CCTIMER_LONG_PRESS));
    EXPECT_TRUE(inner->Sent.empty());
}

TEST_F(ControlTest, WithoutTheLongPressSwitchAPressStartsNoTimer) {
    Add(new TestControl(NoParameter, {10, 10, 20, 20}, 0, 127, 0));
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 15, 15));
    EXPECT_FALSE(platform::KillTimer(Manager.Window, CCTIMER_LONG_PRESS));
    // With nothing pressed under the switch, a stray tick is left unhandled, and Dispatch reports
    // that by returning false.
    EXPECT_FALSE(Dispatch(CCMsg(CCMSG_TIMER, CCTIMER_LONG_PRESS)));
}

TEST_F(ControlTest, MessagesByIdEnableAndSwitchGroups) {
    auto* control = Add(new TestControl(NoParameter, {10, 10, 60, 60}, 0, 127, 0));
    auto* child = new Recorder(0, 0, 10, 10, nullptr, CCID_NONE, 2);
    control->AddChild(child);
    CCMsg disable(CCMSG_ENABLE_BY_ID, NoParameter, 0u, true);
    EXPECT_TRUE(control->Receive(&disable));
    EXPECT_EQ(control->Enabled, 0);
    // The parameters are the other way round from the enable message: here Param1 is the group and
    // Param2 the id. Group 1 hides the child of group 2, and changing Param1 to 2 brings it back.
    CCMsg show(CCMSG_SHOW_GROUP_BY_ID, 1u, NoParameter, true);
    EXPECT_TRUE(control->Receive(&show));
    EXPECT_EQ(child->GroupVisible, 0);
    show.Param1 = 2;
    control->Receive(&show);
    EXPECT_EQ(child->GroupVisible, 1);
    // The value 1 would enable the control if the id were ignored, so Enabled staying 0 shows that
    // the message was refused.
    CCMsg otherId(CCMSG_ENABLE_BY_ID, NoParameter + 1, 1u, true);
    EXPECT_FALSE(control->Receive(&otherId));
    EXPECT_EQ(control->Enabled, 0);
}

} // namespace

/*
 * Drives the bitmap, radio and text buttons with dispatched mouse messages and checks the values
 * they send, the state they keep and the pixels they draw. The fixture registers a small two-frame
 * strip with the shared bitmap cache before a test creates its button, and takes it out again
 * afterwards. Sent messages collect until they are taken, so tests first discard those from the
 * setup and then look at one action at a time. The radio and text button fixtures build on the
 * same strip and click helpers.
 */
#include "ControlFixture.h"

#include <list>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCRadioButton.h"
#include "framework/controls/CCTextButton.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Colours.h"
#include "tests/support/PressCases.h"

namespace {

// The lowest byte of the number comes first, so 0x112233 becomes 0x33, 0x22, 0x11 and then 255.
PixelBytes Colour(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb >> 16), 255};
}

constexpr uint32_t TwoFrames = 241; // two frames of 6 x 4: green, then red
constexpr uint32_t ButtonId = 5;

class ButtonTest : public ControlTest {
protected:
    // All four rows are alike, six green pixels and then six red, so the order in which a bitmap
    // stores its rows does not matter. The module has to be in the cache before a button looks up
    // its strip.
    ButtonTest() {
        std::vector<PixelBytes> strip;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x)
                strip.push_back(Colour(x < 6 ? Green : Red));
        Dibs.push_back(MakePackedDIB(12, 4, 24, strip));
        Module.Add(resources::ResourceType::Bitmap, TwoFrames, Dibs.back());
        GetBitmapCache()->AddModule(&Module);
    }
    // The cache was given the address of a member, so it must let go here, before the members are
    // destroyed.
    ~ButtonTest() override { GetBitmapCache()->RemoveModule(&Module); }

    CCOnOffButton* AddButton(ButtonMode mode, int32_t value, int32_t x = 10, int32_t y = 10) {
        auto* button = new CCOnOffButton(ButtonId, CCPoint{x, y}, TwoFrames, 2, mode, value, false,
                                         nullptr, 0);
        // The panel holds the button from here on; a test deletes it only after detaching it.
        Panel->AddChild(button);
        return button;
    }
    // A press and its release as the window procedure delivers them.
    void Click(int32_t x, int32_t y, int32_t releaseX, int32_t releaseY) {
        Dispatch(Mouse(CCMSG_LBUTTONDOWN, x, y));
        Dispatch(Mouse(CCMSG_LBUTTONUP, releaseX, releaseY));
    }
    // Takes everything sent so far and drops messages with other codes, so a second call sees only
    // what came after the first.
    std::vector<uint32_t> SentValues() {
        std::vector<uint32_t> values;
        for (const CCMsg& message : TakeSent())
            if (message.Code == CCMSG_VALUE_CHANGED)
                values.push_back(message.Param2);
        return values;
    }

    // List elements stay where they are when more are added. Being declared before Module, the
    // bytes also outlive it.
    std::list<std::vector<uint8_t>> Dibs;
    resources::ResourceModule Module;
};

TEST_F(ButtonTest, PointFormTakesTheFrameSizeOfTheStrip) {
    CCOnOffButton* button = AddButton(ButtonMode::Toggle, 0);
    // The strip is 12 pixels wide and holds two frames, hence 12 / 2 = 6.
    EXPECT_EQ(button->Frame.Width(), 6);
    EXPECT_EQ(button->Frame.Height(), 4);
    EXPECT_EQ(button->GetCursor({12, 12}), 300u);
}

TEST_F(ButtonTest, PressAndReleaseNotifyByMode) {
    for (const PressCase& c : PressCases()) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.Mode) << " initial "
                                        << c.Initial << " inside " << c.ReleaseInside);
        CCOnOffButton* button = AddButton(c.Mode, c.Initial);
        TakeSent();
        // The button covers x 10 to 15 and y 10 to 13, so 13,12 is a release inside and 60,60 one
        // outside.
        Click(12, 12, c.ReleaseInside ? 13 : 60, c.ReleaseInside ? 12 : 60);
        EXPECT_EQ(SentValues(), c.Sent);
        EXPECT_EQ(button->Value, c.Final);
        EXPECT_EQ(button->Pressed, 0);
        // Detaching hands the button back to the caller. Without this the next case would place
        // its button on top of this one.
        delete Panel->DetachChild(button);
    }
}

TEST_F(ButtonTest, NotificationCarriesTheButtonsId) {
    AddButton(ButtonMode::Toggle, 0);
    TakeSent();
    Click(12, 12, 12, 12);
    const std::vector<CCMsg> sent = TakeSent();
    // Counts messages of every code, which SentValues would have filtered out.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Code, CCMSG_VALUE_CHANGED);
    EXPECT_EQ(sent[0].Param1, ButtonId);
    EXPECT_EQ(sent[0].Param2, 1u);
}

TEST_F(ButtonTest, ToggleShowsFrameOneOffFrameZeroOnAndLastFrameWhilePressed) {
    CCOnOffButton* button = AddButton(ButtonMode::Toggle, 0);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), Red); // off: frame 1
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 12, 12));
    Manager.DrawAll();
    // With two frames the last one is also frame 1, so pressed and off look the same with this
    // strip.
    EXPECT_EQ(Manager.Pixel(10, 10), Red); // pressed: last frame
    Dispatch(Mouse(CCMSG_LBUTTONUP, 12, 12));
    Manager.DrawAll();
    EXPECT_EQ(button->Value, 1);
    EXPECT_EQ(Manager.Pixel(10, 10), Green); // on: frame 0
    // The last pixel of the frame: 10 + 6 - 1 across and 10 + 4 - 1 down.
    EXPECT_EQ(Manager.Pixel(15, 13), Green);
    EXPECT_NE(Manager.Pixel(16, 10), Green); // the frame only
}

// The same strip read the other way round from CCOnOffButton: off is green and on is red.
TEST_F(ButtonTest, SimpleButtonShowsFrameZeroOffAndFrameOneOn) {
    auto* button = new CSimpleButton(ButtonId, CCPoint{10, 10}, TwoFrames, 2, ButtonMode::Toggle, 0,
                                     false, nullptr, 0);
    Panel->AddChild(button);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), Green);
    Click(12, 12, 12, 12);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{1});
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), Red);
}

TEST_F(ButtonTest, DisabledWhilePressedForgetsThePress) {
    CCOnOffButton* button = AddButton(ButtonMode::Toggle, 0);
    Dispatch(Mouse(CCMSG_LBUTTONDOWN, 12, 12));
    EXPECT_EQ(button->Pressed, 1);
    button->SetEnabled(false, 80);
    // Enabling the button again must not bring the press back, so the release below arrives
    // without one and changes nothing.
    button->SetEnabled(true, 255);
    TakeSent();
    Dispatch(Mouse(CCMSG_LBUTTONUP, 12, 12));
    EXPECT_EQ(button->Pressed, 0);
    EXPECT_EQ(button->Value, 0);
    EXPECT_TRUE(SentValues().empty());
}

TEST_F(ButtonTest, MissingStripKeepsAnEmptyFrameAndIsNeverHit) {
    // The module has no bitmap 999, so there is no strip to take a size from. The click goes to
    // the button's own corner, where even a frame one pixel in size would be hit.
    auto* button = new CCOnOffButton(ButtonId, CCPoint{10, 10}, 999, 2, ButtonMode::Toggle, 0,
                                     false, nullptr, 0);
    Panel->AddChild(button);
    EXPECT_EQ(button->Strip, nullptr);
    Click(10, 10, 10, 10);
    EXPECT_EQ(button->Value, 0);
    Manager.DrawAll(); // draws nothing, does not crash
}

class RadioTest : public ButtonTest {
protected:
    // Set-only choices of 6 x 4 side by side from (10, 10), placed within the group; the
    // group's last 4 pixels hold no choice (where the wheel reaches it).
    CCRadioButton* AddGroup(int choices = 5, int selected = 2) {
        // For five choices the right edge is 14 + 30 = 44: the choices fill x 10 to 39, and 40 to
        // 43 stay bare.
        auto* group = new CCSimpleRadioButton(301, CCRect{10, 10, 14 + 6 * choices, 14},
                                              static_cast<uint8_t>(choices), 0, 0, nullptr, 0);
        Panel->AddChild(group);
        // The points count from the group's corner, so choice 3 at 18,0 is drawn from x 28.
        for (int i = 0; i < choices; ++i)
            group->AddButtonAtPoint({6 * i, 0}, TwoFrames, 2, i == selected ? 1 : 0, false);
        TakeSent();
        return group;
    }
};

TEST_F(RadioTest, ValueIsTheSelectedChildsIndex) {
    CCRadioButton* group = AddGroup();
    EXPECT_EQ(group->Value, 2);
    EXPECT_EQ(group->Max, 4);
    // This is x 29, one pixel into choice 3, which covers 28 to 33.
    Click(10 + 6 * 3 + 1, 11, 10 + 6 * 3 + 1, 11);
    EXPECT_EQ(group->Value, 3);
    const std::vector<CCMsg> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u); // from the group only, none from the choices
    EXPECT_EQ(sent[0].Param1, 301u);
    EXPECT_EQ(sent[0].Param2, 3u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(group->Choices[i]->Value, i == 3 ? 1 : 0) << i;
    // The selected tab is drawn in its "on" frame, the others in their "off" frame.
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10 + 6 * 3, 10), Red);
    EXPECT_EQ(Manager.Pixel(10 + 6 * 2, 10), Green);
}

TEST_F(RadioTest, SetValueSwitchesTheChoicesAndIgnoresAnIndexOutOfRange) {
    CCRadioButton* group = AddGroup();
    group->SetValue(0, {.Redraw = true});
    EXPECT_EQ(group->Value, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(group->Choices[i]->Value, i == 0 ? 1 : 0) << i;
    // Notify is set so that an accepted index would show up as a message; the empty list below
    // proves that both were refused without one.
    group->SetValue(7, {.Notify = true, .Redraw = true});
    group->SetValue(-1, {.Notify = true, .Redraw = true});
    EXPECT_EQ(group->Value, 0);
    EXPECT_EQ(group->Choices[0]->Value, 1);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(RadioTest, ASingleChoiceHasRangeOneAndStaysOnForAValueOfOne) {
    // The highest index is 0, yet the range is kept at 1. A value of 1 therefore lies within the
    // range but names no choice, and must neither move the index nor switch the only choice off.
    CCRadioButton* group = AddGroup(1, 0);
    EXPECT_EQ(group->Range, 1);
    EXPECT_EQ(group->Value, 0);
    group->SetValue(1, {.Notify = true, .Redraw = true});
    EXPECT_EQ(group->Value, 0);
    EXPECT_EQ(group->Choices[0]->Value, 1);
}

TEST_F(RadioTest, WheelStepsTheIndexWithinTheChoices) {
    CCRadioButton* group = AddGroup(3, 0);
    // This is x 29, past the three choices, which end at 27, but still inside the group, which
    // ends at 31.
    CCMouseMsg wheel = Mouse(CCMSG_MOUSEWHEEL, 10 + 6 * 3 + 1, 11);
    wheel.Param1 = static_cast<uint32_t>(120);
    EXPECT_TRUE(group->HandleMouse(&wheel)); // up from 0 stays at 0
    EXPECT_EQ(group->Value, 0);
    // The negative step is stored in an unsigned field and has to be read back as signed. Wheel
    // down raises the index and wheel up lowers it.
    wheel.Param1 = static_cast<uint32_t>(-120);
    group->HandleMouse(&wheel);
    EXPECT_EQ(group->Value, 1);
    EXPECT_EQ(group->Choices[1]->Value, 1);
    EXPECT_EQ(group->Choices[0]->Value, 0);
}

} // namespace

namespace {

class TextButtonTest : public ButtonTest {
protected:
    CCTextButton* AddTextButton(uint8_t toggle) {
        auto* button =
            new CCTextButton(271, CCRect{10, 10, 40, 20}, nullptr, nullptr, 0, nullptr, 0);
        button->SetToggle(toggle);
        Panel->AddChild(button);
        TakeSent();
        return button;
    }
};

TEST_F(TextButtonTest, ToggleFlipsOnlyWhenReleasedInside) {
    CCTextButton* button = AddTextButton(1);
    // The button ends before x 40 and y 20, so this release is outside and cancels the click.
    Click(12, 12, 60, 60);
    EXPECT_TRUE(SentValues().empty());
    EXPECT_EQ(button->Value, 0);
    Click(12, 12, 12, 12);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{1});
    EXPECT_EQ(button->Value, 1);
    Click(12, 12, 12, 12);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{0});
}

TEST_F(TextButtonTest, MomentaryClickNotifiesOneZeroOneAndEndsAtZero) {
    CCTextButton* button = AddTextButton(0);
    Click(12, 12, 12, 12);
    // The press sends 1 and the release 0; the last 1 reports the completed click and does not
    // stay in Value. A release outside, as below, leaves that third message out.
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_EQ(button->Value, 0);
    Click(12, 12, 60, 60);
    EXPECT_EQ(SentValues(), (std::vector<uint32_t>{1, 0}));
}

TEST_F(TextButtonTest, GetTextIsBoundedAndTerminated) {
    CCTextButton* button = AddTextButton(1);
    button->SetText("Slot 12");
    // Seven characters for a buffer of five: four are copied and the fifth place takes the
    // terminator. The buffer starts full of x, so a missing terminator would show.
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    button->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Slot");
    // A null text is accepted and reads back as an empty string.
    button->SetText(nullptr);
    button->GetText(text, sizeof text);
    EXPECT_STREQ(text, "");
}

} // namespace

namespace {

TEST_F(RadioTest, EnableMessageSetsTheChoicesByBitAndIgnoresOtherIds) {
    CCRadioButton* group = AddGroup(3, 0);
    // Param1 holds one bit for each choice and Param2 the id of the group meant. The id 302 is not
    // this group's, so the message is left unhandled and choice 1 stays enabled.
    CCMsg enable(CCMSG_ENABLE_CHOICES, 0b101u, 302u, 0.0f, nullptr);
    EXPECT_FALSE(group->HandleMessage(&enable));
    EXPECT_EQ(group->Choices[1]->Enabled, 1);
    // With the right id, 101 in binary enables choices 0 and 2 and disables choice 1, whose bit is
    // clear.
    enable.Param2 = 301;
    EXPECT_TRUE(group->HandleMessage(&enable));
    EXPECT_EQ(group->Choices[0]->Enabled, 1);
    EXPECT_EQ(group->Choices[1]->Enabled, 0);
    EXPECT_EQ(group->Choices[2]->Enabled, 1);
}

TEST_F(RadioTest, AChangeFromAControlThatIsNoChoiceIsIgnored) {
    CCRadioButton* group = AddGroup(3, 0);
    // This control is never added to the group. Its message has the code a choice would send, so
    // only its source shows that it does not belong.
    TestControl stranger(7, CCRect{0, 0, 1, 1}, 0, 1, 0);
    CCMsg changed(CCMSG_VALUE_CHANGED, 7u, 1u, 1.0f, &stranger);
    EXPECT_FALSE(group->HandleMessage(&changed));
    EXPECT_EQ(group->Value, 0);
    EXPECT_EQ(group->Choices[0]->Value, 1);
}

} // namespace

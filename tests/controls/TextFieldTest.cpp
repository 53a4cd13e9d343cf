#include "ControlFixture.h"

#include <cstring>
#include <string>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCEditCtrl.h"
#include "framework/CCFont.h"
#include "framework/controls/CCTextCtrl.h"
#include "platform/EventLoop.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Colours.h"
#include "tests/support/EditTyping.h"

namespace {

constexpr uint32_t FieldBitmap = 600; // 100 x 10, red byte = column
constexpr uint32_t SmallBitmap = 601; // 50 x 10, its rows read as the first bitmap's

// Counts the 526s that reach it.
class CancelRecorder : public CCPageObject {
public:
    using CCPageObject::CCPageObject;
    bool OnMessage(CCMsg* message) override {
        if (message->Code != CCMSG_EDIT_CANCELLED)
            return false;
        ++Cancels;
        return true;
    }
    int Cancels = 0;
};

// The page the fields sit on: like the editor's pages it writes a changed value into the
// parameter, and it records what reached it.
class TestPage : public CCPageObject {
public:
    TestPage(PARAMETER_MANAGER& parameters) : CCPageObject(0, 0, 100, 80), Parameters(parameters) {}
    bool OnMessage(CCMsg* message) override {
        if (message->Code != CCMSG_VALUE_CHANGED)
            return false;
        Parameters.SetValue(static_cast<int32_t>(message->Param1),
                            static_cast<float>(static_cast<int32_t>(message->Param2)));
        Sent.push_back(*message);
        return true;
    }
    PARAMETER_MANAGER& Parameters;
    std::vector<CCMsg> Sent;
};

class TextFieldTest : public ControlTest {
protected:
    TextFieldTest() {
        std::vector<PixelBytes> columns;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 100; ++x)
                columns.push_back({0, 0, static_cast<uint8_t>(x)});
        Wide = MakePackedDIB(100, 10, 24, columns);
        std::vector<PixelBytes> half;
        for (int32_t y = 0; y < 10; ++y)
            half.insert(half.end(), columns.begin(), columns.begin() + 50);
        Small = MakePackedDIB(50, 10, 24, half);
        Module.Add(resources::ResourceType::Bitmap, FieldBitmap, Wide);
        Module.Add(resources::ResourceType::Bitmap, SmallBitmap, Small);
        GetBitmapCache()->AddModule(&Module);
        Panel->AddChild(Page);
    }
    std::vector<CCMsg> TakeSent() {
        std::vector<CCMsg> sent;
        sent.swap(Page->Sent);
        return sent;
    }
    ~TextFieldTest() override {
        // Fields release their bitmaps before the module goes.
        delete Panel;
        Panel = nullptr;
        GetBitmapCache()->RemoveModule(&Module);
    }

    CCTextCtrl* AddField(uint32_t id, const CCRect& rect, uint32_t bitmap = 0,
                         CCPageObject* parent = nullptr) {
        auto* field = new CCTextCtrl(id, rect, bitmap, nullptr, 0);
        (parent ? parent : Page)->AddChild(field);
        return field;
    }
    // Pixels in the rectangle that differ from the white the buffer was filled with.
    int Ink(const CCRect& r) {
        int count = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                count += Manager.Pixel(x, y) != White;
        return count;
    }
    void Redraw() {
        Manager.FillBuffer(White);
        Manager.DrawAll();
    }
    CCEditCtrl* Click(CCTextCtrl* field) {
        Dispatch(CCMouseMsg(CCMSG_LBUTTONDOWN, field->Frame.left + 2, field->Frame.top + 2));
        return Manager.EditControl;
    }
    void Type(CCEditCtrl* editor, const std::string& text) { TypeInto(editor, text); }
    void Key(CCEditCtrl* editor, uint32_t key) { PressKey(editor, key); }
    // Replaces the editor's text and ends it with Return (13) or Escape (27).
    void Edit(CCTextCtrl* field, const std::string& text, uint32_t key = 13) {
        CCEditCtrl* editor = Click(field);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->HasWindow());
        for (size_t i = 0; i < 300; ++i)
            Key(editor, 8); // backspace
        Type(editor, text);
        Key(editor, key);
        Dispatch(CCMsg(CCMSG_TIMER, 4099u)); // lets the manager delete the closed editor
        EXPECT_EQ(Manager.EditControl, nullptr);
    }

    std::vector<uint8_t> Wide, Small; // the module holds views of these
    resources::ResourceModule Module;
    TestPage* Page = new TestPage(Process.Parameters);
};

TEST_F(TextFieldTest, ANarrowFieldShowsTheBitmapsLeftPartAndItsEndCap) {
    auto* narrow = AddField(NoParameter, {0, 0, 40, 10}, FieldBitmap);
    narrow->SetEndCapWidth(7);
    AddField(NoParameter, {0, 20, 100, 30}, FieldBitmap);
    AddField(NoParameter, {0, 60, 80, 70}, SmallBitmap);
    // An end cap wider than the bitmap draws the bitmap's last pixels, never before its start.
    auto* overCap = AddField(NoParameter, {0, 40, 40, 50}, FieldBitmap);
    overCap->SetEndCapWidth(150);
    Redraw();
    for (int32_t x = 0; x < 33; ++x)
        EXPECT_EQ(Manager.Pixel(x, 5), static_cast<uint32_t>(x) << 16) << x;
    for (int32_t x = 33; x < 40; ++x)
        EXPECT_EQ(Manager.Pixel(x, 5), static_cast<uint32_t>(x + 60) << 16) << x;
    // As wide or wider: the bitmap once, not stretched.
    for (int32_t x : {0, 50, 99})
        EXPECT_EQ(Manager.Pixel(x, 25), static_cast<uint32_t>(x) << 16) << x;
    EXPECT_EQ(Manager.Pixel(49, 65), 49u << 16);
    EXPECT_EQ(Manager.Pixel(50, 65), White);
    EXPECT_EQ(Manager.Pixel(79, 65), White);
    EXPECT_EQ(Manager.Pixel(0, 45), 60u << 16);
    EXPECT_EQ(Manager.Pixel(39, 45), 99u << 16);
    EXPECT_EQ(Manager.Pixel(40, 45), White);

    // By point the frame is the bitmap's size.
    auto* placed = new CCTextCtrl(NoParameter, CCPoint{5, 70}, FieldBitmap, nullptr, 0);
    EXPECT_EQ(placed->Frame, (CCRect{5, 70, 105, 80}));
    delete placed;
}

TEST_F(TextFieldTest, TheTextIsDrawnInsideTheFieldWithItsAlignment) {
    auto* field = AddField(NoParameter, {10, 10, 90, 30});
    field->SetFont(CCDefaultPageFont());
    field->SetText("Ab", true);
    const CCRect leftHalf{10, 10, 50, 30}, rightHalf{50, 10, 90, 30};
    Redraw();
    EXPECT_GT(Ink(leftHalf), 0);
    EXPECT_EQ(Ink(rightHalf), 0);
    EXPECT_EQ(Ink({0, 0, 100, 10}) + Ink({0, 30, 100, 80}), 0);

    field->TextAlign = TextAlignRight;
    Redraw();
    EXPECT_EQ(Ink(leftHalf), 0);
    EXPECT_GT(Ink(rightHalf), 0);

    // Password mode: one '*' per character, drawn as "*****" would be.
    field->TextAlign = 0;
    field->SetText("*****", false);
    Redraw();
    std::vector<uint32_t> stars;
    for (int32_t x = 10; x < 90; ++x)
        for (int32_t y = 10; y < 30; ++y)
            stars.push_back(Manager.Pixel(x, y));
    field->SetText("hello", false);
    field->SetPassword(true);
    Redraw();
    std::vector<uint32_t> masked;
    for (int32_t x = 10; x < 90; ++x)
        for (int32_t y = 10; y < 30; ++y)
            masked.push_back(Manager.Pixel(x, y));
    EXPECT_GT(Ink({10, 10, 90, 30}), 0);
    EXPECT_EQ(masked, stars);
    char back[8];
    field->GetText(back, sizeof back);
    EXPECT_STREQ(back, "hello");

    // A label draws its text the same way and never claims a press.
    auto* label =
        new CCStaticTextCtrl(NoParameter, {10, 40, 90, 60}, CCDefaultPageFont(), 0, nullptr, 0);
    Page->AddChild(label);
    label->SetText("Level");
    Redraw();
    EXPECT_GT(Ink({10, 40, 50, 60}), 0);
    EXPECT_FALSE(label->HitTest({20, 50}));
    label->GetText(back, 4);
    EXPECT_STREQ(back, "Lev");
    label->SetText(nullptr);
    EXPECT_EQ(label->Text, "");
}

TEST_F(TextFieldTest, AsAValueDisplayTheFieldShowsTheFormattedValue) {
    ASSERT_TRUE(Process.Int->SetDisplayFormat(0.1f, "%.1f"));
    Process.Int->SetValue(125.0f);
    auto* knob = new TestControl(IntParameter, {0, 0, 10, 10}, 0, 127, 0);
    Page->AddChild(knob);
    knob->FloatMode = 1;
    knob->AllocateValueText(32);
    auto* display = AddField(295, {10, 40, 90, 60});
    knob->SetValueDisplay(display);
    EXPECT_EQ(display->LinkedControl, knob);
    EXPECT_STREQ(display->Text, "12.5");

    // Typed into the display, the text goes back to the knob and is shown as it formats it.
    Edit(display, "3.4");
    EXPECT_EQ(knob->Value, 34);
    EXPECT_STREQ(display->Text, "3.4");
    std::vector<CCMsg> sent = TakeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().Param1, IntParameter);

    // A typo sends nothing and shows the value again.
    Edit(display, "x7");
    EXPECT_EQ(knob->Value, 34);
    EXPECT_STREQ(display->Text, "3.4");
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(TextFieldTest, ACommittedNumberShowsTheParametersOwnFormatting) {
    ASSERT_TRUE(Process.Int->SetDisplayFormat(1.0f, "%.0f"));
    auto* field = AddField(IntParameter, {10, 10, 90, 30});
    // Out of range: the parameter clamps and the field shows its value, not the typed text.
    Edit(field, "500");
    EXPECT_STREQ(field->Text, "127");
    EXPECT_EQ(Process.Parameters.GetParameter(IntParameter)->Value, 127.0f);
    ASSERT_FALSE(TakeSent().empty());

    Edit(field, "42");
    EXPECT_STREQ(field->Text, "42");
    TakeSent();

    // Text with no number in it changes nothing and reaches no one.
    for (const char* typo : {"abc", "-", "volume"}) {
        Edit(field, typo);
        EXPECT_STREQ(field->Text, "42") << typo;
        EXPECT_EQ(Process.Parameters.GetParameter(IntParameter)->Value, 42.0f) << typo;
        EXPECT_TRUE(TakeSent().empty()) << typo;
    }

    // A 513 shows the parameter, whatever the message carries.
    Process.Parameters.SetValue(IntParameter, 9.0f);
    CCMsg update(CCMSG_PARAMETER_UPDATE, IntParameter, 100.0f, true);
    field->OnMessage(&update);
    EXPECT_STREQ(field->Text, "9");
}

TEST_F(TextFieldTest, TheMaximumLengthCutsTheTextAndTheEditor) {
    auto* field = AddField(NoParameter, {10, 10, 90, 30});
    field->SetMaxLength(3);
    field->SetText("abcdef", false);
    EXPECT_STREQ(field->Text, "abc");
    CCEditCtrl* editor = Click(field);
    ASSERT_NE(editor, nullptr);
    Type(editor, "vwxyz"); // the opened text is selected: typing replaces it
    EXPECT_EQ(editor->GetBox()->GetText(), "vwx");
    Key(editor, 27);
    Dispatch(CCMsg(CCMSG_TIMER, 4099u));

    field->SetMaxLength(1000);
    EXPECT_EQ(field->MaxLength, CCTextCtrl::MaxTextLength);
    const std::string longText(400, 'q');
    field->SetText(longText.c_str(), false);
    EXPECT_EQ(std::strlen(field->Text), CCTextCtrl::MaxTextLength);
}

TEST_F(TextFieldTest, ACancelReachesTheListenerElseTheAncestors) {
    auto* parent = new CancelRecorder(0, 0, 100, 80);
    Page->AddChild(parent);
    auto* listener = new CancelRecorder(0, 0, 0, 0);
    Page->AddChild(listener);
    auto* withListener = new CCTextCtrl(NoParameter, {10, 10, 90, 30}, 0, listener, 0);
    parent->AddChild(withListener);
    auto* alone = AddField(NoParameter, {10, 40, 90, 60}, 0, parent);
    alone->SetText("keep", false);

    Edit(withListener, "gone", 27);
    EXPECT_EQ(listener->Cancels, 1);
    EXPECT_EQ(parent->Cancels, 0);
    Edit(alone, "gone", 27);
    EXPECT_EQ(parent->Cancels, 1);
    EXPECT_STREQ(alone->Text, "keep");
}

TEST_F(TextFieldTest, OnlyAClickableFieldInsideItsParentOpensTheEditor) {
    auto* box = new CancelRecorder(0, 0, 60, 40);
    Page->AddChild(box);
    auto* inside = AddField(NoParameter, {10, 10, 60, 30}, 0, box);
    auto* sticking = AddField(NoParameter, {10, 50, 70, 70}, 0, box); // below the box
    (void)sticking;
    EXPECT_EQ(inside->GetCursor({10, 10}), CCCURSOR_TEXT);
    EXPECT_EQ(inside->GetCursor({60, 20}), 0u);

    CCMouseMsg outside(CCMSG_LBUTTONDOWN, 15, 55);
    EXPECT_FALSE(sticking->HandleMouse(&outside));
    EXPECT_EQ(Manager.EditControl, nullptr);

    inside->SetClickable(false);
    EXPECT_FALSE(inside->HitTest({20, 20}));
    EXPECT_EQ(Click(inside), nullptr);
    inside->SetClickable(true);
    inside->SetEnabled(false, 255);
    EXPECT_EQ(Click(inside), nullptr);
    inside->SetEnabled(true, 255);
    CCEditCtrl* editor = Click(inside);
    ASSERT_NE(editor, nullptr);
    // An editor whose field goes away tells it nothing.
    delete inside;
    Dispatch(CCMsg(CCMSG_TIMER, 4099u));
    EXPECT_EQ(Manager.EditControl, nullptr);
}

} // namespace

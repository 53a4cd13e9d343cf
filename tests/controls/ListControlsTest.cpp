/*
 * Drives version texts, an LED row, a bargraph, an image viewer, multi-line text and a scrolling
 * list, and checks their fields, the reports they send up and the pixels they draw. The bitmaps
 * are made in the test and registered before the control that names them is built. A value is then
 * set, or a mouse or key message dispatched, and DrawAll has to run before a pixel is read. The
 * list tests put the list under a log page, which takes its reports, and the scroll bars stand
 * beside the list as children of that same page.
 */
#include "LibraryFixture.h"

#include <cstring>

#include "framework/CCDrawAdapter.h"
#include "framework/CCEditCtrl.h"
#include "framework/CCFont.h"
#include "framework/controls/CCBargraph.h"
#include "framework/controls/CCImageViewer.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCListBox.h"
#include "framework/controls/CCListBoxItem.h"
#include "framework/controls/CCMultiLineTextCtrl.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCScroller.h"
#include "framework/controls/CCScrollingPanel.h"
#include "framework/controls/CCTableRowContainer.h"
#include "framework/controls/CCVersion.h"
#include "platform/modal/TextEditBox.h"
#include "tests/support/Colours.h"

namespace {

constexpr uint32_t Grey = 0xC0C0C0;
// Reports about a row carry this id in Param1, so a test can tell that they name the list and not
// the row.
constexpr uint32_t ListId = 77;

// Keeps the pair a check reports, which lives only while the message travels.
class ListLog : public MessageLog {
public:
    using MessageLog::MessageLog;
    bool OnMessage(CCMsg* message) override {
        // The pair is copied out here because the Pointer in the copy kept by the base is no use
        // once the message has been handled.
        if (message->Code == CCMSG_TABLE_ROW_CHECKED)
            Checks.push_back(*static_cast<const CCRowCheck*>(message->Pointer));
        return MessageLog::OnMessage(message);
    }
    std::vector<CCRowCheck> Checks;
};

// Packs eight bits of major, four of minor, four of the third number and sixteen of build:
// Version(2, 1, 3, 7) gives 0x02130007. Nothing is masked, so a minor of 16 would spill into the
// major number; keep minor and third at 15 or below and build at 65535 or below.
constexpr uint32_t Version(uint32_t major, uint32_t minor, uint32_t third, uint32_t build) {
    return major << 24 | minor << 20 | third << 16 | build;
}

// Page objects take the framework's default font as they are made, so even these run with the
// framework started.
using ListControlsTest = LibraryTest;

TEST_F(ListControlsTest, VersionTextFormatsThePackedVersion) {
    // A build of 0 leaves out the fourth number and its point, and BETA comes before Demo when
    // both are set. The last row fills each field to its largest value, which also gives the
    // longest text.
    struct Case {
        uint32_t Packed;
        bool Beta, Demo;
        const char* Text;
    } cases[] = {
        {Version(2, 1, 3, 0), false, false, "2.1.3"},
        {Version(2, 1, 3, 7), false, false, "2.1.3.7"},
        {Version(2, 1, 3, 0), true, true, "2.1.3 BETA Demo"},
        {Version(2, 1, 3, 0), false, true, "2.1.3 Demo"},
        {Version(255, 15, 15, 65535), true, true, "255.15.15.65535 BETA Demo"},
    };
    for (const Case& c : cases) {
        CCVersionSimple version({0, 0, 100, 12}, nullptr, c.Packed, c.Beta, c.Demo);
        EXPECT_STREQ(version.Text.data(), c.Text);
    }
}

TEST_F(ListControlsTest, VersionControlShowsTheProcessVersionWithoutPoints) {
    auto* control = new CCVersionTextCtrl(CCID_NONE, {0, 0, 60, 12}, 0, nullptr, 0);
    Panel->AddChild(control);
    Process.Version = Version(2, 1, 3, 0);
    // The control picks up the process version when it draws, so a new version shows in Text only
    // after another DrawAll. Minor and third number are run together, 2.1.3 giving 2.13, and a
    // build of 7 adds beta07, with two digits.
    Manager.DrawAll();
    EXPECT_STREQ(control->Text.data(), "2.13");
    Process.Version = Version(2, 1, 3, 7);
    Manager.DrawAll();
    EXPECT_STREQ(control->Text.data(), "2.13beta07");
}

TEST_F(ListControlsTest, ThreeLineVersionShortensItsTextsToTheFrame) {
    CCFont* font = CCDefaultPageFont();
    ASSERT_NE(font, nullptr);
    const char* longText = "A rather long line of text that cannot fit";
    CCVersion version({0, 0, 40, 40}, 12, font, Version(1, 0, 0, 0), longText, "Short", false,
                      false);
    EXPECT_LE(font->MeasureWidth(version.FirstText.c_str()), 40);
    // Makes sure something was cut. With the whole text kept, size() + 1 would only take in the
    // terminator, and oneMore would measure the same as the text.
    ASSERT_LT(version.FirstText.size(), std::strlen(longText));
    const std::string oneMore(longText, version.FirstText.size() + 1);
    // Together with the upper bound above, this shows the cut to be as small as can be: one
    // character more and the text is wider than the 40 pixel frame.
    EXPECT_GT(font->MeasureWidth(oneMore.c_str()), 40);
    EXPECT_EQ(version.SecondText, "Short");

    // Without a font nothing is measured and the texts stay as given.
    CCVersion bare({0, 0, 40, 40}, 12, nullptr, Version(1, 0, 0, 0), longText, nullptr, false,
                   false);
    EXPECT_EQ(bare.FirstText, longText);
    EXPECT_EQ(bare.SecondText, "");
}

TEST_F(ListControlsTest, LedArrayShowsTheValuesBits) {
    AddSolid(301, 4, 4, Red);
    AddSolid(302, 4, 4, Green);
    AddSolid(303, 4, 4, Blue);
    const uint32_t ids[] = {301, 0, 302, 303}; // the second LED has no bitmap and takes no step
    auto* leds = new CCLedArray(CCID_NONE, {10, 10, 40, 14}, ids, 4, 5, nullptr, 0);
    Panel->AddChild(leds);
    EXPECT_EQ(leds->Max, 15);
    Manager.FillBuffer(White);
    leds->SetValue(5, {}); // bits 0 and 2
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), Red);
    EXPECT_EQ(Manager.Pixel(15, 10), Green); // LED 2 one step on: LED 1 took none
    EXPECT_EQ(Manager.Pixel(20, 10), White);
    leds->SetValue(8, {});
    // A dark LED paints nothing over what is there, so the buffer has to be whitened again or the
    // red drawn for value 5 would still be at (10, 10).
    Manager.FillBuffer(White);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), White);
    EXPECT_EQ(Manager.Pixel(20, 10), Blue);

    // Model updates carry the bits as an integer.
    CCMsg update(CCMSG_PARAMETER_UPDATE, 0u, 3u, true);
    leds->HandleMessage(&update);
    EXPECT_EQ(leds->Value, 3);
}

TEST_F(ListControlsTest, LedArrayRangeFitsTheValue) {
    const uint32_t ids[40] = {};
    struct Case {
        uint16_t Count;
        int32_t Max;
    } cases[] = {{1, 1}, {8, 255}, {31, 0x7FFFFFFF}, {40, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        CCLedArray leds(CCID_NONE, {0, 0, 10, 10}, ids, c.Count, 4, nullptr, 0);
        // The maximum has one bit set for each LED: 8 give 255 and 31 give 0x7FFFFFFF, the most an
        // int32_t holds. Asking for 40 gives the same maximum, and the LED count is cut to
        // MaxLeds.
        EXPECT_EQ(leds.Max, c.Max) << c.Count;
        EXPECT_LE(leds.LedCount, CCLedArray::MaxLeds);
    }
}

class BargraphTest : public LibraryTest {
protected:
    // Builds a bar at its minimum with its segments 4 pixels wide and 5 apart, so segment i starts
    // at x = 5 * i and a pixel there tells whether it is lit. A second call in one test registers
    // bitmap 310 again with the same pixels and lays the new bar over the old one.
    CCBargraph* AddBargraph(int32_t min, int32_t max, int segments) {
        AddStrip(310, 4, 4, {Blue, Red}); // dark, lit
        auto* bar = new CCBargraph(CCID_NONE, {0, 0, 80, 10}, 0, min, max, min, nullptr, 0);
        Panel->AddChild(bar);
        for (int i = 0; i < segments; ++i)
            EXPECT_TRUE(bar->AddSegment({i * 5, 0, i * 5 + 4, 4}, 310, false));
        return bar;
    }
    // Walks the children in the order they were added. The unchecked cast holds only as long as a
    // bar has no children other than its segments.
    std::vector<int32_t> SegmentValues(CCBargraph* bar) {
        std::vector<int32_t> values;
        for (CCPageObject* child = bar->FirstChild; child; child = child->NextSibling)
            values.push_back(static_cast<CCIndicator*>(child)->Value);
        return values;
    }
};

TEST_F(BargraphTest, SegmentsFollowTheValueAsItChanges) {
    CCBargraph* bar = AddBargraph(0, 99, 10);
    EXPECT_EQ(bar->ValuePerSegment, 10);
    // A segment lights only when its whole share is reached: 35 / 10 = 3 with the remainder
    // dropped.
    bar->SetValue(35, {.Redraw = true});
    // The segments change with the value, before anything is drawn.
    EXPECT_EQ(SegmentValues(bar), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    bar->SetValue(72, {.Redraw = true});
    EXPECT_EQ(SegmentValues(bar), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(30, 0), Red);  // segment 6
    EXPECT_EQ(Manager.Pixel(35, 0), Blue); // segment 7
    bar->SetValue(35, {.Redraw = true});
    EXPECT_EQ(SegmentValues(bar), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(15, 0), Blue);
    bar->SetValue(99, {.Redraw = true});
    EXPECT_EQ(bar->LitCount, 9); // 99 / 10
    bar->SetValue(-5, {.Redraw = true});
    EXPECT_EQ(bar->LitCount, 0);

    // A model update is a normalized value.
    CCMsg update(CCMSG_PARAMETER_UPDATE, 0, 0.6f, true);
    // 0.6 of the range is 59.4, which becomes 59, and 59 / 10 lights 5 segments.
    bar->HandleMessage(&update);
    EXPECT_EQ(bar->Value, 59);
    EXPECT_EQ(bar->LitCount, 5);
}

TEST_F(BargraphTest, MoreSegmentsThanValuesAndRangesBelowZero) {
    CCBargraph* few = AddBargraph(0, 3, 10);
    // Four values over ten segments would come to 0 each, and the lit count is a division by this
    // number, so it is held at 1.
    EXPECT_EQ(few->ValuePerSegment, 1);
    few->SetValue(3, {.Redraw = true});
    EXPECT_EQ(few->LitCount, 3);
    Manager.DrawAll();

    CCBargraph* bipolar = AddBargraph(-50, 49, 10);
    EXPECT_EQ(bipolar->LitCount, 0); // at its minimum
    // The count starts from the minimum and not from zero: -1 is 49 above -50, and 49 / 10 = 4.
    bipolar->SetValue(-1, {.Redraw = true});
    EXPECT_EQ(bipolar->LitCount, 4);
    EXPECT_EQ(SegmentValues(bipolar), (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ListControlsTest, ImageViewerShowsALoadableImageOnly) {
    auto* viewer = new CCImageViewer(CCID_NONE, {20, 20, 40, 40}, nullptr, 0);
    Panel->AddChild(viewer);
    const std::vector<uint8_t> dib = MakeSolidDIB(4, 4, 24, {0, 0, 255, 255});
    Manager.FillBuffer(White);
    viewer->SetImage(dib.data(), dib.size());
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(20, 20), Red);
    // The image keeps its own size of 4 by 4 and is not stretched over the 20 pixel viewer, so the
    // column just past it stays white.
    EXPECT_EQ(Manager.Pixel(24, 20), White);

    // Bytes cut short of the pixels the header promises give no image.
    viewer->SetImage(dib.data(), dib.size() - 8);
    EXPECT_EQ(viewer->Image, nullptr);
    viewer->SetImage(nullptr, 100);
    EXPECT_EQ(viewer->Image, nullptr);
}

TEST_F(ListControlsTest, MultiLineTextKeepsCopiesOfItsLines) {
    auto* text = new CCMultiLineTextCtrl(CCID_NONE, {0, 0, 100, 48}, nullptr, 0);
    Panel->AddChild(text);
    char first[] = "first";
    const char* lines[] = {first, "second", nullptr};
    text->SetLines(lines, 3);
    first[0] = 'X';
    EXPECT_EQ(text->LineCount, 3u);
    EXPECT_EQ(text->Lines[0], "first");
    EXPECT_EQ(text->Lines[2], "");
    Manager.DrawAll();
}

// ---- Scrolling list ----

class ScrollingListTest : public LibraryTest {
protected:
    // These sizes fix the geometry the tests expect: bars 15 pixels thick, with arrows and thumb
    // 10 long. The vertical thumb is only 11 wide and so leaves a margin on both sides of the bar.
    ScrollingListTest() {
        AddSolid(1000, 10, 15, Red); // horizontal arrows and thumb
        AddSolid(1001, 10, 15, Green);
        AddSolid(1005, 10, 11, Blue);
        AddSolid(1002, 15, 10, Red); // vertical
        AddSolid(1003, 15, 10, Green);
        AddSolid(1004, 11, 10, Blue);
        AddStrip(CCScrollingPanel::CheckBitmapId, 10, 10, {White, Green});
        Panel->AddChild(Log);
    }
    // A list 50 x 40 at (10, 10); its bars lie at (10, 50)-(60, 65) and (60, 10)-(75, 50).
    CCScrollingPanel* AddList(int32_t height = 40) {
        auto* list = new CCScrollingPanel(ListId, {10, 10, 60, 10 + height}, 0, nullptr, 0);
        Log->AddChild(list);
        return list;
    }
    // dynamic_cast picks out the bars, as the list hangs under the same parent. Two is the right
    // count while the list is here; more would mean that bars had been made again.
    int CountScrollers() {
        int n = 0;
        for (CCPageObject* child = Log->FirstChild; child; child = child->NextSibling)
            n += dynamic_cast<CCScroller*>(child) != nullptr;
        return n;
    }
    void Press(int32_t x, int32_t y) { Dispatch(At(CCMSG_LBUTTONDOWN, x, y)); }
    void Release(int32_t x, int32_t y) { Dispatch(At(CCMSG_LBUTTONUP, x, y)); }

    ListLog* Log = new ListLog(0, 0, 100, 80);
};

TEST_F(ScrollingListTest, BarsAreMadeOnceAndStayBesideTheList) {
    CCScrollingPanel* list = AddList();
    ASSERT_NE(list->VerticalBar, nullptr);
    EXPECT_EQ(list->HorizontalBar->Frame, (CCRect{10, 50, 60, 65}));
    EXPECT_EQ(list->VerticalBar->Frame, (CCRect{60, 10, 75, 50}));
    EXPECT_EQ(list->HorizontalBar->Id, 1000u);
    EXPECT_EQ(list->VerticalBar->Id, 1001u);

    list->OnMoved();
    Panel->OffsetObject(Log, 5, 3); // moves the list and its bars, each told it moved
    EXPECT_EQ(CountScrollers(), 2);
    EXPECT_EQ(list->VerticalBar->Frame, (CCRect{65, 13, 80, 53}));
    EXPECT_EQ(list->VerticalBar->FirstArrowRect, (CCRect{65, 13, 80, 23}));
    EXPECT_EQ(list->VerticalBar->SecondArrowRect, (CCRect{65, 43, 80, 53}));

    // Moved alone, the list takes its bars along.
    Log->OffsetObject(list, 0, 2);
    list->OnMoved();
    EXPECT_EQ(CountScrollers(), 2);
    EXPECT_EQ(list->HorizontalBar->Frame, (CCRect{15, 55, 65, 70}));

    // Placed in another container, it takes its bars along.
    auto* other = new Recorder(0, 0, 100, 80);
    Panel->AddChild(other);
    other->AddChild(Log->DetachChild(list));
    EXPECT_EQ(CountScrollers(), 0);
    EXPECT_EQ(list->VerticalBar->Parent, other);
    // The place relative to the parent is kept: the list stood at (15, 15) in a log moved by (5,
    // 3), which is (10, 12) in a page at the origin.
    EXPECT_EQ(list->Frame, (CCRect{10, 12, 60, 52}));
    EXPECT_EQ(list->VerticalBar->Frame, (CCRect{60, 12, 75, 52}));

    delete list; // its bars go with it
    EXPECT_EQ(other->CountChildren(), 0u);
}

TEST_F(ScrollingListTest, ContentThatFitsHidesTheBarsAndDoesNotScroll) {
    CCScrollingPanel* list = AddList();
    list->ScrollRows(0, -1); // no rows yet
    EXPECT_EQ(list->ScrollY, 0);
    list->AppendRow("one", false);
    list->AppendRow("two", false);
    // Two rows of 16 need 32 of the 40 pixels, so there is nothing to scroll.
    EXPECT_EQ(list->MaxScrollY, 0);
    EXPECT_FALSE(list->VerticalBar->Visible);
    EXPECT_FALSE(list->HorizontalBar->Visible);
    list->ScrollRows(0, -1);
    list->ScrollPixels(-5, -5);
    EXPECT_EQ(list->ScrollX, 0);
    EXPECT_EQ(list->ScrollY, 0);
}

TEST_F(ScrollingListTest, ScrollingStopsAtBothEnds) {
    CCScrollingPanel* list = AddList();
    for (int i = 0; i < 10; ++i)
        list->AppendRow("row", false);
    // Ten rows of 16 are 160 pixels, of which 40 show. ScrollY runs from 0 down to -120, while the
    // bar's Position holds the same distance as a positive number.
    EXPECT_EQ(list->MaxScrollY, 120);
    EXPECT_TRUE(list->VerticalBar->Visible);
    EXPECT_EQ(list->VerticalBar->ScrollRange, 120);
    for (int i = 0; i < 20; ++i)
        list->ScrollRows(0, -1);
    EXPECT_EQ(list->ScrollY, -120);
    EXPECT_EQ(list->FirstChild->Frame.top, 10 - 120);
    EXPECT_EQ(list->VerticalBar->Position, 120);
    for (int i = 0; i < 20; ++i)
        list->ScrollRows(0, 1);
    EXPECT_EQ(list->ScrollY, 0);
    EXPECT_EQ(list->FirstChild->Frame.top, 10);

    // The wheel over the list moves one row height a notch, down for a negative delta.
    Dispatch(Wheel(30, 30, -240));
    EXPECT_EQ(list->ScrollY, -32);
    // A row scrolled out of the list takes no click where the list does not show it.
    EXPECT_FALSE(static_cast<CCListBoxItem*>(list->FirstChild)->HitTest({20, 5}));
}

TEST_F(ScrollingListTest, HeldArrowRepeatsUntilReleased) {
    CCScrollingPanel* list = AddList();
    for (int i = 0; i < 10; ++i)
        list->AppendRow("row", false);
    Press(65, 45); // the lower arrow
    EXPECT_EQ(list->ScrollY, -16);
    RunMs(390);
    EXPECT_EQ(list->ScrollY, -16);
    RunMs(10); // a row every 400 ms
    EXPECT_EQ(list->ScrollY, -32);
    RunMs(400);
    EXPECT_EQ(list->ScrollY, -48);
    Release(90, 70); // outside the bar: the bar held the mouse
    RunMs(800, 100);
    EXPECT_EQ(list->ScrollY, -48);
    // The position alone would not show a timer still running; StopTimer returns whether there was
    // one to stop.
    EXPECT_FALSE(StopTimer(CCTIMER_AUTO_REPEAT));

    Press(65, 15); // the upper arrow
    Release(65, 15);
    EXPECT_EQ(list->ScrollY, -32);
    Dispatch(Wheel(65, 30, 120)); // over the bar: up for a positive delta
    EXPECT_EQ(list->ScrollY, -16);
}

TEST_F(ScrollingListTest, DraggingTheBarScrollsInProportion) {
    CCScrollingPanel* list = AddList();
    for (int i = 0; i < 10; ++i)
        list->AppendRow("row", false);
    CCScroller* bar = list->VerticalBar;
    EXPECT_EQ(bar->ThumbTravel, 10); // 40 less two arrows and the thumb, 10 each
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(63, 25), Blue); // the thumb at the start
    EXPECT_EQ(Manager.Pixel(67, 35), Grey); // the track, 7 pixels in from each side
    EXPECT_NE(Manager.Pixel(61, 35), Grey);

    Press(65, 30);
    // The pointer stands 5 pixels below the upper arrow's end at 20, and 5 * 120 / 10 = 60.
    Dispatch(At(CCMSG_MOUSEMOVE, 65, 25)); // 5 of 10 pixels of travel
    EXPECT_EQ(list->ScrollY, -60);
    Dispatch(At(CCMSG_MOUSEMOVE, 65, 200)); // beyond the end
    EXPECT_EQ(list->ScrollY, -120);
    Release(65, 200);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(63, 35), Blue);
    EXPECT_EQ(Manager.Pixel(67, 25), Grey);
}

TEST_F(ScrollingListTest, ABarWithNoRoomForItsThumbIgnoresTheDrag) {
    CCScrollingPanel* list = AddList(25); // arrows and thumb need 30
    for (int i = 0; i < 10; ++i)
        list->AppendRow("row", false);
    // 25 - 30 is negative, so the travel is held at 0. A drag that scaled by it would divide by
    // zero, which is why the bar has to leave the drag alone; its arrows still work.
    EXPECT_EQ(list->VerticalBar->ThumbTravel, 0);
    Press(65, 30); // the lower arrow
    Release(65, 30);
    const int32_t before = list->ScrollY;
    EXPECT_EQ(before, -16);
    Press(67, 22); // the track between the arrows
    Dispatch(At(CCMSG_MOUSEMOVE, 67, 60));
    Release(67, 60);
    EXPECT_EQ(list->ScrollY, before);
    Manager.DrawAll();
}

TEST_F(ScrollingListTest, RowsAreSelectedAddedAndDrawn) {
    CCScrollingPanel* list = AddList();
    list->AppendRow("zero", true);
    CCListBoxItem* one = list->AppendRow("one", false);
    ASSERT_EQ(Log->Count(CCMSG_LIST_ROW_ADDED), 1);
    EXPECT_EQ(Log->Sent[0].Param1, ListId);
    EXPECT_EQ(one->Frame, (CCRect{10, 26, 60, 42}));

    Press(30, 30);
    Release(30, 30);
    EXPECT_EQ(list->SelectedRow, 1u);
    EXPECT_TRUE(one->Selected);
    ASSERT_EQ(Log->Count(CCMSG_LIST_ROW_SELECTED), 1);
    EXPECT_EQ(Log->Sent.back().Pointer, one);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(58, 40), 0x9EBEE1u); // the selected row's colour
    EXPECT_NE(Manager.Pixel(58, 24), 0x9EBEE1u);

    EXPECT_TRUE(list->DeleteRow(0));
    EXPECT_EQ(one->RowIndex, 0);
    EXPECT_EQ(one->Frame.top, 10);
    list->Clear();
    EXPECT_EQ(list->RowCount(), 0u);
    EXPECT_FALSE(list->VerticalBar->Visible);
}

TEST_F(ScrollingListTest, TableRowsReportChecksAndAskBeforeDeleting) {
    CCScrollingPanel* list = AddList();
    for (int i = 0; i < 3; ++i)
        list->AppendTableRow("row", i == 0, false, false);
    // The check button of row 1: 10 pixels wide, centred in the row's 16.
    Press(15, 26 + 5);
    Release(15, 26 + 5);
    ASSERT_EQ(Log->Checks.size(), 1u);
    EXPECT_EQ(Log->Checks[0].RowId, 1u);
    EXPECT_TRUE(Log->Checks[0].Checked);
    EXPECT_EQ(Log->Sent.back().Param1, ListId);

    // A press on row 1's text selects the table row, and the list takes the mouse.
    Press(40, 30);
    Release(40, 30);
    auto* second = static_cast<CCTableRowContainer*>(list->FirstChild->NextSibling);
    EXPECT_TRUE(second->Selected);
    EXPECT_TRUE(list->Captured);

    // The answer has to be scripted before the key is dispatched, because the question is asked
    // and answered inside that call.
    platform::headless::ScriptMessageBox(platform::BoxAnswer::No);
    Dispatch(CCMsg(CCMSG_KEYDOWN, CCKEY_DELETE));
    EXPECT_EQ(list->RowCount(), 3u);
    ASSERT_EQ(platform::headless::MessageBoxCalls().size(), 1u);
    EXPECT_EQ(platform::headless::MessageBoxCalls()[0].Text, "Are you sure you want to delete ?");

    platform::headless::ScriptMessageBox(platform::BoxAnswer::Yes);
    Dispatch(CCMsg(CCMSG_KEYDOWN, CCKEY_DELETE));
    ASSERT_EQ(list->RowCount(), 2u);
    auto* last = static_cast<CCTableRowContainer*>(list->FirstChild->NextSibling);
    // The former row 2 has taken over both the id and the place of the deleted row.
    EXPECT_EQ(last->RowId, 1);
    EXPECT_EQ(last->Frame.top, 26);

    // With no table row selected the key asks nothing.
    Dispatch(CCMsg(CCMSG_KEYDOWN, CCKEY_DELETE));
    EXPECT_EQ(platform::headless::MessageBoxCalls().size(), 2u);
}

} // namespace

namespace {

TEST_F(ScrollingListTest, EditedRowTellsTheListAndKeepsItsText) {
    CCScrollingPanel* list = AddList();
    CCTableRowContainer* row = list->AppendTableRow("old", false, true, false);
    // A table row holds its check button first and its text item second.
    auto* item = static_cast<CCListBoxItem*>(row->FirstChild->NextSibling);
    EXPECT_EQ(item->Frame.left, 10 + CCScrollingPanel::TableTextIndent);
    EXPECT_EQ(item->GetCursor({30, 12}), 300u);
    EXPECT_EQ(item->GetCursor({30, 40}), 0u);
    char edited[] = "new name";
    CCMsg commit(CCMSG_EDIT_COMMITTED, 0u, static_cast<void*>(edited));
    EXPECT_TRUE(item->HandleMessage(&commit));
    EXPECT_STREQ(item->Text, "new name");
    ASSERT_EQ(Log->Count(CCMSG_LIST_ROW_EDITED), 1);
    EXPECT_EQ(Log->Sent.back().Param1, ListId);
    EXPECT_EQ(Log->Sent.back().Pointer, item);

    // A text longer than a row holds is cut.
    const std::string longText(300, 'x');
    CCListBoxItem* plain = list->AppendRow(longText.c_str(), false);
    EXPECT_EQ(std::strlen(plain->Text), 255u);
}

TEST_F(ScrollingListTest, SavedPositionComesBackAfterTheRowsAreRebuilt) {
    CCScrollingPanel* list = AddList();
    for (int i = 0; i < 10; ++i)
        list->AppendRow("row", false);
    // -50 is no multiple of the row height, so the position must be kept in pixels and not as a
    // row.
    list->ScrollPixels(0, -50);
    list->SaveScrollPosition();
    list->Clear();
    EXPECT_EQ(list->ScrollY, 0);
    for (int i = 0; i < 10; ++i)
        list->AppendRow("row", false);
    // Called only once the rows are back, when there is a range of 120 for -50 to lie in; an empty
    // list has none.
    list->RestoreScrollPosition();
    EXPECT_EQ(list->ScrollY, -50);
    EXPECT_EQ(list->VerticalBar->Position, 50);
    EXPECT_EQ(list->FirstChild->Frame.top, 10 - 50);
    list->RestoreScrollPosition(); // nothing saved any more
    EXPECT_EQ(list->ScrollY, -50);
}

} // namespace

namespace {

TEST_F(ScrollingListTest, DoubleClickOnAnEditableRowEditsItInPlace) {
    CCScrollingPanel* list = AddList();
    CCTableRowContainer* row = list->AppendTableRow("old", false, true, false);
    list->AppendRow("fixed", false);
    Dispatch(At(CCMSG_LBUTTONDBLCLK, 40, 30)); // the plain row: not editable
    EXPECT_EQ(Manager.EditControl, nullptr);

    Dispatch(At(CCMSG_LBUTTONDBLCLK, 40, 12));
    CCEditCtrl* editor = Manager.EditControl;
    ASSERT_NE(editor, nullptr);
    platform::Event event;
    // The text box has a window of its own, so its events are handed to it directly instead of
    // going through Dispatch.
    event.Window = editor->GetBox()->Window();
    event.Type = platform::EventType::Character;
    event.Character = 'X';
    editor->GetBox()->HandleEvent(event);
    event.Type = platform::EventType::KeyDown;
    event.Key = 13;
    editor->GetBox()->HandleEvent(event);
    Dispatch(CCMsg(CCMSG_TIMER, 4099u)); // lets the manager delete the closed editor

    auto* item = static_cast<CCListBoxItem*>(row->FirstChild->NextSibling);
    EXPECT_STREQ(item->Text, "X"); // the editor opens with the text selected
    ASSERT_EQ(Log->Count(CCMSG_LIST_ROW_EDITED), 1);
    EXPECT_EQ(Log->Sent.back().Pointer, item);
}

} // namespace

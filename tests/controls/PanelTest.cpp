#include "ControlFixture.h"

#include <list>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/CCImageStrip.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCPanel.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"

namespace {

PixelBytes Colour(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb >> 16), 255};
}

// Bitmap ids of the test skin.
constexpr uint32_t DialogBitmap = 572; // 40 x 30
constexpr uint32_t EdgeH = 700;        // 7 x 2, top and bottom edges
constexpr uint32_t EdgeV = 701;        // 2 x 7, left and right edges
constexpr uint32_t Corner = 702;       // 3 x 3
constexpr uint32_t Lamp = 160;         // two frames of 6 x 4: green, then red
constexpr uint32_t WideStrip = 161;    // 48 x 4
constexpr uint32_t ProgressBack = 201; // 210 x 20
constexpr uint32_t ProgressBar = 202;  // 200 x 10
constexpr uint32_t NarrowBar = 203;    // 50 x 10

constexpr uint32_t Page = 0x000040;
constexpr uint32_t DialogColour = 0x808080;
constexpr uint32_t EdgeColour = 0x00FF00;
constexpr uint32_t CornerColour = 0xFF0000;
constexpr uint32_t BarColour = 0xFFFF00;
constexpr uint32_t PanelColour = 0x0000FF;

// The control fixture on a page of 300 x 80, with a skin of test bitmaps in the cache.
class PanelTest : public ControlTest {
protected:
    PanelTest() {
        Add(Bitmap(DialogBitmap, 40, 30, DialogColour));
        Add(Bitmap(EdgeH, 7, 2, EdgeColour));
        Add(Bitmap(EdgeV, 2, 7, EdgeColour));
        Add(Bitmap(Corner, 3, 3, CornerColour));
        std::vector<PixelBytes> lamp;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x)
                lamp.push_back(Colour(x < 6 ? 0x00FF00 : 0xFF0000));
        Add(Lamp, MakePackedDIB(12, 4, 24, lamp));
        Add(Bitmap(WideStrip, 48, 4, 0x123456));
        Add(Bitmap(ProgressBack, 210, 20, PanelColour));
        Add(Bitmap(ProgressBar, 200, 10, BarColour));
        Add(Bitmap(NarrowBar, 50, 10, BarColour));
        GetBitmapCache()->AddModule(&Module);
        // The page fills with a colour of its own, so that what a panel leaves undrawn shows; it
        // claims no press.
        Background = new Probe(0, 0, 100, 80, Page);
        Panel->AddChild(Background);
    }
    ~PanelTest() override { GetBitmapCache()->RemoveModule(&Module); }

    static std::pair<uint32_t, std::vector<uint8_t>> Bitmap(uint32_t id, int32_t w, int32_t h,
                                                            uint32_t rgb) {
        return {id, MakeSolidDIB(w, h, 24, Colour(rgb))};
    }
    void Add(const std::pair<uint32_t, std::vector<uint8_t>>& bitmap) {
        Add(bitmap.first, bitmap.second);
    }
    void Add(uint32_t id, std::vector<uint8_t> dib) {
        Dibs.push_back(std::move(dib));
        Module.Add(resources::ResourceType::Bitmap, id, Dibs.back());
    }
    using ControlTest::Add;

    // Pixels of the colour along a row of the back buffer.
    int CountInRow(int32_t y, uint32_t rgb, int32_t from = 0, int32_t to = 100) const {
        int n = 0;
        for (int32_t x = from; x < to; ++x)
            n += Manager.Pixel(x, y) == rgb;
        return n;
    }

    // A left press as the window procedure makes it: the probe first, and the button-down only
    // when some object claimed the probe. False when nothing claimed it (the window is dragged).
    bool Press(int32_t x, int32_t y) {
        CCMouseMsg probe = Mouse(CCMSG_HITPROBE, x, y);
        Manager.DispatchMessage(&probe);
        if (!probe.Source)
            return false;
        Dispatch(Mouse(CCMSG_LBUTTONDOWN, x, y));
        return true;
    }

    // The module does not copy the bytes; a list keeps them where they are.
    std::list<std::vector<uint8_t>> Dibs;
    resources::ResourceModule Module;
    Probe* Background = nullptr;
};

// A control that takes the presses on it.
class Button : public TestControl {
public:
    Button(const CCRect& rect) : TestControl(NoParameter, rect, 0, 1, 0) {}
    bool HandleMouse(CCMouseMsg* message) override {
        TestControl::HandleMouse(message);
        if (message->Code != CCMSG_LBUTTONDOWN || !HitTest({message->X, message->Y}))
            return false;
        ++Presses;
        return true;
    }
    int Presses = 0;
};

TEST_F(PanelTest, APanelByPointTakesItsBitmapsSizeAndDrawsFillThenBitmap) {
    auto* panel = new CCPanel(CCPoint{10, 20}, DialogBitmap, nullptr, 0);
    EXPECT_EQ(panel->Frame.left, 10);
    EXPECT_EQ(panel->Frame.top, 20);
    EXPECT_EQ(panel->Frame.Width(), 40);
    EXPECT_EQ(panel->Frame.Height(), 30);
    EXPECT_EQ(panel->Id, CCID_NONE);
    EXPECT_EQ(panel->Min, 0);
    EXPECT_EQ(panel->Max, 0);
    Panel->AddChild(panel);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 20), DialogColour);
    EXPECT_EQ(Manager.Pixel(49, 49), DialogColour);
    EXPECT_EQ(Manager.Pixel(50, 49), Page);
    EXPECT_EQ(Manager.Pixel(49, 50), Page);

    // A fill spans the frame; the bitmap lies over it.
    auto* filled = new CCPanel(7, CCRect{60, 0, 100, 10}, 0, nullptr, 0);
    EXPECT_EQ(filled->Id, 7u);
    Panel->AddChild(filled);
    const CCColour white{255, 255, 255, 255};
    filled->SetFillColour(&white);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(60, 0), 0xFFFFFFu);
    EXPECT_EQ(Manager.Pixel(99, 9), 0xFFFFFFu);
    EXPECT_EQ(Manager.Pixel(99, 10), Page);
    filled->SetFillColour(nullptr);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(60, 0), Page);

    // Without its bitmap a panel by point stays empty at the point.
    CCPanel missing(CCPoint{5, 6}, 999, nullptr, 0);
    EXPECT_EQ(missing.Background, nullptr);
    EXPECT_EQ(missing.Frame.left, 5);
    EXPECT_EQ(missing.Frame.Width(), 0);
    EXPECT_EQ(missing.Frame.Height(), 0);
}

TEST_F(PanelTest, TheFrameTilesItsEdgesBetweenTheCornersAndNeedsAllFourEdges) {
    // 20 x 16 at (10, 10): corners 3 x 3, edges 7 long, so the top edge runs 14 pixels from
    // x = 13 and its second tile is cut at the top-right corner.
    auto* panel = new CCPanel(CCRect{10, 10, 30, 26}, 0, nullptr, 0);
    Panel->AddChild(panel);
    panel->SetFrameBitmaps(EdgeV, EdgeH, EdgeV, EdgeH, Corner, Corner, Corner, Corner, 255);
    Manager.DrawAll();
    EXPECT_EQ(CountInRow(10, CornerColour), 6);
    EXPECT_EQ(CountInRow(10, EdgeColour), 14);
    EXPECT_EQ(Manager.Pixel(13, 10), EdgeColour);
    EXPECT_EQ(Manager.Pixel(26, 10), EdgeColour);
    EXPECT_EQ(Manager.Pixel(27, 10), CornerColour);
    EXPECT_EQ(Manager.Pixel(29, 10), CornerColour);
    EXPECT_EQ(Manager.Pixel(30, 10), Page);
    EXPECT_EQ(CountInRow(25, EdgeColour), 14);    // bottom edge
    EXPECT_EQ(Manager.Pixel(10, 13), EdgeColour); // left edge below the corner
    EXPECT_EQ(Manager.Pixel(29, 22), EdgeColour); // right edge above the corner
    EXPECT_EQ(Manager.Pixel(29, 23), CornerColour);
    EXPECT_EQ(Manager.Pixel(20, 18), Page); // the inside is not drawn

    // Four edges and three corners: no corner, and the edges run up to the frame's ends on the
    // side of the missing one.
    panel->SetFrameBitmaps(EdgeV, EdgeH, EdgeV, EdgeH, Corner, 0, Corner, Corner, 255);
    Manager.DrawAll();
    EXPECT_EQ(CountInRow(10, CornerColour), 0);
    EXPECT_EQ(Manager.Pixel(29, 10), EdgeColour);
    EXPECT_EQ(Manager.Pixel(12, 10), Page);
    EXPECT_EQ(Manager.Pixel(29, 11), EdgeColour); // the right edge starts at the top

    // Three edges: no frame at all.
    panel->SetFrameBitmaps(EdgeV, EdgeH, 0, EdgeH, Corner, Corner, Corner, Corner, 255);
    Manager.DrawAll();
    EXPECT_EQ(CountInRow(10, EdgeColour) + CountInRow(10, CornerColour), 0);
    EXPECT_EQ(Manager.Pixel(10, 15), Page);

    // The frame alpha blends the frame with what lies below, and the context's alpha is back.
    panel->SetFrameBitmaps(EdgeV, EdgeH, EdgeV, EdgeH, Corner, Corner, Corner, Corner, 0);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(15, 10), Page);
    EXPECT_EQ(Manager.Buffer.Alpha, 255);

    // The panel gives its frame back to the cache.
    delete panel;
    EXPECT_EQ(GetBitmapCache()->UsedSlots(), 0);
}

TEST_F(PanelTest, APanelLeavesTheMouseToItsChildrenUnlessMouseEnabled) {
    auto* panel = new CCPanel(CCRect{0, 0, 100, 80}, 0, nullptr, 0);
    Panel->AddChild(panel);
    auto* button = new Button({10, 10, 20, 20});
    panel->AddChild(button);
    // Beside the button nothing claims the probe; on it the button does.
    EXPECT_FALSE(Press(50, 50));
    EXPECT_TRUE(Press(15, 15));
    EXPECT_EQ(button->Presses, 1);
    panel->SetMouseEnabled(true);
    CCMouseMsg probe = Mouse(CCMSG_HITPROBE, 50, 50);
    Manager.DispatchMessage(&probe);
    EXPECT_EQ(probe.Source, panel);

    // The enabling reaches the leaves.
    panel->SetChildrenEnabled(false, 0);
    EXPECT_FALSE(button->Enabled);
    EXPECT_FALSE(Press(15, 15) && button->Presses == 2);
}

// The close modes as the user meets them, with a button inside the modal panel. A press that
// nothing claims leaves the window to be dragged.
TEST_F(PanelTest, TheCloseModeDecidesWhichPressesTheModalPanelClaimsAndWhichCloseIt) {
    enum class Where { Outside, OnButton, Beside };
    struct Case {
        uint32_t Mode;
        bool MouseEnabled;
        Where At;
        bool Claimed, ButtonPressed, Closed;
    } cases[] = {
        {0, false, Where::Outside, false, false, false},
        {0, false, Where::OnButton, true, true, false},
        {0, false, Where::Beside, false, false, false},
        {0, true, Where::Beside, true, false, true},
        {1, false, Where::Outside, true, false, true},
        {1, false, Where::OnButton, true, true, false},
        {1, false, Where::Beside, true, false, false},
        {2, false, Where::Outside, true, false, true},
        {2, false, Where::OnButton, true, true, false},
        {2, false, Where::Beside, true, false, true},
        {3, false, Where::Outside, false, false, false},
        {3, false, Where::OnButton, true, true, false},
        {3, false, Where::Beside, false, false, false},
        {3, true, Where::Beside, true, false, false},
    };
    auto* pageButton = new Button({0, 0, 100, 80});
    Panel->AddChild(pageButton);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " enabled " << c.MouseEnabled
                                        << " at " << static_cast<int>(c.At));
        auto* modal = new CCModalPanel(CCPoint{30, 20}, DialogBitmap, c.Mode, nullptr, 0);
        auto* button = new Button({5, 5, 15, 15});
        modal->AddChild(button);
        modal->SetMouseEnabled(c.MouseEnabled);
        modal->ShowModal(&Manager);
        ASSERT_EQ(Manager.Modal, modal);
        const int closedBefore = Manager.CountHandled(CCMSG_MODAL_CLOSED);
        const CCPoint at = c.At == Where::Outside    ? CCPoint{5, 5}
                           : c.At == Where::OnButton ? CCPoint{40, 30}
                                                     : CCPoint{60, 40};
        EXPECT_EQ(Press(at.x, at.y), c.Claimed);
        EXPECT_EQ(pageButton->Presses, 0); // nothing under the panel hears a press
        const bool closed = Manager.Modal == nullptr;
        EXPECT_EQ(closed, c.Closed);
        EXPECT_EQ(Manager.CountHandled(CCMSG_MODAL_CLOSED) - closedBefore, c.Closed ? 1 : 0);
        if (!closed) {
            EXPECT_EQ(button->Presses, c.ButtonPressed ? 1 : 0);
            Manager.SetModal(nullptr);
        }
    }
}

TEST_F(PanelTest, AModalPanelIsDrawnOverThePageAndShowModalNeedsAManager) {
    auto* modal = new CCModalPanel(CCRect{20, 20, 60, 50}, DialogBitmap, 1, nullptr, 0);
    modal->ShowModal(nullptr);
    EXPECT_EQ(Manager.Modal, nullptr);
    modal->ShowModal(&Manager);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(20, 20), DialogColour);
    EXPECT_EQ(Manager.Pixel(59, 49), DialogColour);
    EXPECT_EQ(Manager.Pixel(60, 49), Page);
    Manager.SetModal(nullptr);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(30, 30), Page);
}

class Tracked : public CCPageObject {
public:
    explicit Tracked(bool* gone) : Gone(gone) {}
    ~Tracked() override { *Gone = true; }
    bool* Gone;
};

TEST_F(PanelTest, ASplashScreenClosesOnAnyFreePressAndDeletesWhatItOwns) {
    bool gone = false;
    auto* splash = new CCSplashScreen(10, 10, 50, 40, 0, nullptr, 0);
    EXPECT_EQ(splash->GetCloseMode(), 2u);
    splash->OwnedObject = new Tracked(&gone);
    splash->ShowModal(&Manager);
    EXPECT_TRUE(Press(20, 20));
    EXPECT_EQ(Manager.Modal, nullptr);
    EXPECT_TRUE(gone);
}

TEST_F(PanelTest, AnIndicatorShowsTheFrameOfItsValueClampedToItsFrames) {
    auto* lamp = new CCIndicator(NoParameter, CCPoint{10, 10}, Lamp, 2, 1, false, nullptr, 0);
    Panel->AddChild(lamp);
    EXPECT_EQ(lamp->Frame.Width(), 6);
    EXPECT_EQ(lamp->Frame.Height(), 4);
    EXPECT_EQ(lamp->Max, 1);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Manager.Pixel(16, 10), Page);
    lamp->SetValue(5, {});
    EXPECT_EQ(lamp->Value, 1);
    lamp->SetValue(0, {});
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(15, 13), 0x00FF00u);

    // It takes no press.
    EXPECT_FALSE(Dispatch(Mouse(CCMSG_LBUTTONDOWN, 12, 12)));
    EXPECT_EQ(lamp->Value, 0);

    // By rectangle the frames are as wide as the rectangle.
    CCIndicator bars(NoParameter, 0, 0, 12, 4, WideStrip, 0, false, nullptr, 0);
    ASSERT_NE(bars.Strip, nullptr);
    EXPECT_EQ(bars.Strip->FrameCount, 4);
    EXPECT_EQ(bars.Min, 0);
    EXPECT_EQ(bars.Max, 3);

    // Without its strip it keeps 0..1 and an empty frame, and draws nothing.
    CCIndicator none(NoParameter, CCPoint{3, 3}, 999, 2, 1, false, nullptr, 0);
    EXPECT_EQ(none.Strip, nullptr);
    EXPECT_EQ(none.Max, 1);
    EXPECT_EQ(none.Frame.Width(), 0);
}

TEST_F(PanelTest, AnIndicatorTakesItsParameterFromTheModel) {
    auto* lamp = new CCIndicator(IntParameter, CCPoint{0, 0}, Lamp, 2, 0, false, nullptr, 0);
    Panel->AddChild(lamp);
    CCMsg update(CCMSG_PARAMETER_UPDATE);
    update.Param1 = IntParameter;
    update.Value = 1.0f;
    EXPECT_TRUE(lamp->Receive(&update));
    EXPECT_EQ(lamp->Value, 1);
    EXPECT_TRUE(TakeSent().empty()); // a model update is not sent back
}

TEST_F(PanelTest, AProgressBarShowsTheShareOfItsRangeCentredInItsBackground) {
    auto* progress = new CCSimpleProgress(NoParameter, CCPoint{0, 0}, ProgressBack, ProgressBar, 0,
                                          100, nullptr, 0);
    EXPECT_EQ(progress->Frame.Width(), 210);
    EXPECT_EQ(progress->Frame.Height(), 20);
    Panel->AddChild(progress);
    // The page is 100 wide: the bar is counted where it starts, 5 right and 5 down.
    struct Case {
        int32_t Value, Pixels;
    } cases[] = {{0, 0}, {1, 2}, {20, 40}, {47, 94}};
    for (const Case& c : cases) {
        progress->SetValue(c.Value, {});
        Manager.DrawAll();
        EXPECT_EQ(CountInRow(5, BarColour), c.Pixels) << c.Value;
        EXPECT_EQ(CountInRow(4, BarColour), 0);
        EXPECT_EQ(Manager.Pixel(4, 5), PanelColour);
    }
    progress->SetValue(50, {});
    EXPECT_EQ(progress->BarWidth(), 100);
    progress->SetValue(100, {});
    EXPECT_EQ(progress->BarWidth(), 200);
}

// The bar is measured from the minimum and never wider than its bitmap; a bar narrower than
// the range shows nothing rather than the whole bitmap at the first step.
TEST_F(PanelTest, AProgressBarStaysInsideItsBitmapWhateverItsRange) {
    struct Case {
        uint32_t Bar;
        int32_t Min, Max, Value, Width;
    } cases[] = {
        {ProgressBar, 20, 120, 70, 100}, {ProgressBar, 20, 120, 120, 200},
        {ProgressBar, 20, 120, 20, 0},   {ProgressBar, -50, 50, 0, 100},
        {ProgressBar, -50, 50, -50, 0},  {NarrowBar, 0, 100, 1, 0},
        {NarrowBar, 0, 100, 100, 50},
    };
    for (const Case& c : cases) {
        auto* progress =
            new CCSimpleProgress(NoParameter, CCPoint{0, 0}, 0, c.Bar, c.Min, c.Max, nullptr, 0);
        Panel->AddChild(progress);
        progress->SetValue(c.Value, {});
        EXPECT_EQ(progress->BarWidth(), c.Width) << c.Min << ".." << c.Max << " at " << c.Value;
        Manager.DrawAll();
        EXPECT_EQ(CountInRow(0, BarColour), std::min(c.Width, 100)) << c.Value;
        delete progress;
    }
    // Without a background the frame is the bar's size.
    CCSimpleProgress bare(NoParameter, CCPoint{4, 4}, 0, NarrowBar, 0, 100, nullptr, 0);
    EXPECT_EQ(bare.Frame.Width(), 50);
    EXPECT_EQ(bare.Frame.Height(), 10);
    CCSimpleProgress nothing(NoParameter, CCPoint{4, 4}, 0, 0, 0, 100, nullptr, 0);
    EXPECT_EQ(nothing.Frame.Width(), 0);
}

} // namespace

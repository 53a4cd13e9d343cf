#include "ControlFixture.h"

#include <list>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/controls/CCMeter.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Pixels.h"

namespace {

// The test skin: a plain blue background and bars whose every pixel tells where in the bar it
// lies (green = row, blue = column, red 0xFF), each of its own size.
constexpr uint32_t Back100 = 180;  // 21 x 100
constexpr uint32_t Bar100 = 181;   // 21 x 100
constexpr uint32_t Back130 = 182;  // 21 x 130
constexpr uint32_t Bar130 = 183;   // 21 x 130
constexpr uint32_t BackWide = 184; // 50 x 6
constexpr uint32_t BarWide = 185;  // 50 x 6
constexpr uint32_t BarShort = 186; // 21 x 40: shorter than the background it is drawn over
constexpr uint32_t BackColour = 0x0000FF;
constexpr uint32_t Outside = 0x101010;
constexpr uint32_t WholeParameter = 30; // made by the test that needs an integer parameter

// What one pixel of a drawn meter shows: a pixel of the bar (its row and column), the
// background, or something else.
struct Shown {
    int Row = -1;
    int Column = -1;
    bool Background = false;
};

class MeterTest : public ControlTest {
protected:
    MeterTest() {
        AddBitmap(Back100, Solid(21, 100));
        AddBitmap(Bar100, Coded(21, 100));
        AddBitmap(Back130, Solid(21, 130));
        AddBitmap(Bar130, Coded(21, 130));
        AddBitmap(BackWide, Solid(50, 6));
        AddBitmap(BarWide, Coded(50, 6));
        AddBitmap(BarShort, Coded(21, 40));
        GetBitmapCache()->AddModule(&Module);
    }
    ~MeterTest() override { GetBitmapCache()->RemoveModule(&Module); }

    static std::vector<uint8_t> Solid(int32_t w, int32_t h) {
        return MakeSolidDIB(w, h, 24, {0xFF, 0, 0, 255});
    }
    static std::vector<uint8_t> Coded(int32_t w, int32_t h) {
        std::vector<PixelBytes> pixels;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0xFF, 255});
        return MakePackedDIB(w, h, 24, pixels);
    }
    void AddBitmap(uint32_t id, std::vector<uint8_t> dib) {
        Dibs.push_back(std::move(dib));
        Module.Add(resources::ResourceType::Bitmap, id, Dibs.back());
    }

    // Draws the meter, out of any tree, into a context of its own.
    void Draw(CCMeter& meter) {
        Target = std::make_unique<CCDrawContext>(60, 140);
        FillRgb(*Target->GetBitmap(), 0x101010);
        meter.Draw(Target.get());
    }
    uint32_t Pixel(int32_t x, int32_t y) const { return RgbAt(*Target->GetBitmap(), x, y); }
    Shown At(int32_t x, int32_t y) const {
        const uint32_t rgb = Pixel(x, y);
        Shown shown;
        if (rgb == BackColour)
            shown.Background = true;
        else if ((rgb >> 16) == 0xFF)
            shown = {static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF), false};
        return shown;
    }
    // For each row of column x, the bar row shown there, or -1 for the background (-2: other).
    std::vector<int> Column(int32_t x, int32_t height) const {
        std::vector<int> rows;
        for (int32_t y = 0; y < height; ++y) {
            const Shown s = At(x, y);
            rows.push_back(s.Background ? -1 : s.Row >= 0 ? s.Row : -2);
        }
        return rows;
    }
    // The expected column: `empty` background rows, then bar rows first, first + 1, ... (or the
    // other way round).
    static std::vector<int> Expected(int32_t height, int32_t barTop, int32_t barRows,
                                     int32_t firstBarRow) {
        std::vector<int> rows(static_cast<size_t>(height), -1);
        for (int32_t i = 0; i < barRows; ++i)
            rows[static_cast<size_t>(barTop + i)] = firstBarRow + i;
        return rows;
    }

    std::list<std::vector<uint8_t>> Dibs;
    resources::ResourceModule Module;
    std::unique_ptr<CCDrawContext> Target;
};

struct VerticalCase {
    int32_t Style;
    int32_t Value;
    int32_t BarTop;   // where the drawn rows begin in the meter
    int32_t BarRows;  // how many rows of the bar are shown
    int32_t FirstRow; // the bar's row shown at BarTop
};

TEST_F(MeterTest, VerticalStylesRevealTheRowsTheValueAsksFor) {
    // A 100-pixel meter over 0..192: half the range is 50 rows.
    const std::vector<VerticalCase> cases = {
        {0, 0, 0, 0, 0},     {0, 96, 50, 50, 50}, {0, 192, 0, 100, 0}, // bottom up, in place
        {1, 0, 0, 0, 0},     {1, 96, 0, 50, 0},   {1, 192, 0, 100, 0}, // top down, in place
        {2, 0, 0, 0, 0},     {2, 96, 50, 50, 0},  {2, 192, 0, 100, 0}, // top slides up
        {3, 0, 0, 0, 0},     {3, 96, 0, 50, 50},  {3, 192, 0, 100, 0}, // bottom slides down
        {0, 500, 0, 100, 0}, {0, -20, 0, 0, 0},                        // clamped to the range
        {4, 96, 0, 0, 0},                                              // no such style
    };
    for (const VerticalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.Style << " value " << c.Value);
        CCMeter meter(CCID_NONE, CCPoint{0, 0}, Back100, Bar100, 0, 192, 0, 0, nullptr, 0);
        ASSERT_EQ(meter.Frame, (CCRect{0, 0, 21, 100}));
        meter.SetStyle(c.Style);
        meter.SetValue(c.Value, {});
        Draw(meter);
        const std::vector<int> expected = Expected(100, c.BarTop, c.BarRows, c.FirstRow);
        EXPECT_EQ(Column(0, 100), expected);
        EXPECT_EQ(Column(20, 100), expected); // the full width
        EXPECT_EQ(Pixel(21, 50), Outside);
    }
}

TEST_F(MeterTest, TheLevelMetersZeroShows101RowsOf130) {
    CCMeter meter(295, CCPoint{0, 0}, Back130, Bar130, -8960, 2560, 0, 0, nullptr, 0);
    meter.SetValue(0, {});
    Draw(meter);
    EXPECT_EQ(Column(10, 130), Expected(130, 29, 101, 29));
    // The value the page sets at first lies below the range: only the background shows.
    meter.SetValue(-12800, {.Notify = true, .Redraw = true});
    Draw(meter);
    EXPECT_EQ(Column(10, 130), Expected(130, 0, 0, 0));
}

TEST_F(MeterTest, HorizontalStylesGrowFromEitherEndAndKeepTheLastColumn) {
    struct Case {
        int32_t Style, Value, Left, Columns;
    };
    // 50 pixels over 0..100.
    const std::vector<Case> cases = {
        {0, 0, 0, 0},  {0, 50, 0, 25},  {0, 100, 0, 49}, // from the left; max keeps one column
        {1, 0, 50, 0}, {1, 50, 25, 25}, {1, 100, 1, 49}, // from the right, the bar's left part
        {2, 50, 0, 0},                                   // nothing in the vertical-only styles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.Style << " value " << c.Value);
        CCMeter meter(CCID_NONE, CCPoint{0, 0}, BackWide, BarWide, 0, 100, c.Value, 1, nullptr, 0);
        meter.SetStyle(c.Style);
        Draw(meter);
        for (int32_t x = 0; x < 50; ++x) {
            const Shown s = At(x, 3);
            if (x >= c.Left && x < c.Left + c.Columns) {
                EXPECT_EQ(s.Column, x - c.Left) << x;
                EXPECT_EQ(s.Row, 3) << x;
            } else {
                EXPECT_TRUE(s.Background) << x;
            }
        }
    }
}

TEST_F(MeterTest, TheRectangleFormIsHorizontalWhenWider) {
    CCMeter wide(CCID_NONE, CCRect{0, 0, 50, 6}, BackWide, BarWide, 0, 100, 50, nullptr, 0);
    EXPECT_EQ(wide.Horizontal, 1);
    CCMeter tall(CCID_NONE, CCRect{0, 0, 21, 100}, Back100, Bar100, 0, 100, 50, nullptr, 0);
    EXPECT_EQ(tall.Horizontal, 0);
    // Without a background the bar gives the size; with neither the frame stays empty.
    CCMeter barOnly(CCID_NONE, CCPoint{3, 4}, 0, BarWide, 0, 100, 0, 1, nullptr, 0);
    EXPECT_EQ(barOnly.Frame, (CCRect{3, 4, 53, 10}));
    CCMeter none(CCID_NONE, CCPoint{3, 4}, 0, 0, 0, 100, 0, 1, nullptr, 0);
    EXPECT_EQ(none.Frame, (CCRect{3, 4, 3, 4}));
    Draw(none);
    EXPECT_EQ(Pixel(3, 4), Outside);
}

TEST_F(MeterTest, ABarSmallerThanTheFrameIsDrawnOnlyAsFarAsItReaches) {
    // A 40-row bar over a 100-row background: at the maximum the bar's 40 rows show and
    // nothing is read beyond it; at the middle the 20 lowest of its rows are drawn in place.
    CCMeter meter(CCID_NONE, CCPoint{0, 0}, Back100, BarShort, 0, 100, 100, 0, nullptr, 0);
    Draw(meter);
    EXPECT_EQ(Column(5, 100), Expected(100, 0, 40, 0));
    meter.SetValue(50, {});
    Draw(meter);
    EXPECT_EQ(Column(5, 100), Expected(100, 20, 20, 20));
}

TEST_F(MeterTest, ADisabledMeterDrawsNothingAndTakesNoUpdate) {
    auto* meter =
        new CCMeter(CCID_NONE, CCPoint{0, 0}, Back100, Bar100, 0, 192, 192, 0, nullptr, 0);
    Panel->AddChild(meter);
    meter->SetEnabled(false, 190);
    Draw(*meter);
    EXPECT_EQ(Pixel(5, 5), Outside);
    EXPECT_EQ(Pixel(5, 95), Outside);
    CCMsg update(CCMSG_PARAMETER_UPDATE, 0, 5, 0.0f, nullptr);
    EXPECT_FALSE(meter->HandleMessage(&update));
    EXPECT_EQ(meter->Value, 192);
}

TEST_F(MeterTest, MinEqualToMaxShowsTheBackgroundAlone) {
    CCMeter meter(CCID_NONE, CCPoint{0, 0}, Back100, Bar100, 7, 7, 7, 0, nullptr, 0);
    Draw(meter);
    EXPECT_EQ(Column(5, 100), Expected(100, 0, 0, 0));
}

TEST_F(MeterTest, UpdatesReadTheFormTheirParameterTravelsIn) {
    struct Case {
        uint32_t Id;
        uint32_t Param2;
        float Value;
        int32_t Expected;
    };
    const std::vector<Case> cases = {
        {295, 5, 0.0f, 5},                 // no parameter: a float of 0 or less leaves the integer
        {295, 5, 0.6f, 10},                // no parameter: a positive float is normalized
        {WholeParameter, 17, 0.0f, 17},    // an integer parameter's number
        {FractionParameter, 0, 0.0f, -50}, // a float of 0 is the value, not Param2's 0
        {FractionParameter, 9, 0.75f, 25},
    };
    PARAMETER whole(PARAMETER::IntegerInit{}, WholeParameter, &Process.Parameters, 0, -50, 50, 0u,
                    uint8_t{0});
    ASSERT_TRUE(Process.Parameters.IsIntParam(WholeParameter));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.Id << " value " << c.Value);
        auto* meter = new CCMeter(c.Id, CCPoint{0, 0}, Back100, Bar100, -50, 50, 1, 0, nullptr, 0);
        Panel->AddChild(meter);
        CCMsg update(CCMSG_PARAMETER_UPDATE, c.Id, c.Param2, c.Value, nullptr);
        EXPECT_TRUE(meter->HandleMessage(&update));
        EXPECT_EQ(meter->Value, c.Expected);
        delete Panel->DetachChild(meter);
    }
}

} // namespace

namespace {

// A level change draws only the rows (or columns) it changed: the buffer must still equal a whole
// redraw in every style, under an opaque strip and a half-transparent object over the meter.
TEST_F(MeterTest, ALevelChangeLeavesTheBufferAsAWholeRedrawWouldInEveryStyle) {
    struct Case {
        int32_t Style;
        bool Horizontal;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {0, true}, {1, true}};
    const int32_t values[] = {0, 40, 41, 100, 192, 150, 150, 3, 0, 96, -5, 180};
    auto snapshot = [this] { return AllRgb(*Manager.Buffer.GetBitmap()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.Style << " horizontal " << c.Horizontal);
        // An opaque ground under it all, so that a whole redraw gives the same pixels each time.
        auto* ground = new Probe(0, 0, 100, 80, 0x303030);
        Panel->AddChild(ground);
        auto* meter =
            c.Horizontal
                ? new CCMeter(CCID_NONE, CCRect{10, 5, 60, 11}, BackWide, BarWide, 0, 192, 0,
                              nullptr, 0)
                : new CCMeter(CCID_NONE, CCRect{10, 5, 31, 75}, Back100, Bar100, 0, 192, 0,
                              nullptr, 0);
        meter->SetStyle(c.Style);
        Panel->AddChild(meter);
        auto* strip = new Probe(0, 8, 100, 10, 0x804000);
        Panel->AddChild(strip);
        auto* glass = new Probe(25, 0, 45, 80, 0x00FF00);
        Panel->AddChild(glass);
        glass->SetAlpha(128);
        Manager.FillBuffer(0x101010);
        Manager.DrawAll();
        for (int32_t value : values) {
            meter->SetValue(value, {.Redraw = true});
            const std::vector<uint32_t> partial = snapshot();
            Manager.DrawAll();
            EXPECT_TRUE(partial == snapshot()) << "at " << value;
        }
        delete Panel->DetachChild(glass);
        delete Panel->DetachChild(strip);
        delete Panel->DetachChild(meter);
        delete Panel->DetachChild(ground);
    }
}

} // namespace

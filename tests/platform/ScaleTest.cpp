// The factor a high-DPI desktop asks for, and the enlargement of a present.

#include "platform/sdl/Scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::sdl::ScaleFromSettings;
using platform::sdl::UpscaleNearest;

TEST(DesktopScale, ComesFromTheResourcesTheDesktopVariableOrTheProgramsOwn) {
    struct Case {
        const char* Resources;
        const char* GdkScale;
        const char* BriskoScale;
        int Expected;
    };
    const Case cases[] = {
        {"", nullptr, nullptr, 1},
        {"Xft.dpi:\t96\n", nullptr, nullptr, 1},
        {"Xft.dpi:\t192\n", nullptr, nullptr, 2},
        {"Xft.dpi:\t288\n", nullptr, nullptr, 3},
        // Rounded down, never below 1, never absurd.
        {"Xft.dpi:\t191\n", nullptr, nullptr, 1},
        {"Xft.dpi:\t240.5\n", nullptr, nullptr, 2},
        {"Xft.dpi:\t72\n", nullptr, nullptr, 1},
        {"Xft.dpi:\t0\n", "2", nullptr, 2},
        {"Xft.dpi:\t96000\n", nullptr, nullptr, platform::sdl::MaxScale},
        {"Xft.dpi:\tlarge\n", "3", nullptr, 3},
        // Among the desktop's other resources, also through a wildcard.
        {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", nullptr, nullptr,
         2},
        {"*dpi:\t288\n", nullptr, nullptr, 3},
        {"Xcursor.size:\t192\n", nullptr, nullptr, 1},
        // The resources come before GDK_SCALE.
        {"Xft.dpi:\t96\n", "2", nullptr, 1},
        {"", "2", nullptr, 2},
        {"", "0", nullptr, 1},
        {"", "2x", nullptr, 1},
        {"", "-2", nullptr, 1},
        // BRISKO_SCALE before both; a value that is not a factor is passed over.
        {"Xft.dpi:\t192\n", "2", "1", 1},
        {"", nullptr, "3", 3},
        {"Xft.dpi:\t192\n", nullptr, "0", 2},
        {"Xft.dpi:\t192\n", nullptr, "", 2},
        {"Xft.dpi:\t192\n", nullptr, "1.5", 2},
        {"Xft.dpi:\t192\n", nullptr, "99", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Resources) + " GDK_SCALE=" + (c.GdkScale ? c.GdkScale : "-") +
                     " BRISKO_SCALE=" + (c.BriskoScale ? c.BriskoScale : "-"));
        EXPECT_EQ(ScaleFromSettings(c.Resources, c.GdkScale, c.BriskoScale), c.Expected);
    }
}

// Each pixel of the rectangle becomes a square of the factor's size at the scaled place; the
// pixels outside it are left as they were. Odd widths and places, so that the four-pixel steps
// end inside a row.
TEST(UpscaleNearest, MakesEachPixelASquareAndLeavesTheRestAlone) {
    constexpr int32_t Width = 13, Height = 5;
    std::vector<uint32_t> source(Width * Height);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0xFF000000u + static_cast<uint32_t>(i) * 0x010203u;
    for (int scale : {1, 2, 3}) {
        for (const CCRect& rect :
             {CCRect{0, 0, Width, Height}, CCRect{3, 1, 12, 4}, CCRect{5, 2, 6, 3}}) {
            SCOPED_TRACE(std::to_string(scale) + " x at " + std::to_string(rect.left) + "," +
                         std::to_string(rect.top));
            const int32_t targetWidth = Width * scale + 3; // a stride wider than the image
            std::vector<uint32_t> target(static_cast<size_t>(targetWidth) * Height * scale,
                                         0x12345678u);
            UpscaleNearest(source.data(), Width, rect, scale, target.data(), targetWidth);
            for (int32_t y = 0; y < Height * scale; ++y)
                for (int32_t x = 0; x < targetWidth; ++x) {
                    const CCPoint from{x / scale, y / scale};
                    const bool inside = x < Width * scale && from.x >= rect.left &&
                                        from.x < rect.right && from.y >= rect.top &&
                                        from.y < rect.bottom;
                    const uint32_t expected =
                        inside ? source[static_cast<size_t>(from.y) * Width + from.x] : 0x12345678u;
                    ASSERT_EQ(target[static_cast<size_t>(y) * targetWidth + x], expected)
                        << x << "," << y;
                }
        }
    }
}

} // namespace

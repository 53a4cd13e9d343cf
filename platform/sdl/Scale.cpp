#include "platform/sdl/Scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::sdl {

namespace {

// A whole number from 1 to MaxScale, the whole text; 0 otherwise.
int WholeFactor(const char* text) {
    if (!text || *text < '0' || *text > '9')
        return 0;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > MaxScale)
        return 0;
    return static_cast<int>(value);
}

// Xft.dpi as the X resources give it (also through a wildcard such as *dpi); 0 when not set.
double ResourceDpi(const std::string& resources) {
    if (resources.empty())
        return 0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database)
        return 0;
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && type &&
        std::strcmp(type, "String") == 0) {
        const std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
        char* end = nullptr;
        dpi = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || !std::isfinite(dpi))
            dpi = 0;
    }
    XrmDestroyDatabase(database);
    return dpi;
}

} // namespace

int ScaleFromSettings(const std::string& resources, const char* gdkScale, const char* briskoScale) {
    if (const int chosen = WholeFactor(briskoScale))
        return chosen;
    if (const double dpi = ResourceDpi(resources); dpi > 0)
        return static_cast<int>(std::clamp(std::floor(dpi / 96.0), 1.0, double{MaxScale}));
    if (const int desktop = WholeFactor(gdkScale))
        return desktop;
    return 1;
}

int DesktopScale() {
    const char* chosen = std::getenv("BRISKO_SCALE");
    if (const int factor = WholeFactor(chosen))
        return factor;
    // The resources as the server holds them now (RESOURCE_MANAGER of the first screen's root),
    // read on a connection of its own: SDL's opens no window yet.
    std::string resources;
    if (Display* display = XOpenDisplay(nullptr)) {
        if (const char* text = XResourceManagerString(display))
            resources = text;
        XCloseDisplay(display);
    }
    return ScaleFromSettings(resources, std::getenv("GDK_SCALE"), nullptr);
}

void UpscaleNearest(const uint32_t* source, ptrdiff_t sourceStride, const CCRect& rect, int scale,
                    uint32_t* target, ptrdiff_t targetStride) {
    const int32_t width = rect.Width();
    if (width <= 0 || rect.Height() <= 0)
        return;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* from = source + static_cast<ptrdiff_t>(y) * sourceStride + rect.left;
        uint32_t* to = target + static_cast<ptrdiff_t>(y) * scale * targetStride +
                       static_cast<ptrdiff_t>(rect.left) * scale;
        int32_t x = 0;
        if (scale == 2) {
#if defined(__SSE2__)
            // Four pixels a step, each written twice.
            for (; x + 4 <= width; x += 4) {
                const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * x),
                                 _mm_unpacklo_epi32(four, four));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * x + 4),
                                 _mm_unpackhi_epi32(four, four));
            }
#endif
            for (; x < width; ++x)
                to[2 * x] = to[2 * x + 1] = from[x];
        } else {
            for (; x < width; ++x)
                std::fill_n(to + static_cast<ptrdiff_t>(x) * scale, scale, from[x]);
        }
        // The other rows of the squares are copies of the first.
        for (int k = 1; k < scale; ++k)
            std::memcpy(to + k * targetStride, to, static_cast<size_t>(width) * scale * 4);
    }
}

} // namespace platform::sdl

#include "platform/sdl/X11Helpers.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/shape.h>

#include <atomic>

namespace platform::sdl {

bool ShapeChanged(const uint32_t* pixels, int32_t stride, uint32_t key, const CCRect& rect,
                  const uint8_t* transparent, int32_t width) {
    key &= 0xFFFFFFu;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        const uint8_t* flags = transparent + static_cast<size_t>(y) * width;
        uint8_t differs = 0;
        int32_t x = rect.left;
#if defined(__SSE2__)
        // Four pixels a step: their key test as 0 or 1 in each 32-bit lane, against the flags
        // widened to the same lanes.
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF), keys = _mm_set1_epi32(int32_t(key));
        const __m128i one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
        __m128i any = zero;
        for (; x + 4 <= rect.right; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i clear =
                _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(p, colour), keys), one);
            int32_t four;
            std::memcpy(&four, flags + x, 4);
            const __m128i known =
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
            any = _mm_or_si128(any, _mm_xor_si128(clear, known));
        }
        differs = _mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF ? 1 : 0;
#endif
        for (; x < rect.right; ++x)
            differs |= static_cast<uint8_t>(flags[x] ^ ((row[x] & 0xFFFFFFu) == key ? 1 : 0));
        if (differs)
            return true;
    }
    return false;
}

bool ShapeRuns(const uint32_t* pixels, int32_t stride, uint32_t key, const CCRect& rect,
               uint8_t* transparent, int32_t width, std::vector<CCRect>& opaque) {
    bool changed = false;
    opaque.clear();
    key &= 0xFFFFFFu;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        uint8_t* flags = transparent + static_cast<size_t>(y) * width;
        int32_t runStart = -1;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint8_t clear = (row[x] & 0xFFFFFFu) == key ? 1 : 0;
            changed |= flags[x] != clear;
            flags[x] = clear;
            if (!clear && runStart < 0)
                runStart = x;
            if (clear && runStart >= 0) {
                opaque.push_back(CCRect{runStart, y, x, y + 1});
                runStart = -1;
            }
        }
        if (runStart >= 0)
            opaque.push_back(CCRect{runStart, y, rect.right, y + 1});
    }
    return changed;
}

bool ApplyShape(SDL_Window* window, const CCRect& rect, const std::vector<CCRect>& opaque) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    XRectangle whole{static_cast<short>(rect.left), static_cast<short>(rect.top),
                     static_cast<unsigned short>(rect.Width()),
                     static_cast<unsigned short>(rect.Height())};
    XShapeCombineRectangles(display, xwindow, ShapeBounding, 0, 0, &whole, 1, ShapeSubtract,
                            Unsorted);
    std::vector<XRectangle> rects;
    rects.reserve(opaque.size());
    for (const CCRect& o : opaque)
        rects.push_back(XRectangle{static_cast<short>(o.left), static_cast<short>(o.top),
                                   static_cast<unsigned short>(o.Width()),
                                   static_cast<unsigned short>(o.Height())});
    if (!rects.empty())
        XShapeCombineRectangles(display, xwindow, ShapeBounding, 0, 0, rects.data(),
                                static_cast<int>(rects.size()), ShapeUnion, YXBanded);
    XFlush(display);
    return true;
}

bool QueryPointer(SDL_Window* window, CCPoint& screen, bool* leftDown) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                       &mask))
        return false;
    screen = CCPoint{rootX, rootY};
    if (leftDown)
        *leftDown = (mask & Button1Mask) != 0;
    return true;
}

namespace {
std::atomic<XErrorHandler> Previous{nullptr};

int IgnoreLateWakeUp(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    XErrorHandler previous = Previous.load();
    return previous ? previous(display, error) : 0;
}
} // namespace

void IgnoreLateWakeUps() {
    XErrorHandler before = XSetErrorHandler(IgnoreLateWakeUp);
    if (before != IgnoreLateWakeUp)
        Previous.store(before);
}

} // namespace platform::sdl

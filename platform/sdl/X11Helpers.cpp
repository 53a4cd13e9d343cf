/*
 * Turns the key-coloured pixels of a window's image into an X shape, and exchanges with the X
 * server what SDL does not offer itself. ShapeChanged compares the pixels with a map of one bit a
 * pixel and writes nothing; ShapeRuns updates that map and lists the opaque runs, which ApplyShape
 * hands to the server in the same order. The map carries the state from one call to the next, so
 * both must be given the same width.
 */
#include "platform/sdl/X11Helpers.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <atomic>

namespace platform::sdl {

// Rounds up to whole bytes: a width of 8 gives 15 / 8 = 1, a width of 10 gives 17 / 8 = 2.
size_t ShapeRowBytes(int32_t width) {
    return (static_cast<size_t>(width) + 7) / 8;
}

namespace {

// Masks the pixel's top byte but not the key's, so callers mask the key first. The result is 0 or
// 1 so that it can be compared bit for bit with FlagOf.
uint8_t IsKey(uint32_t pixel, uint32_t key) {
    return (pixel & 0xFFFFFFu) == key ? 1 : 0;
}

uint8_t FlagOf(const uint8_t* flags, int32_t x) {
    return (flags[x >> 3] >> (x & 7)) & 1;
}

} // namespace

// Gathers the differences of a row in one byte and tests it once a row, which spares a branch for
// each pixel. The rectangle is not clipped here, so it must lie inside the image; an empty one
// gives false.
bool ShapeChanged(const uint32_t* pixels, int32_t stride, uint32_t key, const CCRect& rect,
                  const uint8_t* transparent, int32_t width) {
    key &= 0xFFFFFFu;
    const size_t rowBytes = ShapeRowBytes(width);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        const uint8_t* flags = transparent + static_cast<size_t>(y) * rowBytes;
        uint8_t differs = 0;
        int32_t x = rect.left;
        // Single pixels up to a byte boundary: with left at 5 this takes 5, 6 and 7, and the wide
        // loop starts at 8, where one byte of flags matches one step.
        for (; x < rect.right && (x & 7) != 0; ++x)
            differs |= static_cast<uint8_t>(FlagOf(flags, x) ^ IsKey(row[x], key));
#if defined(__SSE2__)
        // Eight pixels a step: their key tests as the bits of one byte, against the byte of
        // flags that holds the same pixels.
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF), keys = _mm_set1_epi32(int32_t(key));
        for (; x + 8 <= rect.right; x += 8) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4));
            // Pixels x to x + 3 give bits 0 to 3, the next four give bits 4 to 7, the order of the
            // flags. If only pixel x + 5 has the key colour, clear is 0x20.
            const int clear =
                _mm_movemask_ps(
                    _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(low, colour), keys))) |
                _mm_movemask_ps(
                    _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(high, colour), keys)))
                    << 4;
            differs |= static_cast<uint8_t>(clear ^ flags[x >> 3]);
        }
#endif
        // Takes the last pixels, fewer than eight, or all that remain of the row when SSE2 is not
        // there.
        for (; x < rect.right; ++x)
            differs |= static_cast<uint8_t>(FlagOf(flags, x) ^ IsKey(row[x], key));
        if (differs)
            return true;
    }
    return false;
}

// Runs are one row high and are not merged with those of the row above. A row from 0 to 6 with the
// key colour at 2 and 3 gives the runs 0 to 2 and 4 to 6, right edges exclusive.
bool ShapeRuns(const uint32_t* pixels, int32_t stride, uint32_t key, const CCRect& rect,
               uint8_t* transparent, int32_t width, std::vector<CCRect>& opaque) {
    bool changed = false;
    opaque.clear();
    key &= 0xFFFFFFu;
    const size_t rowBytes = ShapeRowBytes(width);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        uint8_t* flags = transparent + static_cast<size_t>(y) * rowBytes;
        // -1 means that no run is open, which relies on the rectangle's left edge not being
        // negative.
        int32_t runStart = -1;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const uint8_t clear = IsKey(row[x], key);
            const uint8_t bit = static_cast<uint8_t>(1u << (x & 7));
            changed |= FlagOf(flags, x) != clear;
            // Touches only this pixel's bit, since pixels outside the rectangle may share the byte
            // and must keep their flags.
            flags[x >> 3] =
                static_cast<uint8_t>(clear ? flags[x >> 3] | bit : flags[x >> 3] & ~bit);
            if (!clear && runStart < 0)
                runStart = x;
            if (clear && runStart >= 0) {
                opaque.push_back(CCRect{runStart, y, x, y + 1});
                runStart = -1;
            }
        }
        // A run that reaches the right edge meets no key pixel to end it, so it is closed here.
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
    // XRectangle has 16-bit fields, so the rectangle and the runs must fit in them.
    XRectangle whole{static_cast<short>(rect.left), static_cast<short>(rect.top),
                     static_cast<unsigned short>(rect.Width()),
                     static_cast<unsigned short>(rect.Height())};
    // The whole rectangle is cut out first and the runs are added back after; the other way round
    // the cut would remove them. With no runs the rectangle stays cut out, and the shape outside
    // it is not touched.
    XShapeCombineRectangles(display, xwindow, ShapeBounding, 0, 0, &whole, 1, ShapeSubtract,
                            Unsorted);
    std::vector<XRectangle> rects;
    rects.reserve(opaque.size());
    for (const CCRect& o : opaque)
        rects.push_back(XRectangle{static_cast<short>(o.left), static_cast<short>(o.top),
                                   static_cast<unsigned short>(o.Width()),
                                   static_cast<unsigned short>(o.Height())});
    // YXBanded promises the server rectangles sorted by y, then by x, with equal heights within a
    // row. ShapeRuns produces that order; a list in another order must not be passed with this
    // flag.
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
    // Fails when the pointer is on another screen than this root window; screen and leftDown are
    // then left as they were.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                       &mask))
        return false;
    screen = CCPoint{rootX, rootY};
    if (leftDown)
        *leftDown = (mask & Button1Mask) != 0;
    return true;
}

// SDL queues such events only after SDL_SYSWMEVENT has been enabled with SDL_EventState. The
// outputs are written only when the result is true.
bool LeftPressOf(const SDL_Event& event, uint64_t& xwindow, CCPoint& inWindow) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress || x.xbutton.button != Button1)
        return false;
    xwindow = static_cast<uint64_t>(x.xbutton.window);
    inWindow = CCPoint{x.xbutton.x, x.xbutton.y};
    return true;
}

// A null window gives 0 without SDL being asked.
uint64_t X11WindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<uint64_t>(info.info.x11.window);
}

// Reads the window's list of states, adds the modal one and writes the list back. Once a window is
// mapped, its state is changed by a message to the window manager instead, hence the need to call
// this before.
bool SetModalState(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    // The states SDL set when it made the window are kept.
    std::vector<Atom> states;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 64 atoms are read. A window without the property
    // gives no atoms, and the list written below then holds the modal state alone.
    if (XGetWindowProperty(display, xwindow, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib returns items of format 32 as longs, the width of Atom even where that is 64 bits,
        // so the cast reads them correctly.
        if (type == XA_ATOM && format == 32)
            states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
    }
    if (std::find(states.begin(), states.end(), modal) == states.end())
        states.push_back(modal);
    XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
    XFlush(display);
    return true;
}

namespace {
// Atomic because Xlib runs the error handler on whichever thread is reading the connection, not
// necessarily the one that installed it.
std::atomic<XErrorHandler> Previous{nullptr};

// Both the error and the request must match: a BadWindow from any other request still reaches the
// previous handler.
int IgnoreLateWakeUp(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    XErrorHandler previous = Previous.load();
    return previous ? previous(display, error) : 0;
}
} // namespace

void IgnoreLateWakeUps() {
    XErrorHandler before = XSetErrorHandler(IgnoreLateWakeUp);
    // A second call gets this same handler back. Storing it would make the handler call itself
    // without end.
    if (before != IgnoreLateWakeUp)
        Previous.store(before);
}

} // namespace platform::sdl

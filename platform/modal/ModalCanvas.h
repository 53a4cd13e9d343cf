#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "base/CCRect.h"
#include "platform/Event.h"

namespace platform::detail {

// The look that the modal pieces share.
namespace look {
constexpr double FontSize = 13;
constexpr uint32_t Face = 0xF2F2F2;
constexpr uint32_t Frame = 0x7A7A7A;
constexpr uint32_t Text = 0x1A1A1A;
constexpr uint32_t GreyText = 0x8C8C8C;
constexpr uint32_t Highlight = 0x3373D9;
constexpr uint32_t HighlightText = 0xFFFFFF;
constexpr uint32_t Button = 0xE1E1E1;
constexpr uint32_t ButtonPressed = 0xC4C4C4;
} // namespace look

// A cairo drawing surface the size of a window, shown on that window with one present.
class ModalCanvas {
public:
    ModalCanvas(int32_t width, int32_t height);
    ~ModalCanvas();
    ModalCanvas(const ModalCanvas&) = delete;
    ModalCanvas& operator=(const ModalCanvas&) = delete;

    cairo_t* Cr() const { return Context; }
    int32_t Width() const { return W; }
    int32_t Height() const { return H; }

    void SetColour(uint32_t rgb) const;
    void FillRect(const CCRect& rect, uint32_t rgb) const;
    // A one-pixel outline just inside the rectangle.
    void FrameRect(const CCRect& rect, uint32_t rgb) const;
    // Text with its baseline at y.
    void Text(std::string_view text, double x, double y, uint32_t rgb) const;
    double TextWidth(std::string_view text) const;

    // Copies the picture to the window (whole window).
    void Present(WindowId window);

private:
    int32_t W;
    int32_t H;
    cairo_surface_t* Surface = nullptr;
    cairo_t* Context = nullptr;
    std::vector<uint8_t> BottomUp;
};

// Text measuring without a window, for layouts worked out before the window exists.
double MeasureText(std::string_view text, double size = look::FontSize);

// Breaks text into lines: at each line break, and between words where a line would grow wider
// than maxWidth (a single word wider than that stands on a line of its own).
std::vector<std::string> WrapText(std::string_view text, double maxWidth,
                                  double size = look::FontSize);

void SelectFont(cairo_t* cr, double size = look::FontSize);

} // namespace platform::detail

/*
 * Draws pictures in memory with cairo and hands each to a window in one go. A canvas owns one
 * image surface and one context for its whole life; the drawing calls change that image alone, and
 * the window gets nothing until Present turns the rows over and passes them on. MeasureText and
 * WrapText work on a throwaway surface instead of a canvas. Both ways set their font through
 * SelectFont, so a width measured beforehand fits the text drawn later at the same size.
 */
#include "platform/modal/ModalCanvas.h"

#include <cstring>

#include "platform/Window.h"

namespace platform::detail {

namespace {
// Splits 0xRRGGBB into cairo's range of 0 to 1: 0x3373D9 gives 51, 115 and 217 over 255, about
// 0.20, 0.45 and 0.85.
void SetRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}
} // namespace

void SelectFont(cairo_t* cr, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// A width or height of zero or less becomes 1, so there is a pixel to draw on and Present has a
// row to copy.
ModalCanvas::ModalCanvas(int32_t width, int32_t height)
    : W(width > 0 ? width : 1), H(height > 0 ? height : 1) {
    Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    Context = cairo_create(Surface);
    SelectFont(Context);
}

ModalCanvas::~ModalCanvas() {
    cairo_destroy(Context);
    cairo_surface_destroy(Surface);
}

void ModalCanvas::SetColour(uint32_t rgb) const {
    SetRgb(Context, rgb);
}

void ModalCanvas::FillRect(const CCRect& rect, uint32_t rgb) const {
    SetRgb(Context, rgb);
    cairo_rectangle(Context, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(Context);
}

void ModalCanvas::FrameRect(const CCRect& rect, uint32_t rgb) const {
    SetRgb(Context, rgb);
    cairo_set_line_width(Context, 1);
    // A line of width 1 covers whole pixels only when its centre lies on a half. For a rectangle
    // from 0 to 10 the stroke runs from 0.5 to 9.5 and fills columns 0 and 9.
    cairo_rectangle(Context, rect.left + 0.5, rect.top + 0.5, rect.Width() - 1, rect.Height() - 1);
    cairo_stroke(Context);
}

void ModalCanvas::Text(std::string_view text, double x, double y, uint32_t rgb) const {
    SetRgb(Context, rgb);
    cairo_move_to(Context, x, y);
    // cairo wants a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    cairo_show_text(Context, copy.c_str());
}

double ModalCanvas::TextWidth(std::string_view text) const {
    const std::string copy(text);
    cairo_text_extents_t extents;
    cairo_text_extents(Context, copy.c_str(), &extents);
    // The advance counts blanks at the end too, which the width of the inked area would leave out.
    return extents.x_advance;
}

void ModalCanvas::Present(WindowId window) {
    // cairo may still hold back drawing; the flush must come before the pixels are read directly.
    cairo_surface_flush(Surface);
    const uint8_t* data = cairo_image_surface_get_data(Surface);
    const int stride = cairo_image_surface_get_stride(Surface);
    // The windows take bottom-up images; cairo draws top-down, in the same byte order.
    const size_t row = static_cast<size_t>(W) * 4;
    // With H = 3, row 0 of the picture lands in row 2 of this buffer. Source rows are stride bytes
    // apart, the copied ones exactly W * 4.
    BottomUp.resize(row * static_cast<size_t>(H));
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(&BottomUp[row * static_cast<size_t>(H - 1 - y)],
                    data + static_cast<size_t>(stride) * static_cast<size_t>(y), row);
    // Every pixel is opaque: the alpha byte says so, whatever cairo left in it.
    for (size_t i = 3; i < BottomUp.size(); i += 4)
        BottomUp[i] = 0xFF;
    BackBufferView view{BottomUp.data(), W, H, static_cast<int32_t>(row)};
    PresentRect(window, view, CCRect{0, 0, W, H});
}

double MeasureText(std::string_view text, double size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    SelectFont(cr, size);
    const std::string copy(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, copy.c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extents.x_advance;
}

// Fills each line greedily, word by word. Empty text gives one empty line, and a line break at the
// end adds an empty line.
std::vector<std::string> WrapText(std::string_view text, double maxWidth, double size) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string_view paragraph = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string line;
        size_t pos = 0;
        // The <= lets an empty paragraph through once, and keeps a blank at the end as an empty
        // last word.
        while (pos <= paragraph.size()) {
            size_t blank = paragraph.find(' ', pos);
            if (blank == std::string_view::npos)
                blank = paragraph.size();
            const std::string_view word = paragraph.substr(pos, blank - pos);
            std::string candidate =
                line.empty() ? std::string(word) : line + " " + std::string(word);
            // A first word that is too wide is kept as it is; without the check for an empty line,
            // an empty line would be pushed before it.
            if (!line.empty() && MeasureText(candidate, size) > maxWidth) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            pos = blank + 1;
        }
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace platform::detail

#if defined(__SANITIZE_ADDRESS__)
// cairo finds its fonts through fontconfig, whose process-wide cache is never given back; the
// leak checker would blame every program that draws a box. A program that brings its own list
// of suppressions (a strong definition) must name libfontconfig too.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

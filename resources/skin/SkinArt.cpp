/*
 * Draws the skin's bitmaps, cursors and icon and builds the firmware image. DrawBitmap resolves an
 * id to its layout, then offers it to the area drawers in turn until one returns a picture. Cursor
 * shapes are first laid down as a bare path about the origin, which OutlinedShape then strokes and
 * fills. Straight turns the finished premultiplied picture into the pixel form that cursors and
 * icons use.
 */
#include "resources/skin/SkinArt.h"

#include <cmath>

#include "resources/FirmwareImage.h"
#include "resources/skin/SkinPalette.h"

namespace skin {

std::optional<Image> DrawBitmap(uint32_t id) {
    const resources::BitmapLayout* layout = resources::FindBitmapLayout(id);
    if (!layout)
        return std::nullopt;
    if (layout->Id == resources::BitmapId::MainBackground)
        return DrawMainBackground();
    if (std::optional<Image> image = DrawFrameBitmap(*layout))
        return image;
    if (std::optional<Image> image = DrawControlBitmap(*layout))
        return image;
    // The last drawer's answer is passed on unchanged, so a listed bitmap that no area draws also
    // ends as nullopt.
    return DrawPanelBitmap(*layout);
}

namespace {

// A double-headed arrow along the x axis through (0, 0), reaching half length either way.
void DoubleArrow(cairo_t* cr, double half) {
    // Only adds to the current path; the caller paints it. With half = 10 the heads take 5 units
    // at each end and the shaft, 3.2 thick, runs from -5 to 5, so half must stay above 5.
    const double head = 5, shaft = 1.6;
    cairo_move_to(cr, -half, 0);
    cairo_line_to(cr, -half + head, -head);
    cairo_line_to(cr, -half + head, -shaft);
    cairo_line_to(cr, half - head, -shaft);
    cairo_line_to(cr, half - head, -head);
    cairo_line_to(cr, half, 0);
    cairo_line_to(cr, half - head, head);
    cairo_line_to(cr, half - head, shaft);
    cairo_line_to(cr, -half + head, shaft);
    cairo_line_to(cr, -half + head, head);
    cairo_close_path(cr);
}

// Two arcs with arrow heads round the centre: turning.
void TurnArrows(cairo_t* cr) {
    for (int side = 0; side < 2; ++side) {
        cairo_save(cr);
        cairo_rotate(cr, side * M_PI);
        const double r = 7.5;
        // Without a new subpath, cairo would draw a line from the first arrow's closing point to
        // the start of the second arc.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, r + 1.6, -M_PI * 0.85, -M_PI * 0.2);
        const double end = -M_PI * 0.2;
        const double ex = std::cos(end), ey = std::sin(end);
        cairo_line_to(cr, (r + 4.5) * ex, (r + 4.5) * ey);
        cairo_line_to(cr, (r + 0) * std::cos(end + 0.55), (r + 0) * std::sin(end + 0.55));
        cairo_line_to(cr, (r - 4.5) * ex, (r - 4.5) * ey);
        cairo_arc_negative(cr, 0, 0, r - 1.6, end, -M_PI * 0.85);
        cairo_close_path(cr);
        cairo_restore(cr);
    }
}

void OutlinedShape(Painter& painter) {
    cairo_t* cr = painter.Cr();
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.4);
    painter.SetColour({0, 0, 0, 1});
    // The stroke reaches 1.2 units either side of the edge and the fill then covers its inner
    // half, leaving a black rim outside. The fill also clears the path, so the next shape starts
    // afresh.
    cairo_stroke_preserve(cr);
    painter.SetColour({1, 1, 1, 1});
    cairo_fill(cr);
}

// A premultiplied picture as the straight pixels that cursors and icons carry.
resources::CursorPixels Straight(const Image& image) {
    resources::CursorPixels out;
    out.Width = image.Width;
    out.Height = image.Height;
    out.Pixels.reserve(image.Pixels.size());
    for (uint32_t pixel : image.Pixels) {
        const uint32_t a = pixel >> 24;
        // Clear pixels carry no colour to recover, and the division below needs a nonzero alpha.
        if (a == 0) {
            out.Pixels.push_back(0);
            continue;
        }
        uint32_t straight = a << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (pixel >> shift) & 0xFF;
            // Undoes the premultiplication, rounded to nearest: a = 128, c = 64 gives (16320 + 64)
            // / 128 = 128. The cap keeps a channel from spilling into its neighbour.
            straight |= std::min<uint32_t>(255, (c * 255 + a / 2) / a) << shift;
        }
        out.Pixels.push_back(straight);
    }
    return out;
}

} // namespace

std::optional<resources::CursorPixels> DrawCursor(uint32_t id) {
    using resources::CursorId;
    const auto which = static_cast<CursorId>(id);
    if (which != CursorId::VerticalDrag && which != CursorId::CircularDrag &&
        which != CursorId::HorizontalDrag && which != CursorId::Grab)
        return std::nullopt;
    constexpr int Side = 24;
    Painter painter(Side, Side);
    cairo_t* cr = painter.Cr();
    cairo_translate(cr, Side / 2.0, Side / 2.0);
    switch (which) {
    case CursorId::VerticalDrag:
        cairo_rotate(cr, M_PI / 2);
        DoubleArrow(cr, 10);
        OutlinedShape(painter);
        break;
    case CursorId::HorizontalDrag:
        DoubleArrow(cr, 10);
        OutlinedShape(painter);
        break;
    case CursorId::CircularDrag:
        TurnArrows(cr);
        OutlinedShape(painter);
        cairo_arc(cr, 0, 0, 1.8, 0, 2 * M_PI);
        OutlinedShape(painter);
        break;
    case CursorId::Grab:
        // Both arrows go into one path, since save and restore leave the path alone; the single
        // fill then hides the outlines where they cross.
        DoubleArrow(cr, 10);
        cairo_save(cr);
        cairo_rotate(cr, M_PI / 2);
        DoubleArrow(cr, 10);
        cairo_restore(cr);
        OutlinedShape(painter);
        break;
    }
    resources::CursorPixels cursor = Straight(painter.Finish());
    cursor.HotX = cursor.HotY = Side / 2;
    return cursor;
}

resources::CursorPixels DrawIcon(int32_t side) {
    Painter painter(side, side);
    PaintIcon(painter.Cr(), side);
    return Straight(painter.Finish());
}

std::vector<uint8_t> MakeFirmwareImage() {
    std::vector<uint8_t> image(resources::FirmwareImageSize);
    size_t at = 0;
    for (char c : resources::FirmwareMagic)
        image[at++] = static_cast<uint8_t>(c);
    image[at++] = resources::FirmwareVersionMajor;
    image[at++] = resources::FirmwareVersionMinor;
    image[at++] = resources::FirmwareVersionPatch;
    // A fixed seed makes the filler identical on every run. It must not be zero, because shifts
    // and xors would keep it zero.
    uint32_t state = 0x9E3779B9u;
    for (; at < image.size(); ++at) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[at] = static_cast<uint8_t>(state >> 24);
    }
    return image;
}

} // namespace skin

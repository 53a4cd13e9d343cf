// The program's icon: a knob of the skin, turned well up, on a square of the pedal's panel.
#include <cmath>

#include "resources/skin/SkinArt.h"
#include "resources/skin/SkinPalette.h"

namespace skin {

namespace {

void Source(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgba(cr, c.R, c.G, c.B, c.A);
}

void RoundedSquare(cairo_t* cr, double x, double y, double side, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + side - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + side - r, y + side - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + side - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

void PaintIcon(cairo_t* cr, double size) {
    namespace pal = palette;
    cairo_save(cr);
    // Drawn on the knob's own 32-unit grid, so that the icon is that knob, only larger.
    cairo_scale(cr, size / 32, size / 32);
    RoundedSquare(cr, 0.5, 0.5, 31, 5);
    cairo_pattern_t* panel = cairo_pattern_create_linear(0, 0.5, 0, 31.5);
    cairo_pattern_add_color_stop_rgb(panel, 0, 0.25, 0.26, 0.28);
    cairo_pattern_add_color_stop_rgb(panel, 1, pal::BodyDark.R, pal::BodyDark.G, pal::BodyDark.B);
    cairo_set_source(cr, panel);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(panel);
    Source(cr, pal::Edge);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);

    const double cx = 16, cy = 16, track = 12.4, cap = 8.8;
    const double start = M_PI / 2 + 2 * M_PI * 0.1, end = M_PI / 2 + 2 * M_PI * 0.9;
    const double at = M_PI / 2 + 2 * M_PI * (0.1 + 0.8 * 0.72);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The groove, then the lit arc with its glow, as the page's knobs show their value.
    struct Stroke {
        double Width;
        Colour Ink;
        bool Lit;
    };
    const Stroke strokes[] = {{3.2, {0, 0, 0, 0.75}, false},   {1.8, Rgb(0x3A2A0C), false},
                              {4.4, {1, 0.68, 0, 0.30}, true}, {2.2, pal::Amber, true},
                              {0.8, Rgb(0xFFE3A0), true}};
    for (const Stroke& stroke : strokes) {
        cairo_set_line_width(cr, stroke.Width);
        cairo_arc(cr, cx, cy, track, start, stroke.Lit ? at : end);
        Source(cr, stroke.Ink);
        cairo_stroke(cr);
    }

    PaintKnobCap(cr, cx, cy, cap);
    const double dx = std::cos(at), dy = std::sin(at);
    const double inner = 2.4, outer = cap - 1.4;
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, cx + dx * inner, cy + dy * inner + 0.5);
    cairo_line_to(cr, cx + dx * outer, cy + dy * outer + 0.5);
    Source(cr, {1, 1, 1, 0.45});
    cairo_stroke(cr);
    cairo_move_to(cr, cx + dx * inner, cy + dy * inner);
    cairo_line_to(cr, cx + dx * outer, cy + dy * outer);
    Source(cr, Rgb(0x111213));
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace skin

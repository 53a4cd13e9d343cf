/*
 * Draws the skin's building blocks, such as rounded plates, keys, lamps, grain and text, on one
 * cairo image surface. A Painter is created at a fixed size, painted in layers from back to front,
 * and read out by Finish as premultiplied pixels. Its methods share one cairo context, so a
 * source, line width or font set by one call stays for the next unless that call saves and
 * restores it. Text takes its fonts from a cache that lasts for the whole run, and a font that
 * fails to load ends the program.
 */
#include "resources/skin/SkinPainter.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace skin {

// t 0 gives a and t 1 gives b; t is not clamped, so a value outside 0..1 overshoots.
Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t,
            a.A + (b.A - a.A) * t};
}

Colour Lighter(const Colour& c, double amount) {
    // White takes over the colour's own alpha, so mixing changes only the tone. A channel of 0.2
    // lightened by 0.5 becomes 0.6.
    Colour white{1, 1, 1, c.A};
    return Mix(c, white, amount);
}

Colour Darker(const Colour& c, double amount) {
    Colour black{0, 0, 0, c.A};
    return Mix(c, black, amount);
}

namespace {

const char* FontPath(Face face) {
    switch (face) {
    case Face::SansRegular:
        return BRISKO_SKIN_FONT_SANS_REGULAR;
    case Face::SansBold:
        return BRISKO_SKIN_FONT_SANS_BOLD;
    case Face::DisplayRegular:
        return BRISKO_SKIN_FONT_DISPLAY_REGULAR;
    // Leaves the switch for the return below, which also gives a value outside the enumeration a
    // usable path.
    case Face::DisplayBold:
        break;
    }
    return BRISKO_SKIN_FONT_DISPLAY_BOLD;
}

FT_Library Library() {
    // The initialiser runs on the first call only, and the library then stays open for the rest of
    // the run, as the cached faces depend on it.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) {
            std::fprintf(stderr, "skin: FreeType does not start\n");
            std::exit(1);
        }
        return made;
    }();
    return library;
}

// A tiny deterministic generator for the grain; rand() differs between libraries.
struct Grain {
    // Must not be 0: shifts and exclusive-ors of 0 give 0, and the sequence would stay there.
    uint32_t State;
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    // Takes the low 24 bits over 2^24, so the result can be 0 but stays below 1.
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

} // namespace

cairo_font_face_t* FontFace(Face face) {
    static cairo_font_face_t* faces[4] = {};
    // A reference into the table, so the assignment below fills the cache and later calls return
    // the same face. The enumerator is the index, so a fifth face needs a larger table.
    cairo_font_face_t*& made = faces[static_cast<int>(face)];
    if (!made) {
        FT_Face ftFace = nullptr;
        if (FT_New_Face(Library(), FontPath(face), 0, &ftFace) != 0) {
            std::fprintf(stderr, "skin: cannot load the font %s\n", FontPath(face));
            std::exit(1);
        }
        made = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    }
    return made;
}

// The context is created from the surface, so Surface has to be declared before Context in the
// class: members are initialised in the order of their declaration, not of this list. A new
// surface starts fully transparent.
Painter::Painter(int32_t width, int32_t height)
    : W(width), H(height), Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      Context(cairo_create(Surface)) {}

Painter::~Painter() {
    cairo_destroy(Context);
    cairo_surface_destroy(Surface);
}

void Painter::SetColour(const Colour& c) {
    cairo_set_source_rgba(Context, c.R, c.G, c.B, c.A);
}

void Painter::Fill(const Colour& colour) {
    cairo_save(Context);
    // SOURCE replaces what is there instead of blending over it, so a translucent colour also
    // lands exactly as given. The restore brings back normal blending.
    cairo_set_operator(Context, CAIRO_OPERATOR_SOURCE);
    SetColour(colour);
    cairo_paint(Context);
    cairo_restore(Context);
}

void Painter::RoundedRect(const Rect& r, double radius) {
    // A radius over half the shorter side would make the corner arcs overlap: a 6 by 2 rectangle
    // asked for radius 5 gets 1.
    radius = std::min({radius, r.W / 2, r.H / 2});
    // Without a new sub-path, cairo would draw a line to the first arc from a current point left
    // by earlier calls, as cairo_show_text leaves one.
    cairo_new_sub_path(Context);
    if (radius <= 0) {
        cairo_rectangle(Context, r.X, r.Y, r.W, r.H);
        return;
    }
    cairo_arc(Context, r.Right() - radius, r.Y + radius, radius, -M_PI / 2, 0);
    cairo_arc(Context, r.Right() - radius, r.Bottom() - radius, radius, 0, M_PI / 2);
    cairo_arc(Context, r.X + radius, r.Bottom() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(Context, r.X + radius, r.Y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(Context);
}

void Painter::FillRounded(const Rect& rect, double radius, const Colour& colour) {
    RoundedRect(rect, radius);
    SetColour(colour);
    cairo_fill(Context);
}

void Painter::StrokeRounded(const Rect& rect, double radius, const Colour& colour, double width) {
    // The stroke is centred on this outline, so half its width falls outside rect; callers inset
    // by half the width to keep it inside.
    RoundedRect(rect, radius);
    SetColour(colour);
    cairo_set_line_width(Context, width);
    cairo_stroke(Context);
}

void Painter::FillRoundedGradient(const Rect& rect, double radius, const Colour& top,
                                  const Colour& bottom) {
    // The gradient spans rect from top to bottom, so its end colours depend on the height drawn.
    // The context keeps its own reference once the pattern is set, which is why it can be
    // destroyed below.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, rect.Y, 0, rect.Bottom());
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.R, top.G, top.B, top.A);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.R, bottom.G, bottom.B, bottom.A);
    RoundedRect(rect, radius);
    cairo_set_source(Context, gradient);
    cairo_fill(Context);
    cairo_pattern_destroy(gradient);
}

void Painter::BrushedGrain(const Rect& rect, double radius, double strength, uint32_t seed) {
    // The product spreads neighbouring seeds such as 200 and 201 far apart, and the 1 lets seed 0
    // start from a state other than 0. The same seed and rectangle give the same streaks, so
    // adding or reordering a draw in the loops changes the whole texture after it.
    Grain grain{seed * 2654435761u + 1};
    cairo_save(Context);
    RoundedRect(rect, radius);
    cairo_clip(Context);
    cairo_set_line_width(Context, 1);
    for (int y = int(rect.Y); y < int(std::ceil(rect.Bottom())); ++y) {
        // A few streaks per row, of random length and tone.
        const int streaks = 2 + int(grain.Unit() * 4);
        for (int s = 0; s < streaks; ++s) {
            const double length = 20 + grain.Unit() * rect.W * 0.8;
            // Starting up to 20 pixels left of the rectangle lets streaks cross its left edge; the
            // clip cuts off what hangs over on either side.
            const double x = rect.X - 20 + grain.Unit() * (rect.W + 20);
            const bool light = grain.Next() & 1;
            const double alpha = strength * (0.3 + 0.7 * grain.Unit());
            cairo_set_source_rgba(Context, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0, alpha);
            // The half pixel centres the 1-wide line on its row, so it colours that row alone
            // instead of two at half strength.
            cairo_move_to(Context, x, y + 0.5);
            cairo_line_to(Context, x + length, y + 0.5);
            cairo_stroke(Context);
        }
    }
    cairo_restore(Context);
}

void Painter::Recess(const Rect& rect, double radius, const Colour& inside) {
    // Light lower edge, then the dark inside, then a shadow along the top.
    FillRounded(rect.Moved(0, 1), radius, {1, 1, 1, 0.07});
    FillRounded(rect, radius, {0, 0, 0, 0.55});
    FillRoundedGradient(rect.Inset(1), std::max(0.0, radius - 1), Darker(inside, 0.25), inside);
    InnerShadow(rect.Inset(1), std::max(0.0, radius - 1), 6, 0.45);
}

void Painter::InnerShadow(const Rect& rect, double radius, double depth, double alpha) {
    cairo_save(Context);
    RoundedRect(rect, radius);
    cairo_clip(Context);
    // Beyond depth the gradient keeps its last, transparent stop, so painting the whole clip
    // darkens only the top rows. With depth 6 and alpha 0.45, the shadow is at 0.225 three pixels
    // down.
    cairo_pattern_t* shadow = cairo_pattern_create_linear(0, rect.Y, 0, rect.Y + depth);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, alpha);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(Context, shadow);
    cairo_paint(Context);
    cairo_pattern_destroy(shadow);
    cairo_restore(Context);
}

void Painter::RoundKey(double cx, double cy, double r, const Colour& top, const Colour& bottom,
                       bool highlight) {
    // r is the radius of the key's body alone. The light lip reaches 1.1 further and sits 0.8
    // lower, so a key of 10.5 needs 11.6 pixels to each side and 12.4 below its centre.
    cairo_arc(Context, cx, cy + 0.8, r + 1.1, 0, 2 * M_PI);
    SetColour({1, 1, 1, 0.09});
    cairo_fill(Context);
    cairo_arc(Context, cx, cy, r + 0.8, 0, 2 * M_PI);
    SetColour({0.055, 0.059, 0.063, 1});
    cairo_fill(Context);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(body, 0, top.R, top.G, top.B);
    cairo_pattern_add_color_stop_rgb(body, 1, bottom.R, bottom.G, bottom.B);
    cairo_set_source(Context, body);
    cairo_arc(Context, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(Context);
    cairo_pattern_destroy(body);
    if (highlight) {
        // As y grows downwards, 1.5 pi is the top, so this arc follows the upper edge and stops
        // short of both sides.
        cairo_arc(Context, cx, cy, r - 0.6, M_PI * 1.1, M_PI * 1.9);
        SetColour({1, 1, 1, 0.2});
        cairo_set_line_width(Context, 1);
        cairo_stroke(Context);
    }
}

void Painter::Plate(const Rect& rect, double radius, const Colour& body, bool pressed) {
    FillRounded(rect.Moved(0, 1), radius, {0, 0, 0, pressed ? 0.25 : 0.5}); // drop shadow
    FillRounded(rect, radius, Darker(body, 0.6));
    // Pressing turns the gradient over: light above dark looks raised, dark above light looks
    // sunk.
    const Colour top = pressed ? Darker(body, 0.15) : Lighter(body, 0.18);
    const Colour bottom = pressed ? Lighter(body, 0.05) : Darker(body, 0.2);
    FillRoundedGradient(rect.Inset(1), std::max(0.0, radius - 1), top, bottom);
    if (!pressed) {
        cairo_save(Context);
        RoundedRect(rect.Inset(1), std::max(0.0, radius - 1));
        cairo_clip(Context);
        SetColour({1, 1, 1, 0.22});
        // This is the first row of the inset body; the clip trims its ends to the rounded corners.
        cairo_rectangle(Context, rect.X, rect.Y + 1, rect.W, 1);
        cairo_fill(Context);
        cairo_restore(Context);
    }
}

void Painter::Glow(double cx, double cy, double radius, const Colour& c, double strength) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(glow, 0, c.R, c.G, c.B, strength);
    // The light drops to 35 % of its strength at half the radius and fades to nothing at the rim.
    // The colour's own alpha is ignored in favour of strength.
    cairo_pattern_add_color_stop_rgba(glow, 0.5, c.R, c.G, c.B, strength * 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, c.R, c.G, c.B, 0);
    cairo_set_source(Context, glow);
    cairo_arc(Context, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(Context);
    cairo_pattern_destroy(glow);
}

void Painter::Lamp(double cx, double cy, double radius, const Colour& colour, bool lit) {
    // Bezel.
    cairo_arc(Context, cx, cy + 0.5, radius + 1.5, 0, 2 * M_PI);
    SetColour({1, 1, 1, 0.10});
    cairo_fill(Context);
    cairo_arc(Context, cx, cy, radius + 1.2, 0, 2 * M_PI);
    SetColour({0, 0, 0, 0.85});
    cairo_fill(Context);
    // Drawn before the body, so the lamp covers the bright middle and only the halo around it
    // shows.
    if (lit)
        Glow(cx, cy, radius * 2.2, colour, 0.55);
    const Colour centre = lit ? Lighter(colour, 0.55) : Darker(colour, 0.72);
    const Colour edge = lit ? colour : Darker(colour, 0.86);
    cairo_pattern_t* body =
        cairo_pattern_create_radial(cx - radius * 0.25, cy - radius * 0.3, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(body, 0, centre.R, centre.G, centre.B, 1);
    cairo_pattern_add_color_stop_rgba(body, 1, edge.R, edge.G, edge.B, 1);
    cairo_set_source(Context, body);
    cairo_arc(Context, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(Context);
    cairo_pattern_destroy(body);
    // Specular spot.
    cairo_pattern_t* spot = cairo_pattern_create_radial(cx - radius * 0.35, cy - radius * 0.4, 0,
                                                        cx - radius * 0.35, cy - radius * 0.4,
                                                        radius * 0.6);
    // The spot reaches past the lamp's upper left edge, so it is filled through the lamp's own
    // circle to keep it inside.
    cairo_pattern_add_color_stop_rgba(spot, 0, 1, 1, 1, lit ? 0.75 : 0.28);
    cairo_pattern_add_color_stop_rgba(spot, 1, 1, 1, 1, 0);
    cairo_set_source(Context, spot);
    cairo_arc(Context, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(Context);
    cairo_pattern_destroy(spot);
}

void Painter::SelectFont(Face face, double size) {
    cairo_set_font_face(Context, FontFace(face));
    cairo_set_font_size(Context, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Narrowed text keeps its own spacing: whole-pixel advances would open gaps in it.
    cairo_matrix_t matrix;
    cairo_get_matrix(Context, &matrix);
    // Unequal scales mean that the text is squeezed. The choice is made anew on each call, so text
    // has to be measured under the same transform it is drawn with, or its width will not match.
    const bool narrowed = matrix.xx != matrix.yy;
    cairo_font_options_set_hint_style(options, narrowed    ? CAIRO_HINT_STYLE_SLIGHT
                                               : size < 14 ? CAIRO_HINT_STYLE_FULL
                                                           : CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options,
                                        narrowed ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(Context, options);
    cairo_font_options_destroy(options);
}

double Painter::TextWidth(const std::string& text, Face face, double size) {
    SelectFont(face, size);
    cairo_text_extents_t extents;
    cairo_text_extents(Context, text.c_str(), &extents);
    // The advance, not the ink width: it includes the space around the letters and tells where
    // following text would start.
    return extents.x_advance;
}

Rect Painter::InkBox(const std::string& text, Face face, double size) {
    SelectFont(face, size);
    cairo_text_extents_t extents;
    cairo_text_extents(Context, text.c_str(), &extents);
    // Relative to the text's origin on the baseline, so Y is negative for ink above it.
    return {extents.x_bearing, extents.y_bearing, extents.width, extents.height};
}

void Painter::TextAt(const std::string& text, double x, double y, Face face, double size,
                     const Colour& colour) {
    SelectFont(face, size);
    SetColour(colour);
    cairo_move_to(Context, x, y);
    cairo_show_text(Context, text.c_str());
}

void Painter::Text(const std::string& text, const Rect& box, Face face, double size,
                   const Colour& colour, Align align) {
    SelectFont(face, size);
    // The height of a capital H, not of the text itself, sets the baseline, so strings in equal
    // boxes line up whether or not they have descenders. In a box at y 9 and 18 high, a capital of
    // 12 puts the baseline at 9 + 3 + 12 = 24.
    cairo_text_extents_t capital;
    cairo_text_extents(Context, "H", &capital);
    const double width = TextWidth(text, face, size);
    double x = box.X;
    if (align == Align::Centre)
        x = box.X + (box.W - width) / 2;
    else if (align == Align::Right)
        x = box.Right() - width;
    const double baseline = std::round(box.Y + (box.H - capital.height) / 2 + capital.height);
    // Whole-pixel positions keep small letters sharp. The box only places the text: nothing wraps
    // or clips it, and a string that is too wide runs over the edge.
    TextAt(text, std::round(x), baseline, face, size, colour);
}

void Painter::EngravedText(const std::string& text, const Rect& box, Face face, double size,
                           const Colour& colour, Align align) {
    // The shadow goes first, 1 pixel lower, and is scaled by the text's alpha so that faint text
    // does not get a heavy shadow.
    Text(text, box.Moved(0, 1), face, size, {0, 0, 0, 0.75 * colour.A}, align);
    Text(text, box, face, size, colour, align);
}

Image Painter::Finish() {
    // Cairo may hold back drawing, so the flush has to come before the pixels are read directly.
    cairo_surface_flush(Surface);
    Image image;
    image.Width = W;
    image.Height = H;
    image.Pixels.resize(size_t(W) * H);
    const unsigned char* data = cairo_image_surface_get_data(Surface);
    // Rows may be longer than Width * 4 bytes in cairo's buffer, so they are copied one at a time
    // into the tightly packed picture. The pixel format is already the one Image uses.
    const int stride = cairo_image_surface_get_stride(Surface);
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(&image.Pixels[size_t(y) * W], data + size_t(y) * stride, size_t(W) * 4);
    return image;
}

} // namespace skin

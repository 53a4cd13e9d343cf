// Knobs, fields, buttons, switches, lamps, meters and the small marks of the preset tab.
#include <cmath>

#include "resources/skin/SkinArt.h"
#include "resources/skin/SkinPalette.h"

namespace skin {

using resources::BitmapId;
using resources::BitmapLayout;
namespace pal = palette;

namespace {

// The knob turns from 0.1 of a turn past the bottom, clockwise, to 0.9: cairo's angle of a
// fraction of that travel.
double KnobAngle(double fraction) {
    return M_PI / 2 + 2 * M_PI * (0.1 + 0.8 * fraction);
}

} // namespace

void PaintKnobCap(cairo_t* cr, double cx, double cy, double r) {
    // Shadow under the cap.
    cairo_pattern_t* shadow =
        cairo_pattern_create_radial(cx, cy + 1.5, r * 0.6, cx, cy + 1.5, r + 3);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.7);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, cx, cy + 1.5, r + 3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);
    // Rim: dark, lit at the top.
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.80, 0.81, 0.83);
    cairo_pattern_add_color_stop_rgb(rim, 0.5, 0.35, 0.36, 0.38);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.16, 0.17, 0.18);
    cairo_set_source(cr, rim);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    // Face: brushed in circles, with two sheens from the light above left.
    const double face = r - 1.3;
    cairo_pattern_t* base = cairo_pattern_create_linear(cx - face, cy - face, cx + face, cy + face);
    cairo_pattern_add_color_stop_rgb(base, 0, 0.70, 0.71, 0.73);
    cairo_pattern_add_color_stop_rgb(base, 1, 0.40, 0.41, 0.43);
    cairo_set_source(cr, base);
    cairo_arc(cr, cx, cy, face, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(base);
    uint32_t grain = 0x1234567u;
    cairo_set_line_width(cr, 0.5);
    for (double ring = 0.6; ring < face; ring += 0.5) {
        grain ^= grain << 13;
        grain ^= grain >> 17;
        grain ^= grain << 5;
        const double tone = (grain & 0xFF) / 255.0;
        cairo_set_source_rgba(cr, tone > 0.5 ? 1 : 0, tone > 0.5 ? 1 : 0, tone > 0.5 ? 1 : 0,
                              0.05 + 0.10 * std::fabs(tone - 0.5));
        cairo_arc(cr, cx, cy, ring, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    for (int side2 = 0; side2 < 2; ++side2) {
        // A soft highlight wedge on opposite sides, as brushed metal shows under one light.
        const double start = side2 == 0 ? M_PI * 1.05 : M_PI * 0.05;
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, face, start, start + M_PI * 0.4);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, side2 == 0 ? 0.22 : 0.10);
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, cy, face, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

namespace {

// The cap is the same in every frame (the light does not turn with it): drawn once, then
// painted under each frame's pointer.
cairo_surface_t* KnobCap(double cx, double cy, double r) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, resources::KnobFrameWidth, resources::KnobFrameHeight);
    cairo_t* cr = cairo_create(surface);
    PaintKnobCap(cr, cx, cy, r);
    cairo_destroy(cr);
    return surface;
}

Image KnobStrip(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const double cx = 16, cy = 15.5, track = 13.6, capRadius = 9.6;
    cairo_surface_t* cap = KnobCap(cx, cy, capRadius);
    const int frames = layout.Frames;
    p.Frames(frames, [&](int frame) {
        cairo_t* cr = p.Cr();
        const double fraction = frames > 1 ? double(frame) / (frames - 1) : 0;
        const double start = KnobAngle(0), end = KnobAngle(1), at = KnobAngle(fraction);
        // The track, an unlit groove.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 3.2);
        cairo_arc(cr, cx, cy, track, start, end);
        p.SetColour({0, 0, 0, 0.75});
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.8);
        cairo_arc(cr, cx, cy, track, start, end);
        p.SetColour(Rgb(0x3A2A0C));
        cairo_stroke(cr);
        // The lit part, from the minimum to the value, with a glow around it.
        if (frame > 0) {
            cairo_set_line_width(cr, 4.2);
            cairo_arc(cr, cx, cy, track, start, at);
            p.SetColour({1, 0.68, 0, 0.28});
            cairo_stroke(cr);
            cairo_set_line_width(cr, 2);
            cairo_arc(cr, cx, cy, track, start, at);
            p.SetColour(pal::Amber);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 0.8);
            cairo_arc(cr, cx, cy, track, start, at);
            p.SetColour(Rgb(0xFFE3A0));
            cairo_stroke(cr);
        }
        cairo_set_source_surface(cr, cap, 0, 0);
        cairo_paint(cr);
        // The pointer: a line engraved into the cap, dark, with a light lower lip.
        const double dx = std::cos(at), dy = std::sin(at);
        const double inner = 2.6, outer = capRadius - 1.4;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 2.6);
        cairo_move_to(cr, cx + dx * inner, cy + dy * inner + 0.6);
        cairo_line_to(cr, cx + dx * outer, cy + dy * outer + 0.6);
        p.SetColour({1, 1, 1, 0.45});
        cairo_stroke(cr);
        cairo_move_to(cr, cx + dx * inner, cy + dy * inner);
        cairo_line_to(cr, cx + dx * outer, cy + dy * outer);
        p.SetColour(Rgb(0x111213));
        cairo_stroke(cr);
    });
    cairo_surface_destroy(cap);
    return p.Finish();
}

// A backlit display field: pale, slightly green, with a dark frame and a shadow at the top.
void DisplayField(Painter& p, const Rect& field, double radius) {
    p.FillRounded(field.Moved(0, 0.5), radius, {1, 1, 1, 0.08});
    p.FillRounded(field, radius, Rgb(0x101111));
    const Rect glass = field.Inset(1);
    p.FillRoundedGradient(glass, std::max(0.0, radius - 1), Rgb(0xB7C2AC), pal::Field);
    p.InnerShadow(glass, std::max(0.0, radius - 1), 4, 0.3);
}

Image Field(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    DisplayField(p, {0, 0, double(layout.Width), double(layout.Height)}, 3);
    return p.Finish();
}

void Glyph(Painter& p, BitmapId id, double cx, double cy, const Colour& colour) {
    cairo_t* cr = p.Cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.8);
    p.SetColour(colour);
    switch (id) {
    case BitmapId::OkButton: // a tick
        cairo_move_to(cr, cx - 3.8, cy + 0.2);
        cairo_line_to(cr, cx - 1.2, cy + 2.8);
        cairo_line_to(cr, cx + 3.8, cy - 2.8);
        cairo_stroke(cr);
        break;
    case BitmapId::DeleteButton: // a bin
        cairo_set_line_width(cr, 1.3);
        cairo_move_to(cr, cx - 3.8, cy - 2.6);
        cairo_line_to(cr, cx + 3.8, cy - 2.6);
        cairo_move_to(cr, cx - 1.2, cy - 3.8);
        cairo_line_to(cr, cx + 1.2, cy - 3.8);
        cairo_stroke(cr);
        cairo_move_to(cr, cx - 2.8, cy - 1.4);
        cairo_line_to(cr, cx - 2.2, cy + 3.8);
        cairo_line_to(cr, cx + 2.2, cy + 3.8);
        cairo_line_to(cr, cx + 2.8, cy - 1.4);
        cairo_stroke(cr);
        break;
    case BitmapId::CancelButton: // a cross
        cairo_move_to(cr, cx - 3, cy - 3);
        cairo_line_to(cr, cx + 3, cy + 3);
        cairo_move_to(cr, cx + 3, cy - 3);
        cairo_line_to(cr, cx - 3, cy + 3);
        cairo_stroke(cr);
        break;
    case BitmapId::PresetUpButton:
    case BitmapId::PresetDownButton: {
        const double d = id == BitmapId::PresetUpButton ? -1 : 1;
        cairo_move_to(cr, cx - 4, cy - 2 * d);
        cairo_line_to(cr, cx + 4, cy - 2 * d);
        cairo_line_to(cr, cx, cy + 2.5 * d);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    }
    default:
        break;
    }
}

// A round push button with a glyph: 0 normal, 1 pressed.
Image GlyphButton(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        const bool pressed = frame == 1;
        const double cx = frameWidth / 2.0, cy = layout.Height / 2.0 - 0.5, r = 10;
        p.RoundKey(cx, cy, r, pressed ? Rgb(0x2B2E30) : Rgb(0x5C5F63),
                   pressed ? Rgb(0x3D4042) : Rgb(0x303336), !pressed);
        const double shift = pressed ? 0.7 : 0;
        Glyph(p, layout.Id, cx + shift, cy + shift, pressed ? pal::Amber : Rgb(0xE2E3E4));
    });
    return p.Finish();
}

// Preset up and down: narrow keys with an arrow.
Image ArrowKey(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        const bool pressed = frame == 1;
        p.Plate({1.5, 1.5, frameWidth - 3.0, layout.Height - 4.0}, 4, Rgb(0x4A4D52), pressed);
        const double shift = pressed ? 0.7 : 0;
        Glyph(p, layout.Id, frameWidth / 2.0, layout.Height / 2.0 - 0.5 + shift,
              pressed ? pal::Amber : Rgb(0xE2E3E4));
    });
    return p.Finish();
}

Image EditedLamp(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        p.Lamp(frameWidth / 2.0, layout.Height / 2.0, 4.5, pal::Amber, frame == 1);
    });
    return p.Finish();
}

// An on/off switch: a slot with a metal thumb, up and lit green while on (frame 0), down and
// dark while off (frame 1).
Image Switch(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        const bool on = frame == 0;
        const Rect slot{3.5, 1.5, frameWidth - 7.0, layout.Height - 3.0};
        p.Recess(slot, 3, Rgb(0x111213));
        const double lampY = on ? slot.Bottom() - 5.5 : slot.Y + 5.5;
        if (on)
            p.Glow(frameWidth / 2.0, lampY, 6, pal::Green, 0.5);
        cairo_arc(p.Cr(), frameWidth / 2.0, lampY, 2, 0, 2 * M_PI);
        p.SetColour(on ? Lighter(pal::Green, 0.4) : Rgb(0x1F3522));
        cairo_fill(p.Cr());
        const Rect thumb{slot.X + 1, on ? slot.Y + 1 : slot.Bottom() - 11, slot.W - 2, 10};
        p.Plate(thumb, 2, Rgb(0x8C8F94), false);
        for (int i = 0; i < 3; ++i) {
            p.SetColour({0, 0, 0, 0.35});
            cairo_rectangle(p.Cr(), thumb.X + 2, thumb.Y + 3 + 2 * i, thumb.W - 4, 0.8);
            cairo_fill(p.Cr());
        }
    });
    return p.Finish();
}

// The knob-mode switch: frame 0 shows turning, frame 1 an up-and-down drag.
Image KnobModeSwitch(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        cairo_t* cr = p.Cr();
        p.Plate({1.5, 1.5, frameWidth - 3.0, layout.Height - 4.0}, 4, Rgb(0x4A4D52), false);
        const double cx = frameWidth / 2.0, cy = layout.Height / 2.0 - 0.5;
        p.SetColour(Rgb(0xE2E3E4));
        cairo_set_line_width(cr, 1.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (frame == 0) {
            cairo_arc(cr, cx, cy, 5.5, M_PI * 0.85, M_PI * 2.15);
            cairo_stroke(cr);
            const double a = M_PI * 2.15;
            const double ex = cx + 5.5 * std::cos(a), ey = cy + 5.5 * std::sin(a);
            cairo_move_to(cr, ex + 2.5, ey - 1.2);
            cairo_line_to(cr, ex, ey + 0.2);
            cairo_line_to(cr, ex - 0.6, ey - 2.8);
            cairo_stroke(cr);
        } else {
            cairo_move_to(cr, cx, cy - 6);
            cairo_line_to(cr, cx, cy + 6);
            cairo_stroke(cr);
            for (double d : {-1.0, 1.0}) {
                cairo_move_to(cr, cx - 3, cy + d * 3.5);
                cairo_line_to(cr, cx, cy + d * 6.5);
                cairo_line_to(cr, cx + 3, cy + d * 3.5);
                cairo_stroke(cr);
            }
        }
    });
    return p.Finish();
}

// Meter troughs: an unlit column of segments.
void MeterTrough(Painter& p, const Rect& rect, double segment, double gap) {
    p.Recess(rect, 3, pal::LcdBlack);
    for (double y = rect.Y + 3; y + segment <= rect.Bottom() - 3; y += segment + gap)
        p.FillRounded({rect.X + 3, y, rect.W - 6, segment}, 0.8, {1, 1, 1, 0.045});
}

// Lit segments from green at the bottom through amber at the top.
void MeterSegments(Painter& p, const Rect& rect, double segment, double gap, bool amberOnly) {
    const double top = rect.Y + 3, bottom = rect.Bottom() - 3;
    for (double y = top; y + segment <= bottom; y += segment + gap) {
        const double height = (bottom - y) / (bottom - top); // 0 at the bottom, 1 at the top
        Colour colour = amberOnly || height > 0.72 ? pal::Amber : pal::Green;
        if (!amberOnly && height > 0.6 && height <= 0.72)
            colour = Mix(pal::Green, pal::Amber, 0.55);
        const Rect lit{rect.X + 3, y, rect.W - 6, segment};
        p.FillRounded(lit.Inset(-0.8), 1.2, {colour.R, colour.G, colour.B, 0.35});
        p.FillRoundedGradient(lit, 0.8, Lighter(colour, 0.3), colour);
    }
}

Image Meter(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const Rect rect{0.5, 0.5, layout.Width - 1.0, layout.Height - 1.0};
    const double segment =
        layout.Id == BitmapId::MeterDBackground || layout.Id == BitmapId::MeterDBar ? 4 : 3;
    switch (layout.Id) {
    case BitmapId::MeterBackground:
    case BitmapId::MeterDBackground:
        MeterTrough(p, rect, segment, 1);
        break;
    case BitmapId::MeterBarB:
    case BitmapId::MeterBarC:
        // Gain reduction, which grows downwards from the top.
        MeterSegments(p, rect, segment, 1, true);
        break;
    default:
        MeterSegments(p, rect, segment, 1, false);
        break;
    }
    return p.Finish();
}

// The raised section behind the three level meters, with their names and a scale.
Image MeterPanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const Rect plate{1, 1, layout.Width - 2.0, layout.Height - 3.0};
    p.FillRounded(plate.Moved(0, 1), 6, {0, 0, 0, 0.45});
    p.FillRounded(plate, 6, pal::Edge);
    p.FillRoundedGradient(plate.Inset(1), 5, Rgb(0x34373B), Rgb(0x2A2C30));
    p.StrokeRounded(plate.Inset(1.5), 4.5, {1, 1, 1, 0.07}, 1);
    // The meters stand at x 27, 72 and 114 of the panel, 21 wide, from y 28 to 158. The page
    // gives the middle one the second gain reduction and the right one the first.
    const double columns[] = {27, 72, 114};
    const char* names[] = {"in", "gr 2", "gr 1"};
    for (int i = 0; i < 3; ++i)
        p.EngravedText(names[i], {columns[i] - 8, 10, 37, 12}, Face::DisplayBold, 10,
                       pal::Engraved);
    // Ticks left of the input meter.
    for (int i = 0; i <= 8; ++i) {
        const double y = 31 + i * (124.0 / 8);
        p.SetColour({1, 1, 1, i % 2 == 0 ? 0.35 : 0.18});
        cairo_rectangle(p.Cr(), i % 2 == 0 ? 15 : 18, std::round(y), i % 2 == 0 ? 8 : 5, 1);
        cairo_fill(p.Cr());
    }
    return p.Finish();
}

Image CurveBackground(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    p.Fill(Rgb(0x2A2C30));
    p.Recess({0.5, 0.5, layout.Width - 1.0, layout.Height - 1.5}, 5, Rgb(0x151514));
    return p.Finish();
}

Image CurveMarker(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const double c = layout.Width / 2.0;
    p.Glow(c, c, c, pal::Amber, 0.7);
    cairo_arc(p.Cr(), c, c, 2.4, 0, 2 * M_PI);
    p.SetColour(Rgb(0xFFE7B0));
    cairo_fill(p.Cr());
    return p.Finish();
}

// "LO" and "HI" beside the knobs of a range.
Image RangeMarker(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const bool hi = layout.Id == BitmapId::HiMarker;
    p.Text(hi ? "HI" : "LO", {0, 0, double(layout.Width), double(layout.Height)}, Face::DisplayBold,
           7.5, hi ? pal::Amber : Rgb(0xB8BABC));
    return p.Finish();
}

// A groove that fades in and out over the given length; the rest of the bitmap stays clear.
void FadingGroove(Painter& p, bool vertical, double length, double fade) {
    for (int line = 0; line < (vertical ? 1 : 2); ++line) {
        cairo_pattern_t* ramp = vertical ? cairo_pattern_create_linear(0, 0, 0, length)
                                         : cairo_pattern_create_linear(0, 0, length, 0);
        const double tone = line == 0 ? 0 : 1, alpha = line == 0 ? 0.7 : 0.08;
        cairo_pattern_add_color_stop_rgba(ramp, 0, tone, tone, tone, 0);
        cairo_pattern_add_color_stop_rgba(ramp, fade / length, tone, tone, tone, alpha);
        cairo_pattern_add_color_stop_rgba(ramp, 1 - fade / length, tone, tone, tone, alpha);
        cairo_pattern_add_color_stop_rgba(ramp, 1, tone, tone, tone, 0);
        cairo_set_source(p.Cr(), ramp);
        if (vertical)
            cairo_rectangle(p.Cr(), 0, 0, 1, length);
        else
            cairo_rectangle(p.Cr(), 0, line, length, 1);
        cairo_fill(p.Cr());
        cairo_pattern_destroy(ramp);
    }
}

// The separator lies under the module tab row, where the tabs cover most of it, and between
// the two LFO sections, which are 416 pixels wide: past them it would run off the page.
Image Separator(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    FadingGroove(p, false, 416, 40);
    return p.Finish();
}

// The LFO divider stands 7 pixels into a module panel 228 high; it ends with the panel.
Image LfoDivider(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    FadingGroove(p, true, 214, 24);
    return p.Finish();
}

} // namespace

std::optional<Image> DrawControlBitmap(const BitmapLayout& layout) {
    switch (layout.Id) {
    case BitmapId::Knob:
        return KnobStrip(layout);
    case BitmapId::MenuField:
    case BitmapId::NumberField:
    case BitmapId::WideNumberField:
    case BitmapId::NameField:
        return Field(layout);
    case BitmapId::OkButton:
    case BitmapId::DeleteButton:
    case BitmapId::CancelButton:
        return GlyphButton(layout);
    case BitmapId::PresetUpButton:
    case BitmapId::PresetDownButton:
        return ArrowKey(layout);
    case BitmapId::EditedLamp:
        return EditedLamp(layout);
    case BitmapId::Switch:
        return Switch(layout);
    case BitmapId::KnobModeSwitch:
        return KnobModeSwitch(layout);
    case BitmapId::MeterBackground:
    case BitmapId::MeterBarInput:
    case BitmapId::MeterBarB:
    case BitmapId::MeterBarC:
    case BitmapId::MeterDBackground:
    case BitmapId::MeterDBar:
        return Meter(layout);
    case BitmapId::MeterPanel:
        return MeterPanel(layout);
    case BitmapId::CompressorCurveBackground:
        return CurveBackground(layout);
    case BitmapId::CompressorMarker:
        return CurveMarker(layout);
    case BitmapId::LoMarker:
    case BitmapId::HiMarker:
        return RangeMarker(layout);
    case BitmapId::Separator:
        return Separator(layout);
    case BitmapId::LfoDivider:
        return LfoDivider(layout);
    default:
        return std::nullopt;
    }
}

} // namespace skin

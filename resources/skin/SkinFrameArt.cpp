// The main window's frame: the background, the title-bar buttons, the tabs, the bottom bar's
// buttons and lamps, the offline overlay and the two dialogs.
#include <cmath>

#include "resources/skin/SkinArt.h"
#include "resources/skin/SkinPalette.h"

namespace skin {

using resources::BitmapId;
using resources::BitmapLayout;
namespace pal = palette;

namespace {

constexpr double WindowRadius = 12;

// The outline of the main window, without antialiasing: every pixel is inside or outside.
void WindowShape(cairo_t* cr, int width, int height) {
    // Only the path is built here; the caller picks the antialiasing and then clips or strokes it.
    // Cairo joins each arc to the one before with a straight line, so the four corners give the
    // whole outline. As y grows downwards, the angles run clockwise, starting at the top right.
    const double r = WindowRadius;
    cairo_new_path(cr);
    cairo_arc(cr, width - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, width - r, height - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A thin engraved groove, as between two parts of a metal panel.
void Groove(Painter& p, double x0, double y, double x1) {
    // x1 is the right end, not a width. A dark row at y above a faint light row at y + 1 looks
    // like a cut lit from above.
    p.SetColour({0, 0, 0, 0.5});
    cairo_rectangle(p.Cr(), x0, y, x1 - x0, 1);
    cairo_fill(p.Cr());
    p.SetColour({1, 1, 1, 0.07});
    cairo_rectangle(p.Cr(), x0, y + 1, x1 - x0, 1);
    cairo_fill(p.Cr());
}

// A small screw head, slotted.
void Screw(Painter& p, double cx, double cy) {
    cairo_t* cr = p.Cr();
    // Light lip, dark ring and metal head are stacked from large to small, so each leaves only a
    // thin rim of the one below in view.
    cairo_arc(cr, cx, cy + 0.6, 3.6, 0, 2 * M_PI);
    p.SetColour({1, 1, 1, 0.08});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 3.4, 0, 2 * M_PI);
    p.SetColour(pal::Edge);
    cairo_fill(cr);
    cairo_pattern_t* head = cairo_pattern_create_linear(cx - 3, cy - 3, cx + 3, cy + 3);
    cairo_pattern_add_color_stop_rgb(head, 0, 0.55, 0.56, 0.58);
    cairo_pattern_add_color_stop_rgb(head, 1, 0.22, 0.23, 0.24);
    cairo_set_source(cr, head);
    cairo_arc(cr, cx, cy, 2.7, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(head);
    cairo_save(cr);
    // Moving the origin to the head's centre before rotating makes the slot turn about that
    // centre. The restore undoes both changes, which would otherwise shift all later drawing.
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, 0.6);
    p.SetColour({0, 0, 0, 0.7});
    cairo_rectangle(cr, -2.4, -0.5, 4.8, 1);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws one frame of a title button, the round key first and the glyph on top. The frame number
// depends on the id: for the topmost button frame 0 is switched on and frame 1 is off, while for
// the others frame 0 is at rest and frame 1 is pressed.
void TitleButtonFrame(Painter& p, int frame, BitmapId id) {
    cairo_t* cr = p.Cr();
    const bool pressed = id == BitmapId::TopmostButton ? false : frame == 1;
    const bool topmostOn = id == BitmapId::TopmostButton && frame == 0;
    // Visible art stays inside x 3..26 of the 30-pixel frame.
    const double cx = 15, cy = 15, r = 10.5;
    // A pressed key gets a gradient that is darker at the top and loses its highlight, so it looks
    // sunk.
    p.RoundKey(cx, cy, r, pressed ? Rgb(0x26282B) : Rgb(0x4A4D52),
               pressed ? Rgb(0x33363A) : Rgb(0x2A2C2F), !pressed);
    const double shift = pressed ? 0.8 : 0;
    const Colour glyph = topmostOn ? pal::Amber : Rgb(0xD6D8DA);
    // Pen and colour are set after RoundKey because that call leaves its own source behind and,
    // when it draws the highlight, a line width of 1.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2);
    p.SetColour(glyph);
    switch (id) {
    case BitmapId::CloseButton:
        cairo_move_to(cr, cx - 4 + shift, cy - 4 + shift);
        cairo_line_to(cr, cx + 4 + shift, cy + 4 + shift);
        cairo_move_to(cr, cx + 4 + shift, cy - 4 + shift);
        cairo_line_to(cr, cx - 4 + shift, cy + 4 + shift);
        cairo_stroke(cr);
        break;
    case BitmapId::MinimiseButton:
        cairo_move_to(cr, cx - 4.5 + shift, cy + 3.5 + shift);
        cairo_line_to(cr, cx + 4.5 + shift, cy + 3.5 + shift);
        cairo_stroke(cr);
        break;
    default: {
        // A pin: keep the window on top. Lit amber while on.
        if (topmostOn)
            p.Glow(cx, cy, 9, pal::Amber, 0.35);
        // Glow leaves its gradient as the source, so the glyph colour has to be set again before
        // the pin is drawn.
        p.SetColour(glyph);
        cairo_arc(cr, cx, cy - 2.5, 3.2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, cx - 5, cy + 1);
        cairo_line_to(cr, cx + 5, cy + 1);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, cx, cy + 1);
        cairo_line_to(cr, cx, cy + 6);
        cairo_stroke(cr);
        break;
    }
    }
}

Image TitleButton(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    p.Frames(layout.Frames, [&](int frame) { TitleButtonFrame(p, frame, layout.Id); });
    return p.Finish();
}

const char* TabName(BitmapId id) {
    switch (id) {
    case BitmapId::PresetTab:
        return "Preset";
    case BitmapId::SetlistTab:
        return "Setlist";
    case BitmapId::MidiTab: // its global settings are all MIDI ones
        return "MIDI";
    // DrawFrameBitmap sends four tab ids here, so this branch stands for DeviceTab. A new tab
    // without its own case would also read "Device".
    default:
        return "Device";
    }
}

// A tab of the main page. The selected one joins the page below it.
Image MainTab(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        cairo_t* cr = p.Cr();
        const bool selected = frame == 1;
        // The body is taller than the bitmap, reaching down to Height + 10, so its lower rounded
        // corners fall outside and the sides run straight to the bottom.
        const Rect body{1, 2, frameWidth - 2.0, layout.Height + 8.0};
        cairo_save(cr);
        // An unselected tab is cut 3 rows early, which leaves a transparent gap at the bottom; the
        // selected one reaches the last row.
        cairo_rectangle(cr, 0, 0, frameWidth, layout.Height - (selected ? 0 : 3));
        cairo_clip(cr);
        // This faint light copy sits 1 pixel higher and is then covered by the dark body, so only
        // a line along the top edge stays visible.
        p.FillRounded(body.Moved(0, -1), 5, {1, 1, 1, selected ? 0.10 : 0.05});
        p.FillRounded(body, 5, pal::Edge);
        // The selected tab ends in the tone of the page's upper edge, so the two join.
        p.FillRoundedGradient(body.Inset(1), 4, selected ? Rgb(0x3A3D41) : Rgb(0x2A2C2F),
                              selected ? Rgb(0x1A1B1D) : Rgb(0x222326));
        cairo_restore(cr);
        if (selected) {
            // The amber line marks the chosen tab.
            p.FillRounded({7, 4, frameWidth - 14.0, 2}, 1, pal::Amber);
            p.Glow(frameWidth / 2.0, 5, 16, pal::Amber, 0.12);
        }
        const Colour text = selected ? Rgb(0xF2F2F2) : Rgb(0x9A9DA1);
        p.EngravedText(TabName(layout.Id), {0, 9, double(frameWidth), 14}, Face::DisplayBold, 11.5,
                       text);
    });
    return p.Finish();
}

Image WebButton(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const Rect plate{2, 3, layout.Width - 4.0, layout.Height - 7.0};
    p.Recess(plate, 6, Rgb(0x1F2023));
    p.EngravedText("KESTRO", {plate.X, plate.Y + 4, plate.W, 14}, Face::DisplayBold, 15,
                   Rgb(0xE4E5E6));
    // The 22-pixel inset is taken off both sides, hence 44 off the width, which keeps the rule
    // centred between the two lines of text.
    p.FillRounded({plate.X + 22, plate.Y + 20.5, plate.W - 44, 1}, 0.5, {1, 0.68, 0, 0.8});
    p.Text("kestro.com", {plate.X, plate.Y + 22, plate.W, 8}, Face::DisplayRegular, 9,
           pal::Dim);
    return p.Finish();
}

Image OfflineOverlay(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    // The margins leave room for the shadow: the plate ends 4 rows above the bottom, and the
    // shadow, moved down by 2, ends 2 rows above it. Outside them the bitmap stays transparent,
    // and at alpha 0.92 the plate lets a little of what lies beneath show through.
    const Rect plate{3, 2, layout.Width - 6.0, layout.Height - 6.0};
    p.FillRounded(plate.Moved(0, 2), 9, {0, 0, 0, 0.45});
    p.FillRounded(plate, 9, {0.05, 0.05, 0.06, 0.92});
    // Half a pixel of inset puts the 1-pixel stroke on whole pixels just inside the plate, with
    // the radius reduced to match.
    p.StrokeRounded(plate.Inset(0.5), 8.5, {1, 0.68, 0, 0.75}, 1);
    p.Lamp(34, plate.Y + plate.H / 2, 7, pal::Amber, true);
    p.Text("Pedal offline", {58, plate.Y + 9, 220, 18}, Face::DisplayBold, 17, Rgb(0xF2F2F2),
           Align::Left);
    p.Text("Settings are shown but cannot be changed", {58, plate.Y + 30, 230, 12},
           Face::DisplayRegular, 11, pal::Dim, Align::Left);
    return p.Finish();
}

Image DeviceMenu(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const Rect field{0.5, 0.5, layout.Width - 1.0, layout.Height - 1.0};
    p.FillRounded(field, 4, pal::Edge);
    p.FillRoundedGradient(field.Inset(1), 3, Rgb(0x17181A), Rgb(0x232427));
    p.StrokeRounded(field.Inset(1), 3, {1, 1, 1, 0.06}, 1);
    // The drop-down mark at the right end.
    cairo_t* cr = p.Cr();
    // The mark is a triangle pointing down, 7 wide and 4 high. It is measured from the right edge,
    // so it keeps its distance there at any layout width.
    const double x = layout.Width - 10, y = layout.Height / 2.0;
    cairo_move_to(cr, x - 3.5, y - 1.5);
    cairo_line_to(cr, x + 3.5, y - 1.5);
    cairo_line_to(cr, x, y + 2.5);
    cairo_close_path(cr);
    p.SetColour(pal::Dim);
    cairo_fill(cr);
    return p.Finish();
}

// A small round push button: a metal cap in a dark ring; pressed, it sinks and its ring lights.
void PushButton(Painter& p, double cx, double cy, double r, bool pressed) {
    cairo_t* cr = p.Cr();
    // The glow goes first: the opaque ring and key cover its middle, which leaves a halo about 2
    // pixels wide around the ring.
    if (pressed)
        p.Glow(cx, cy, r + 3, pal::Amber, 0.35);
    // RoundKey supplies the dark ring and the metal rim. The cap drawn next has 0.72 of the
    // radius, 6.12 for a key of 8.5, so the rim stays in view around it.
    p.RoundKey(cx, cy, r, pressed ? Rgb(0x3C3F42) : Rgb(0xC7C9CC),
               pressed ? Rgb(0x6E7174) : Rgb(0x5C5F62), false);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    const Colour top = pressed ? Rgb(0x5A5D60) : Rgb(0xA3A6A9);
    const Colour bottom = pressed ? Rgb(0x7A7D80) : Rgb(0x808387);
    cairo_pattern_add_color_stop_rgb(face, 0, top.R, top.G, top.B);
    cairo_pattern_add_color_stop_rgb(face, 1, bottom.R, bottom.G, bottom.B);
    cairo_set_source(cr, face);
    cairo_arc(cr, cx, cy + (pressed ? 0.5 : 0), r * 0.72, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    if (pressed) {
        // At a width of 0.9 this stroke runs from about r to r + 0.85 and so covers RoundKey's
        // dark ring, which ends at r + 0.8.
        cairo_arc(cr, cx, cy, r + 0.4, 0, 2 * M_PI);
        p.SetColour({1, 0.68, 0, 0.8});
        cairo_set_line_width(cr, 0.9);
        cairo_stroke(cr);
    }
}

Image SmallButton(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        PushButton(p, frameWidth / 2.0, layout.Height / 2.0, 8.5, frame == 1);
    });
    return p.Finish();
}

// A lamp strip: frame 0 dark, frame 1 lit.
Image LampStrip(const BitmapLayout& layout, const Colour& colour, double radius) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        // A lit lamp's glow reaches 2.2 times the radius, 9.9 pixels for 4.5 and 15.4 for 7, so a
        // frame needs that much room around its centre to show it whole.
        p.Lamp(frameWidth / 2.0, layout.Height / 2.0, radius, colour, frame == 1);
    });
    return p.Finish();
}

// The mode button: a square key with a lamp in it, lit while on.
Image ModeButton(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        p.Plate({1.5, 1.5, frameWidth - 3.0, layout.Height - 4.0}, 3, Rgb(0x55585D), frame == 1);
        // The plate runs from y 1.5 to Height - 2.5, so its middle lies half a pixel above the
        // frame's, and the lamp is raised by the same amount.
        p.Lamp(frameWidth / 2.0, layout.Height / 2.0 - 0.5, 3.4, pal::Amber, frame == 1);
    });
    return p.Finish();
}

// The dialogs' shared body: a raised dark plate with a title strip.
void DialogBody(Painter& p, const std::string& title) {
    // Has to run before a dialog draws its own texts, since the opaque body would cover them. The
    // body ends 2 rows above the bottom, and its shadow, moved down by 2, fills those rows.
    const Rect body{1, 1, p.Width() - 2.0, p.Height() - 3.0};
    p.FillRounded(body.Moved(0, 2), 10, {0, 0, 0, 0.5});
    p.FillRounded(body, 10, pal::Edge);
    p.FillRoundedGradient(body.Inset(1), 9, Rgb(0x383B3F), Rgb(0x282A2D));
    p.BrushedGrain(body.Inset(1), 9, 0.03, 0x5A17);
    p.StrokeRounded(body.Inset(1.5), 8.5, {1, 1, 1, 0.08}, 1);
    p.EngravedText(title, {20, 9, p.Width() - 40.0, 18}, Face::DisplayBold, 17, Rgb(0xF2F2F2),
                   Align::Left);
    Groove(p, 14, 33, p.Width() - 14.0);
}

Image StoreDialog(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    DialogBody(p, "Store Preset");
    // Row labels end left of the fields at x 185.
    const double rows[] = {45, 77, 109};
    const char* labels[] = {"slot :", "tag :", "name :"};
    for (int i = 0; i < 3; ++i)
        p.Text(labels[i], {40, rows[i], 137, 16}, Face::DisplayBold, 12, pal::Caption,
               Align::Right);
    p.Text("up to 3 characters", {243, 77, 160, 16}, Face::DisplayRegular, 10, pal::Dim,
           Align::Left);
    p.Text("up to 20 characters", {393, 109, 110, 16}, Face::DisplayRegular, 10, pal::Dim,
           Align::Left);
    // Captions under OK (183, 142) and Cancel (303, 142), inside their enlarged hit areas.
    p.Text("OK", {165, 168, 60, 12}, Face::DisplayBold, 11, pal::Caption);
    p.Text("Cancel", {285, 168, 60, 12}, Face::DisplayBold, 11, pal::Caption);
    return p.Finish();
}

Image ProgressDialog(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    DialogBody(p, "Please wait");
    p.Text("Presets are being transferred", {52, 100, 407, 14}, Face::DisplayRegular, 11,
           pal::Dim);
    return p.Finish();
}

Image ProgressBackground(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    // The height is cut by 2, not 1, because Recess adds a light copy one pixel lower, which would
    // otherwise run past the last row.
    p.Recess({0.5, 0.5, layout.Width - 1.0, layout.Height - 2.0}, 5, pal::LcdBlack);
    // Faint unlit segments, so the trough reads as a bar of lamps.
    for (double x = 6; x + 6 < layout.Width - 4; x += 8)
        p.FillRounded({x, 7, 6, layout.Height - 15.0}, 1, {1, 0.68, 0, 0.07});
    return p.Finish();
}

Image ProgressBar(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    // A segment is drawn only if all its 6 pixels fit: a width of 20 gives segments at 2 and 10,
    // and the one at 18 is dropped. The pitch of 8 equals that of the unlit segments in
    // ProgressBackground, so the two line up when the bar lies 4 pixels right and 5 down from the
    // trough's corner.
    for (double x = 2; x + 6 <= layout.Width; x += 8) {
        const Rect segment{x, 2, 6, layout.Height - 5.0};
        p.FillRoundedGradient(segment, 1, Lighter(pal::Amber, 0.35), Darker(pal::Amber, 0.2));
    }
    return p.Finish();
}

} // namespace

// Paints the whole window from back to front: fill colour, body, rim, title area, page, bottom
// bar. The clip set near the start stays in force to the end, so nothing drawn later can touch the
// corner pixels outside the outline. The size is fixed here, and many positions below are plain
// numbers that depend on it.
Image DrawMainBackground() {
    constexpr int W = 640, H = 650;
    Painter p(W, H);
    cairo_t* cr = p.Cr();
    p.Fill(pal::Magenta);

    // With antialiasing on, the clip would blend body tones into the fill colour along the
    // corners. Off, each corner pixel is either pure fill or fully painted. The default comes back
    // afterwards so that the art inside has smooth curves.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    WindowShape(cr, W, H);
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    // The body: brushed graphite, a shade lighter at the top.
    p.FillRoundedGradient({0, 0, double(W), double(H)}, 0, Rgb(0x393B3F), Rgb(0x26282B));
    p.BrushedGrain({0, 0, double(W), double(H)}, 0, 0.035, 200);
    // Edges: a dark rim, then a light bevel.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The stroke is centred on the outline and the clip removes its outer half, so a width of 2
    // leaves a rim 1 pixel wide.
    cairo_set_line_width(cr, 2);
    WindowShape(cr, W, H);
    p.SetColour(pal::Edge);
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    p.StrokeRounded({1.5, 1.5, W - 3.0, H - 3.0}, WindowRadius - 1.5, {1, 1, 1, 0.10}, 1);

    // Title area: maker and product, engraved.
    p.EngravedText("KESTRO", {24, 7, 120, 12}, Face::DisplayBold, 10, pal::Dim, Align::Left);
    // The name is measured so that it can be centred on x 380, which is right of the window's
    // middle at 320. The line under it and the lamp take their places from nameX as well, so they
    // follow when the name's text or size changes.
    const double nameWidth = p.TextWidth("BRISKO", Face::DisplayBold, 28);
    const double nameX = 380 - nameWidth / 2;
    p.EngravedText("BRISKO", {nameX, 9, nameWidth, 26}, Face::DisplayBold, 28, Rgb(0xE6E7E8),
                   Align::Left);
    p.Text("PEDAL EDITOR", {nameX, 39, nameWidth, 9}, Face::DisplayBold, 8.5, pal::Dim);
    p.Lamp(nameX - 14, 22, 2.6, pal::Amber, true);
    Screw(p, 12, 40);
    Screw(p, 628, 46);

    // The tab page: pressed into the panel.
    const Rect page{20, 53, 600, 541};
    // Recess paints an opaque ground, so the grain has to come after it. The grain's inset of 2
    // and radius of 6 keep the streaks off the rim, and its seed differs from the body's, so the
    // two patterns do not repeat each other.
    p.Recess(page, 8, pal::Page);
    p.BrushedGrain(page.Inset(2), 6, 0.02, 201);

    // Bottom bar.
    Screw(p, 12, 620);
    Screw(p, 628, 620);
    const Colour label = Rgb(0x86898D);
    p.Text("mode", {165, 632, 38, 9}, Face::DisplayBold, 8.5, label);
    p.Text("status", {210, 632, 36, 9}, Face::DisplayBold, 8.5, label);
    p.Text("offline", {250, 632, 40, 9}, Face::DisplayBold, 8.5, label);
    p.Text("pedal", {22, 632, 128, 9}, Face::DisplayBold, 8.5, label);
    return p.Finish();
}

// Picks the drawing function for one bitmap by its id. An id without a case gives an empty
// optional, not a blank picture, so the caller can tell that nothing was drawn. The main
// background has no case here; DrawMainBackground makes it separately.
std::optional<Image> DrawFrameBitmap(const BitmapLayout& layout) {
    switch (layout.Id) {
    case BitmapId::CloseButton:
    case BitmapId::TopmostButton:
    case BitmapId::MinimiseButton:
        return TitleButton(layout);
    case BitmapId::WebButton:
        return WebButton(layout);
    case BitmapId::PresetTab:
    case BitmapId::SetlistTab:
    case BitmapId::MidiTab:
    case BitmapId::DeviceTab:
        return MainTab(layout);
    case BitmapId::OfflineOverlay:
        return OfflineOverlay(layout);
    case BitmapId::DeviceMenu:
        return DeviceMenu(layout);
    case BitmapId::SmallButton:
        return SmallButton(layout);
    case BitmapId::ModeButton:
        return ModeButton(layout);
    case BitmapId::StatusLamp:
        return LampStrip(layout, pal::Green, 4.5);
    case BitmapId::OfflineLamp:
        return LampStrip(layout, pal::Amber, 7);
    case BitmapId::StoreDialog:
        return StoreDialog(layout);
    case BitmapId::ProgressDialog:
        return ProgressDialog(layout);
    case BitmapId::ProgressBackground:
        return ProgressBackground(layout);
    case BitmapId::ProgressBar:
        return ProgressBar(layout);
    default:
        return std::nullopt;
    }
}

} // namespace skin

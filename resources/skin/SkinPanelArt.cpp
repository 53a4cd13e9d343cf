// The effect-module tabs and panels with the captions no code draws, and the backgrounds of the
// setlist and device tabs.
#include <cmath>

#include "resources/skin/SkinArt.h"
#include "resources/skin/SkinPalette.h"

namespace skin {

using resources::BitmapId;
using resources::BitmapLayout;
namespace pal = palette;

namespace {

constexpr double CaptionSize = 10.5;

// A knob's name, centred over a 32-pixel knob whose left edge is at x.
void KnobName(Painter& p, const std::string& text, double x, double y) {
    p.Text(text, {x - 14, y, 60, 10}, Face::DisplayBold, CaptionSize, pal::Caption);
}

// A section of a page: a faintly raised plate with a darker rim.
void SectionPlate(Painter& p, const Rect& rect, double radius) {
    p.FillRounded(rect.Moved(0, 1), radius, {1, 1, 1, 0.05});
    p.FillRounded(rect, radius, {0, 0, 0, 0.38});
    p.FillRoundedGradient(rect.Inset(1), std::max(0.0, radius - 1), {1, 1, 1, 0.055},
                          {1, 1, 1, 0.02});
}

void Title(Painter& p, const std::string& text, double x, double y) {
    p.EngravedText(text, {x, y, 200, 13}, Face::DisplayBold, 13, Rgb(0xF2F2F2), Align::Left);
}

const char* ModuleName(BitmapId id) {
    switch (id) {
    case BitmapId::GateTab:
        return "gate";
    case BitmapId::CompressorTab:
        return "compressor";
    case BitmapId::LfoTab:
        return "LFO";
    case BitmapId::VolumeTab:
        return "volume";
    default:
        return "limiter";
    }
}

// A module tab: 0 not selected, 1 selected. The enable switch sits at (90, 12) and the source
// menu at (10, 19); the gate has no menu, so its name stands lower.
Image ModuleTab(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    const int frameWidth = layout.FrameWidth();
    p.Frames(layout.Frames, [&](int frame) {
        const bool selected = frame == 1;
        const Rect body{1.5, 1.5, frameWidth - 3.0, layout.Height - 3.0};
        p.FillRounded(body.Moved(0, 1), 6, {0, 0, 0, 0.4});
        p.FillRounded(body, 6, pal::Edge);
        p.FillRoundedGradient(body.Inset(1), 5, selected ? Rgb(0x44474C) : Rgb(0x2D2F33),
                              selected ? Rgb(0x35383C) : Rgb(0x242528));
        p.StrokeRounded(body.Inset(1.5), 4.5, {1, 1, 1, selected ? 0.12 : 0.05}, 1);
        if (selected) {
            p.FillRounded({8, 2.5, frameWidth - 40.0, 2}, 1, pal::Amber);
            p.Glow(frameWidth / 2.0 - 16, 3.5, 30, pal::Amber, 0.10);
        }
        const bool gate = layout.Id == BitmapId::GateTab;
        const Colour text = selected ? Rgb(0xF2F2F2) : Rgb(0xA4A7AB);
        p.EngravedText(ModuleName(layout.Id), {11, gate ? 13.0 : 6.0, 76, 12}, Face::DisplayBold,
                       12.5, text, Align::Left);
    });
    return p.Finish();
}

// The module panels' own backgrounds carry the knob names above their rows.
Image GatePanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    Title(p, "noise gate", 10, 6);
    const char* names[] = {"amount", "threshold", "attack", "release"};
    for (int i = 0; i < 4; ++i)
        KnobName(p, names[i], 181 + 60 * i, 66);
    return p.Finish();
}

Image CompressorPanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    Title(p, "compressor", 10, 6);
    const char* names[] = {"amount", "threshold", "attack", "release", "gain"};
    for (int i = 0; i < 5; ++i)
        KnobName(p, names[i], 152 + 60 * i, 66);
    return p.Finish();
}

Image LimiterPanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    Title(p, "limiter", 10, 6);
    KnobName(p, "threshold", 241, 66);
    KnobName(p, "release", 301, 66);
    return p.Finish();
}

Image LfoPanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    Title(p, "LFO", 10, 4);
    return p.Finish();
}

Image VolumePanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    Title(p, "volume", 10, 6);
    KnobName(p, "level", 192, 38);
    p.Text("curve", {2, 58, 118, 10}, Face::DisplayBold, CaptionSize, pal::Caption);
    SectionPlate(p, {0, 70, 120, 106}, 4);
    return p.Finish();
}

// One LFO section: a rule from its title to the right, and its knobs' names.
Image LfoSection(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    cairo_pattern_t* rule = cairo_pattern_create_linear(38, 0, layout.Width, 0);
    cairo_pattern_add_color_stop_rgba(rule, 0, 1, 0.68, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(rule, 1, 1, 0.68, 0, 0);
    cairo_set_source(p.Cr(), rule);
    cairo_rectangle(p.Cr(), 38, 4, layout.Width - 38.0, 1);
    cairo_fill(p.Cr());
    cairo_pattern_destroy(rule);
    KnobName(p, "rate", 40, 13);
    KnobName(p, "depth", 88, 13);
    return p.Finish();
}

// A caption bitmap: one or two lines, their glyphs centred with a pixel to spare at either side.
// A line that is too wide is first narrowed a little, so that it keeps the size of the captions
// beside it, and only then made smaller.
Image Caption(const BitmapLayout& layout, const std::string& first, const std::string& second = {},
              double size = 9) {
    constexpr double Narrowest = 0.8;
    Painter p(layout.Width, layout.Height);
    const double w = layout.Width - 2.0, h = layout.Height;
    const auto widest = [&](double at) {
        return std::max(p.InkBox(first, Face::DisplayBold, at).W,
                        p.InkBox(second, Face::DisplayBold, at).W);
    };
    while (size > 6 && widest(size) * Narrowest > w)
        size -= 0.5;
    const double narrow = std::min(1.0, w / widest(size));
    cairo_t* cr = p.Cr();
    cairo_save(cr);
    cairo_scale(cr, narrow, 1);
    const auto line = [&](const std::string& text, double baseline) {
        const Rect ink = p.InkBox(text, Face::DisplayBold, size);
        const double x = (layout.Width / narrow - ink.W) / 2 - ink.X;
        p.TextAt(text, x, baseline, Face::DisplayBold, size, pal::Caption);
    };
    if (second.empty()) {
        const Rect ink = p.InkBox(first, Face::DisplayBold, size);
        line(first, std::round((h - ink.H) / 2 - ink.Y));
    } else {
        line(first, std::round(h - (size + 2) - 3));
        line(second, std::round(h - 3));
    }
    cairo_restore(cr);
    return p.Finish();
}

Image TrapezoidCaption(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    // The two knobs sit at x -1 and y 10 and 54 of this caption; the names go to their right.
    p.Text("rise", {33, 16, 28, 10}, Face::DisplayBold, CaptionSize, pal::Caption, Align::Left);
    p.Text("fall", {33, 60, 28, 10}, Face::DisplayBold, CaptionSize, pal::Caption, Align::Left);
    return p.Finish();
}

Image VolumeEnvelopeCaption(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    p.Text("envelope", {5, 0, 120, 12}, Face::DisplayBold, 11, Rgb(0xF2F2F2), Align::Left);
    const char* names[] = {"attack", "decay", "sustain", "release", "depth"};
    for (int i = 0; i < 5; ++i)
        KnobName(p, names[i], 5 + 60 * i, 28);
    return p.Finish();
}

Image VolumeMidiPanel(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    SectionPlate(p, {0.5, 0.5, layout.Width - 1.0, layout.Height - 1.0}, 4);
    p.Text("midi level", {0, 6, double(layout.Width), 11}, Face::DisplayBold, 9.5, pal::Caption);
    return p.Finish();
}

// Setlist slots: two columns of ten rows, banded so that a row reads across.
Image SetlistArea(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    SectionPlate(p, {0.5, 0.5, layout.Width - 1.0, layout.Height - 1.0}, 7);
    for (int column = 0; column < 2; ++column) {
        const double x = column == 0 ? 4 : 280;
        for (int row = 0; row < 10; ++row) {
            const double y = 26 + 32 * row;
            if (row % 2 == 0)
                p.FillRounded({x, y, 270, 24}, 4, {1, 1, 1, 0.035});
        }
    }
    p.SetColour({0, 0, 0, 0.35});
    cairo_rectangle(p.Cr(), 277, 8, 1, layout.Height - 16.0);
    cairo_fill(p.Cr());
    p.SetColour({1, 1, 1, 0.05});
    cairo_rectangle(p.Cr(), 278, 8, 1, layout.Height - 16.0);
    cairo_fill(p.Cr());
    return p.Finish();
}

// The device tab. Positions are the tab's, less the bitmap's place (14, 12).
Image DeviceBackground(const BitmapLayout& layout) {
    Painter p(layout.Width, layout.Height);
    constexpr double X = 14, Y = 12;
    const auto label = [&](const std::string& text, double right, double rowY, double rowH) {
        p.Text(text + " :", {right - 200 - X, rowY - Y, 200, rowH}, Face::DisplayBold,
               CaptionSize, pal::Caption, Align::Right);
    };
    // Each title stands clear of its plate's edge and of the first row under it.
    SectionPlate(p, {4, 1, 280, 127}, 6);   // the pedal itself
    SectionPlate(p, {4, 156, 280, 96}, 6);  // footswitches
    SectionPlate(p, {4, 372, 280, 151}, 6); // versions
    SectionPlate(p, {292, 1, 265, 178}, 6); // global settings
    SectionPlate(p, {292, 187, 265, 170}, 6);
    Title(p, "pedal", 20 - X, 6);
    Title(p, "versions", 20 - X, 378);
    Title(p, "global", 306 - X + 14, 6);
    label("device name", 162, 33, 15);
    label("factory reset", 162, 58, 22);
    label("update firmware", 162, 84, 22);
    label("knob drag", 162, 108, 22);
    p.Text("turn / up-down", {201 - X, 108 - Y, 90, 22}, Face::DisplayRegular, 9.5, pal::Dim,
           Align::Left);
    label("firmware", 162, 422, 16);
    label("hardware", 162, 448, 16);
    label("editor", 162, 474, 16);
    label("device id", 92, 504, 16);
    label("instrument", 479, 33, 16);
    label("pedal on/off", 479, 59, 16);
    label("bypass", 479, 85, 16);
    label("hold time", 479, 111, 16);
    label("trails", 479, 137, 22);
    KnobName(p, "input level", 355 - X, 211 - Y);
    KnobName(p, "switch point", 496 - X, 211 - Y);
    KnobName(p, "output level", 355 - X, 293 - Y);
    KnobName(p, "pedal travel", 496 - X, 293 - Y);
    return p.Finish();
}

} // namespace

std::optional<Image> DrawPanelBitmap(const BitmapLayout& layout) {
    switch (layout.Id) {
    case BitmapId::GateTab:
    case BitmapId::CompressorTab:
    case BitmapId::LfoTab:
    case BitmapId::VolumeTab:
    case BitmapId::LimiterTab:
        return ModuleTab(layout);
    case BitmapId::GatePanel:
        return GatePanel(layout);
    case BitmapId::CompressorPanel:
        return CompressorPanel(layout);
    case BitmapId::LfoPanel:
        return LfoPanel(layout);
    case BitmapId::LfoSection:
        return LfoSection(layout);
    case BitmapId::VolumePanel:
        return VolumePanel(layout);
    case BitmapId::LimiterPanel:
        return LimiterPanel(layout);
    case BitmapId::MidiControllerCaption:
        return Caption(layout, "midi controller", {}, 8);
    case BitmapId::EnvelopeCaption:
        return Caption(layout, "envelope", "sensitivity", 9.5);
    case BitmapId::TempoCaption:
        return Caption(layout, "tempo", {}, 9.5);
    case BitmapId::LfoParam6Caption:
        return Caption(layout, "offset", {}, 9.5);
    case BitmapId::LfoParam5Caption:
        return Caption(layout, "phase", {}, 9.5);
    case BitmapId::TrapezoidCaption:
        return TrapezoidCaption(layout);
    case BitmapId::VolumeEnvelopeCaption:
        return VolumeEnvelopeCaption(layout);
    case BitmapId::VolumeMidiSwitchCaption:
        return Caption(layout, "midi", {}, 8);
    case BitmapId::VolumeMidiPanel:
        return VolumeMidiPanel(layout);
    case BitmapId::SymmetryCaption:
        return Caption(layout, "symmetry", {}, CaptionSize);
    case BitmapId::LfoSection1Title:
        return Caption(layout, "LFO 1", {}, 9.5);
    case BitmapId::LfoSection2Title:
        return Caption(layout, "LFO 2", {}, 9);
    case BitmapId::DeviceBackground:
        return DeviceBackground(layout);
    case BitmapId::SetlistArea:
        return SetlistArea(layout);
    default:
        return std::nullopt;
    }
}

} // namespace skin

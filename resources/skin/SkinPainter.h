#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/skin/SkinImage.h"

// Drawing helpers of the skin generator: a cairo image surface with the program's faces and the
// shapes the skin is made of. Build-time code only; the program never links it.
namespace skin {

struct Colour {
    double R = 0, G = 0, B = 0, A = 1;
};

constexpr Colour Rgb(uint32_t rgb, double alpha = 1.0) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
            alpha};
}

Colour Mix(const Colour& a, const Colour& b, double t);
Colour Lighter(const Colour& c, double amount); // towards white
Colour Darker(const Colour& c, double amount);  // towards black

enum class Face { SansRegular, SansBold, DisplayRegular, DisplayBold };
enum class Align { Left, Centre, Right };

struct Rect {
    double X = 0, Y = 0, W = 0, H = 0;
    double Right() const { return X + W; }
    double Bottom() const { return Y + H; }
    Rect Inset(double d) const { return {X + d, Y + d, W - 2 * d, H - 2 * d}; }
    Rect Moved(double dx, double dy) const { return {X + dx, Y + dy, W, H}; }
};

class Painter {
public:
    Painter(int32_t width, int32_t height);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    cairo_t* Cr() const { return Context; }
    int32_t Width() const { return W; }
    int32_t Height() const { return H; }

    void Fill(const Colour& colour);
    void SetColour(const Colour& colour);
    void RoundedRect(const Rect& rect, double radius);
    void FillRounded(const Rect& rect, double radius, const Colour& colour);
    void StrokeRounded(const Rect& rect, double radius, const Colour& colour, double width);
    // A vertical gradient from top to bottom colour over the rounded rectangle.
    void FillRoundedGradient(const Rect& rect, double radius, const Colour& top,
                             const Colour& bottom);
    // Fine horizontal streaks of lighter and darker tone, clipped to the rounded rectangle: the
    // grain of brushed metal. The seed keeps every build's picture the same.
    void BrushedGrain(const Rect& rect, double radius, double strength, uint32_t seed);
    // A panel pressed into the surface: darker inside, shadow at the top, a highlight below.
    void Recess(const Rect& rect, double radius, const Colour& inside);
    // A shadow falling from the top edge into the rounded rectangle.
    void InnerShadow(const Rect& rect, double radius, double depth, double alpha);
    // A round key in a dark ring, shaded from top to bottom colour, lit along its upper rim.
    void RoundKey(double cx, double cy, double r, const Colour& top, const Colour& bottom,
                  bool highlight);
    // A raised plate: a gradient body, a light top edge and a dark outline.
    void Plate(const Rect& rect, double radius, const Colour& body, bool pressed);
    // A round lamp of the given colour, lit or dark, centred at (cx, cy).
    void Lamp(double cx, double cy, double radius, const Colour& colour, bool lit);
    void Glow(double cx, double cy, double radius, const Colour& colour, double strength);

    // Text in the box, vertically centred on its cap height, aligned horizontally.
    void Text(const std::string& text, const Rect& box, Face face, double size,
              const Colour& colour, Align align = Align::Centre);
    // Text whose baseline starts at (x, y).
    void TextAt(const std::string& text, double x, double y, Face face, double size,
                const Colour& colour);
    double TextWidth(const std::string& text, Face face, double size);
    // The box the text's glyphs cover, relative to its baseline's start.
    Rect InkBox(const std::string& text, Face face, double size);
    // Text with a dark shadow a pixel below and a faint light edge above: engraved lettering.
    void EngravedText(const std::string& text, const Rect& box, Face face, double size,
                      const Colour& colour, Align align = Align::Centre);

    // Runs draw once per frame, translated and clipped to the frame.
    template <typename Draw>
    void Frames(int32_t frameCount, Draw&& draw) {
        const double frameWidth = double(W) / frameCount;
        for (int32_t frame = 0; frame < frameCount; ++frame) {
            cairo_save(Context);
            cairo_rectangle(Context, frame * frameWidth, 0, frameWidth, H);
            cairo_clip(Context);
            cairo_translate(Context, frame * frameWidth, 0);
            draw(frame);
            cairo_restore(Context);
        }
    }

    Image Finish();

private:
    void SelectFont(Face face, double size);

    int32_t W;
    int32_t H;
    cairo_surface_t* Surface;
    cairo_t* Context;
};

// The face as a cairo font face, loaded once from the installed font file.
cairo_font_face_t* FontFace(Face face);

} // namespace skin

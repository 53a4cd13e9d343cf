#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "framework/CCColour.h"
#include "base/CCRect.h"

class CCBitmap;
class CCImageStrip;
class CCFont;

struct CCFloatPoint {
    float x = 0;
    float y = 0;
};

// A solid colour for fills; its alpha counts only in translucent fills.
class CCBrush {
public:
    explicit CCBrush(const CCColour& colour) : Colour(colour) {}
    CCColour Colour;
};

// A pen made once and selected into any context with SelectPen: lines take its colour opaque,
// curves keep the colour's alpha too. Style 1 is solid, any other value dashed.
class CCPen {
public:
    CCPen(const CCColour& colour, uint8_t width, uint8_t style)
        : Colour(colour), Width(width), Style(style) {}
    void SetWidth(uint8_t width) { Width = width; }
    const CCColour& GetColour() const { return Colour; }
    uint8_t GetWidth() const { return Width; }
    uint8_t GetStyle() const { return Style; }

private:
    CCColour Colour;
    uint8_t Width;
    uint8_t Style;
};

// How a context that wraps a window shows pixels: copies the rectangle's size of the source
// bitmap, from the source point, to the window at the rectangle's top-left.
using CCPresentFunction =
    std::function<bool(const CCBitmap& source, const CCRect& destination, CCPoint sourcePoint)>;

// Set once at start-up from the "EnableFastPlots" switch: curves are then drawn aliased.
void SetFastPlots(bool fast);
bool GetFastPlots();

// The target of every draw call: a 32-bit bitmap (owned by an off-screen context, or the
// caller's), a clip rectangle with a stack for nesting, the opacity, a tint, the grey look and a
// pen. Rectangle fills and outlines include their right column and bottom row. Everything drawn
// stays inside the bitmap.
class CCDrawContext {
public:
    // Off-screen: owns a 32-bit buffer of that size whose alpha bytes count as opaque.
    CCDrawContext(uint16_t width, uint16_t height);
    // Wraps the caller's bitmap (the back buffer); the clip starts at the bitmap's size.
    explicit CCDrawContext(CCBitmap* bitmap);
    // Wraps a window: nothing can be blended into it; bitmaps copied to it go through present.
    CCDrawContext(CCPresentFunction present, int32_t width, int32_t height);
    virtual ~CCDrawContext();
    CCDrawContext(const CCDrawContext&) = delete;
    CCDrawContext& operator=(const CCDrawContext&) = delete;

    // State.
    uint8_t MultiplyAlpha(uint8_t a);
    void PushClip();
    void PopClip();
    void IntersectClip(const CCRect& rect);
    // The clip region of the fills, outlines, lines and curves (which ignore the clip rectangle).
    void SetClipRect(const CCRect& rect);
    void ResetPenAndClip();
    // Style 1 is solid, any other value dashed.
    void SetPen(const CCColour& colour, uint8_t width, uint8_t style);

    // Bitmaps. A size of width 0 means the whole bitmap.
    void DrawBitmap(const CCBitmap* bitmap, CCPoint destination, CCPoint source, CCPoint size);
    void DrawImageStripFrame(const CCImageStrip* strip, CCPoint destination, uint16_t index);
    void BlitBitmap(const CCBitmap* bitmap, const CCRect& destination, CCPoint source);
    void BlendBitmap(const CCRect& destination, CCPoint source, const CCBitmap* bitmap);
    void CopyFromContext(const CCDrawContext* other, CCPoint source, CCPoint destination,
                         CCPoint size);
    void BitBltFrom(const CCDrawContext* other, CCPoint source, CCPoint destination, CCPoint size);

    // Rectangles and lines.
    void FillRect(const CCBrush& brush, const CCRect& rect);
    void FillRectNoClip(const CCBrush& brush, const CCRect& rect);
    void FrameRect(const CCColour& colour, const CCRect& rect);
    void MoveTo(CCPoint point);
    void LineTo(CCPoint point); // the end point itself is not drawn
    // A cardinal spline through the points, anti-aliased unless fast plots are set.
    void DrawCurve(const CCFloatPoint* points, int32_t count, float tension);
    void DrawCurveI(const CCPoint* points, int32_t count, float tension);
    void DrawPolyline(const CCPoint* points, int32_t count);

    // Library operations the program itself does not call. They draw inside the clip region
    // and the bitmap, not the clip rectangle, and take no alpha, tint or grey look.
    void SelectPen(const CCPen& pen);
    // Copies the other context's source rectangle stretched onto the destination rectangle,
    // each pixel taking the nearest source pixel.
    void StretchFrom(const CCDrawContext* other, const CCRect& source, const CCRect& destination);
    // The source's rectangle resampled (bicubic, smoothed first when shrinking) onto the
    // destination's rectangle; source pixels count as opaque. The faded form lays it over what
    // is there with an opacity from 0 to 1.
    static void DrawImageScaled(CCDrawContext* destination, const CCRect& destinationRect,
                                const CCDrawContext* source, const CCRect& sourceRect);
    static void DrawImageFaded(CCDrawContext* destination, const CCRect& destinationRect,
                               const CCDrawContext* source, const CCRect& sourceRect,
                               float opacity);

    // Text.
    void DrawString(CCFont* font, const char* text, const CCRect& rect, int32_t alignment);
    void DrawStringCompact(CCFont* font, const char* text, const CCRect& rect, int32_t alignment);

    CCBitmap* GetBitmap() const { return Bitmap; }
    bool Present(const CCBitmap& source, const CCRect& destination, CCPoint sourcePoint) const;

    std::deque<CCRect> ClipStack;
    CCRect ClipRect;
    bool Grey = false;
    uint8_t Alpha = 255;
    CCColour Tint;
    int32_t Width = 0;
    int32_t Height = 0;

private:
    struct Pen {
        CCColour Colour{0, 0, 0, 255};
        uint8_t Width = 1;
        bool Solid = true;
    };
    CCRect DrawableArea(bool useClipRect) const;
    void FillArea(const CCRect& area, const CCColour& colour, uint8_t alpha);
    void StrokePath(const CCFloatPoint* points, int32_t count, float tension, bool antialias,
                    const Pen& pen);
    void PlotLine(CCPoint from, CCPoint to, const Pen& pen);

    // The cairo surface and context over the bitmap's pixels that strokes draw through, made at
    // the first stroke and kept while the pixels stay where they are.
    struct Stroker;
    std::unique_ptr<Stroker> StrokeTarget;
    CCBitmap* Bitmap = nullptr;
    std::unique_ptr<CCBitmap> OwnedBitmap;
    CCPresentFunction PresentFunction;
    std::optional<CCRect> ClipRegion;
    // The pen that SetPen made; without it lines use the default pen, solid black of 1 pixel.
    std::optional<Pen> LinePen;
    // The pen of curves and anti-aliased lines, which keeps its colour's alpha.
    Pen CurvePen;
    CCPoint Position;
};

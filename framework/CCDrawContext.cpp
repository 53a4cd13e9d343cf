/*
 * Draws bitmaps, fills, lines, curves and text into a 32-bit bitmap, or hands whole copies to a
 * window's present function when there is no bitmap. Bitmap draws are cut to ClipRect first, then
 * either copied plainly or blended with the alpha, tint and grey look. Fills, lines and strokes
 * are limited by DrawableArea instead, which follows ClipRegion; FillRect joins the two by lending
 * ClipRect as the region. Lines are plotted pixel by pixel, while smooth strokes go through a
 * cairo surface laid over the same pixels.
 */
#include "framework/CCDrawContext.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <cstring>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCFont.h"
#include "framework/CCImageStrip.h"

namespace {

// Atomic, so one thread may set the switch while another draws.
std::atomic<bool> FastPlots{false};

// Callers check the count first: a negative one would become a huge size in the reserve.
std::vector<CCFloatPoint> ToFloatPoints(const CCPoint* points, int32_t count) {
    std::vector<CCFloatPoint> converted;
    converted.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        converted.push_back({float(points[i].x), float(points[i].y)});
    return converted;
}

// A black tint counts as no tint, and the tint's alpha plays no part in the test.
bool IsTinted(const CCColour& tint) {
    return (tint.R | tint.G | tint.B) != 0;
}

// Copies every byte of the source rectangle (colour and alpha), clipped to both bitmaps.
void CopyPixels(CCBitmap& target, const CCBitmap& source, CCRect destination, CCPoint from) {
    if (!target.Valid || !source.Valid || !target.Is32Bit ||
        !target.ClipBlit(source, destination, from))
        return;
    const size_t step = static_cast<size_t>(source.BytesPerPixel());
    for (int32_t row = 0; row < destination.Height(); ++row) {
        uint8_t* t = target.PixelAt(destination.left, destination.top + row);
        const uint8_t* p = source.PixelAt(from.x, from.y + row);
        if (step == 4) {
            std::memcpy(t, p, static_cast<size_t>(destination.Width()) * 4);
            continue;
        }
        // A source without alpha bytes leaves the target's fourth byte as it was.
        for (int32_t x = 0; x < destination.Width(); ++x, t += 4, p += step) {
            t[0] = p[0];
            t[1] = p[1];
            t[2] = p[2];
        }
    }
}

} // namespace

void SetFastPlots(bool fast) {
    FastPlots = fast;
}
bool GetFastPlots() {
    return FastPlots;
}

CCDrawContext::CCDrawContext(uint16_t width, uint16_t height)
    : ClipRect{0, 0, width, height}, Width(width), Height(height) {
    OwnedBitmap = std::make_unique<CCBitmap>();
    OwnedBitmap->CreateDIB(static_cast<int16_t>(width), static_cast<int16_t>(height));
    // Fills and copies from 24-bit sources write just the three colour bytes, so the fourth byte
    // says nothing reliable about opacity when this buffer is drawn elsewhere.
    OwnedBitmap->AlphaIgnored = true;
    Bitmap = OwnedBitmap.get();
}

// The bitmap stays the caller's and must outlive the context. Null leaves the size at 0 and the
// clip empty.
CCDrawContext::CCDrawContext(CCBitmap* bitmap) : Bitmap(bitmap) {
    if (Bitmap) {
        Width = Bitmap->Width;
        Height = Bitmap->Height;
    }
    ClipRect = {0, 0, Width, Height};
}

CCDrawContext::CCDrawContext(CCPresentFunction present, int32_t width, int32_t height)
    : ClipRect{0, 0, width, height}, Width(width), Height(height),
      PresentFunction(std::move(present)) {}

// Ties a cairo surface and its context to one pixel buffer. Cairo keeps the raw pointer, so the
// object is good just as long as that buffer stays in place. It cannot be copied, since two
// destructors would then release the same handles.
struct CCDrawContext::Stroker {
    Stroker(uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
        : Pixels(pixels), Width(width), Height(height), Stride(stride),
          Surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height,
                                                      stride)),
          Cr(cairo_create(Surface)) {}
    ~Stroker() {
        cairo_destroy(Cr);
        cairo_surface_destroy(Surface);
    }
    Stroker(const Stroker&) = delete;
    Stroker& operator=(const Stroker&) = delete;
    // Compares the size and stride as well as the address, because a new buffer of another shape
    // can land at the old address.
    bool Covers(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) const {
        return pixels == Pixels && width == Width && height == Height && stride == Stride;
    }

    uint8_t* Pixels;
    int32_t Width, Height, Stride;
    // Stays declared ahead of Cr: members are initialised in declaration order, and cairo_create
    // needs the finished surface.
    cairo_surface_t* Surface;
    cairo_t* Cr;
};

// Defined here because the owning pointers need the complete Stroker and CCBitmap types to delete
// them.
CCDrawContext::~CCDrawContext() = default;

// Nested opacities multiply and round down: 128 on top of 128 gives 16384 / 255 = 64. Rounding
// loses information, so a caller restores the returned value rather than dividing back.
uint8_t CCDrawContext::MultiplyAlpha(uint8_t a) {
    const uint8_t previous = Alpha;
    Alpha = static_cast<uint8_t>(Alpha * a / 255);
    return previous;
}

void CCDrawContext::PushClip() {
    ClipStack.push_back(ClipRect);
}

// A pop without a matching push leaves the clip unchanged.
void CCDrawContext::PopClip() {
    if (ClipStack.empty())
        return;
    ClipRect = ClipStack.back();
    ClipStack.pop_back();
}

void CCDrawContext::IntersectClip(const CCRect& rect) {
    ClipRect = RectIntersect(ClipRect, rect);
}

// Sets ClipRegion; ClipRect, which bitmap draws obey, is not touched.
void CCDrawContext::SetClipRect(const CCRect& rect) {
    ClipRegion = rect;
}

// Lines fall back to the default pen and drawing is bounded by the bitmap alone. CurvePen is kept,
// so curves go on with the last pen set.
void CCDrawContext::ResetPenAndClip() {
    LinePen.reset();
    ClipRegion.reset();
}

void CCDrawContext::SetPen(const CCColour& colour, uint8_t width, uint8_t style) {
    // Lines keep the opaque colour; curves keep its alpha too.
    LinePen = Pen{{colour.R, colour.G, colour.B, 255}, width, style == 1};
    CurvePen = Pen{colour, width, style == 1};
}

// Returns false when no present function was given, as in a context that draws into a bitmap.
bool CCDrawContext::Present(const CCBitmap& source, const CCRect& destination,
                            CCPoint sourcePoint) const {
    return PresentFunction && PresentFunction(source, destination, sourcePoint);
}

void CCDrawContext::DrawBitmap(const CCBitmap* bitmap, CCPoint destination, CCPoint source,
                               CCPoint size) {
    if (!bitmap)
        return;
    const int32_t width = size.x ? size.x : bitmap->Width;
    // The width decides for the height too: a size of {0, 5} still means the whole bitmap.
    const int32_t height = size.x ? size.y : bitmap->Height;
    const CCRect rect{destination.x, destination.y, destination.x + width, destination.y + height};
    const CCRect clipped = RectIntersect(rect, ClipRect);
    if (clipped.left == clipped.right || clipped.top == clipped.bottom)
        return;
    // What the clip cuts off at the left and top is skipped in the source as well. A bitmap placed
    // at x = 10 under a clip starting at 15 is read from 5 pixels further in.
    source.x += clipped.left - rect.left;
    source.y += clipped.top - rect.top;
    BlitBitmap(bitmap, clipped, source);
}

void CCDrawContext::DrawImageStripFrame(const CCImageStrip* strip, CCPoint destination,
                                        uint16_t index) {
    // A frame width of 0 would reach DrawBitmap as "whole bitmap", and a frame count of 0 would
    // make the last index below wrap to 65535.
    if (!strip || strip->FrameCount == 0 || strip->FrameWidth == 0)
        return;
    // An index past the end shows the last frame: with 8 frames, 12 becomes 7.
    index = std::min<uint16_t>(index, strip->FrameCount - 1);
    DrawBitmap(strip, destination, {index * strip->FrameWidth, 0},
               {strip->FrameWidth, strip->Height});
}

void CCDrawContext::BlitBitmap(const CCBitmap* bitmap, const CCRect& destination, CCPoint source) {
    // A bitmap whose pixels wait for their first draw gets them now; that changes none of what
    // the bitmap shows.
    if (!bitmap || !const_cast<CCBitmap*>(bitmap)->EnsurePixels())
        return;
    // The plain copy is for 24-bit bitmaps with no effect set. A 32-bit bitmap is blended even at
    // alpha 255, because its pixels may carry their own alpha. ClipRect is not consulted here;
    // DrawBitmap has applied it already.
    if (!bitmap->Is32Bit && Alpha == 255 && !Grey && !IsTinted(Tint))
        bitmap->BlitToDC(this, destination, source);
    else
        BlendBitmap(destination, source, bitmap);
}

void CCDrawContext::BlendBitmap(const CCRect& destination, CCPoint source, const CCBitmap* bitmap) {
    // Nothing is drawn at alpha 0, in the grey look as in colour.
    if (Bitmap && bitmap && Bitmap->Valid && bitmap->Valid && Alpha > 0)
        Bitmap->Blit32(bitmap, destination, source, Grey, Alpha, &Tint);
}

// Unlike in DrawBitmap, a width of 0 copies nothing. The clipped width handed on is therefore
// above 0 and cannot be taken for "whole bitmap".
void CCDrawContext::CopyFromContext(const CCDrawContext* other, CCPoint source, CCPoint destination,
                                    CCPoint size) {
    if (!other || Alpha == 0)
        return;
    const CCRect rect{destination.x, destination.y, destination.x + size.x, destination.y + size.y};
    const CCRect clipped = RectIntersect(rect, ClipRect);
    if (clipped.IsEmpty())
        return;
    source.x += clipped.left - rect.left;
    source.y += clipped.top - rect.top;
    // A translucent copy has to blend, so it takes the bitmap path, with tint and grey look. At
    // alpha 255, or when this context is a window, the pixels are passed on unchanged.
    if (Bitmap && other->Bitmap && Alpha < 255)
        DrawBitmap(other->Bitmap, {clipped.left, clipped.top}, source,
                   {clipped.Width(), clipped.Height()});
    else
        BitBltFrom(other, source, {clipped.left, clipped.top}, {clipped.Width(), clipped.Height()});
}

// Ignores ClipRect, alpha, tint and grey look; a caller that wants the clip applies it beforehand,
// as CopyFromContext does.
void CCDrawContext::BitBltFrom(const CCDrawContext* other, CCPoint source, CCPoint destination,
                               CCPoint size) {
    if (!other || !other->Bitmap)
        return;
    const CCRect rect{destination.x, destination.y, destination.x + size.x, destination.y + size.y};
    if (Bitmap)
        CopyPixels(*Bitmap, *other->Bitmap, rect, source);
    else
        Present(*other->Bitmap, rect, source);
}

// Gives an empty area when there is no valid bitmap. FillArea uses Bitmap unchecked and relies on
// its callers having intersected with this area.
CCRect CCDrawContext::DrawableArea(bool useClipRect) const {
    if (!Bitmap || !Bitmap->Valid)
        return {};
    CCRect area = Bitmap->Bounds();
    if (ClipRegion)
        area = RectIntersect(area, *ClipRegion);
    if (useClipRect)
        area = RectIntersect(area, ClipRect);
    return area;
}

// Opaque at alpha 255; otherwise (colour * alpha + target * (255 - alpha) + 127) / 255.
void CCDrawContext::FillArea(const CCRect& area, const CCColour& colour, uint8_t alpha) {
    if (area.IsEmpty() || alpha == 0)
        return;
    const uint32_t a = alpha, inverse = 255 - alpha;
    // Adding 127 rounds to the nearest value. Colour 200 at alpha 100 over 50 gives (20000 + 127 +
    // 50 * 155) / 255 = 109, where plain division would give 108.
    const uint32_t b = colour.B * a + 127, g = colour.G * a + 127, r = colour.R * a + 127;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* p = Bitmap->PixelAt(area.left, y);
        for (int32_t x = area.left; x < area.right; ++x, p += 4) {
            if (alpha == 255) {
                p[0] = colour.B;
                p[1] = colour.G;
                p[2] = colour.R;
            } else {
                p[0] = uint8_t((b + p[0] * inverse) / 255);
                p[1] = uint8_t((g + p[1] * inverse) / 255);
                p[2] = uint8_t((r + p[2] * inverse) / 255);
            }
        }
    }
}

// Lends ClipRect to the fill as its region. The reset afterwards also drops the line pen and any
// region set earlier, so a caller drawing lines next has to set them again.
void CCDrawContext::FillRect(const CCBrush& brush, const CCRect& rect) {
    SetClipRect(ClipRect);
    FillRectNoClip(brush, rect);
    ResetPenAndClip();
}

void CCDrawContext::FillRectNoClip(const CCBrush& brush, const CCRect& rect) {
    // The right and bottom edges belong to the fill: {0, 0, 9, 9} covers 10 by 10 pixels, and {5,
    // 5, 5, 5} covers one.
    const CCRect inclusive{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    const CCRect area = RectIntersect(inclusive, DrawableArea(false));
    // At full opacity the brush's own alpha does not count.
    const uint8_t alpha = Alpha == 255 ? 255 : static_cast<uint8_t>(brush.Colour.A * Alpha / 255);
    // With a context alpha of 128 and a brush alpha of 128 the fill is laid on at 64.
    FillArea(area, brush.Colour, alpha);
}

void CCDrawContext::FrameRect(const CCColour& colour, const CCRect& rect) {
    const CCRect area = DrawableArea(false);
    const CCColour opaque{colour.R, colour.G, colour.B, 255};
    // Ordering the edges lets a rectangle with swapped corners draw the same outline.
    const int32_t left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    const int32_t top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
    // The four strips share their corner pixels. That does not show because they are opaque;
    // translucent strips would darken or lighten the corners twice.
    FillArea(RectIntersect({left, top, right + 1, top + 1}, area), opaque, 255);
    FillArea(RectIntersect({left, bottom, right + 1, bottom + 1}, area), opaque, 255);
    FillArea(RectIntersect({left, top, left + 1, bottom + 1}, area), opaque, 255);
    FillArea(RectIntersect({right, top, right + 1, bottom + 1}, area), opaque, 255);
}

void CCDrawContext::MoveTo(CCPoint point) {
    Position = point;
}

// Moving Position to the end lets calls chain: the end pixel left out here is the first pixel of
// the next line. The last line of an open chain stays one pixel short.
void CCDrawContext::LineTo(CCPoint point) {
    PlotLine(Position, point, LinePen.value_or(Pen{}));
    Position = point;
}

// Bresenham's line without its end point. A wider pen stamps a square of its width on every
// step; a dashed pen draws 3 widths and leaves 1.
void CCDrawContext::PlotLine(CCPoint from, CCPoint to, const Pen& pen) {
    const CCRect area = DrawableArea(false);
    if (area.IsEmpty())
        return;
    const int32_t width = std::max<int32_t>(pen.Width, 1);
    // Centres the stamp on the line. Width 3 reaches one pixel to each side; width 4 reaches one
    // to the left and two to the right.
    const int32_t offset = (width - 1) / 2;
    // At width 2, steps 0 to 5 are drawn and 6 and 7 skipped. The count starts afresh with each
    // call, so dashes do not run on across joined lines.
    const int32_t dash = 3 * width, period = 4 * width;
    // dy is kept negative, so one error term can serve both axes and any slope.
    const int32_t dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    const int32_t sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    int32_t error = dx + dy;
    int32_t x = from.x, y = from.y;
    // Equal end points draw nothing.
    for (int32_t step = 0; x != to.x || y != to.y; ++step) {
        if (pen.Solid || step % period < dash) {
            const CCRect stamp{x - offset, y - offset, x - offset + width, y - offset + width};
            FillArea(RectIntersect(stamp, area), pen.Colour, 255);
        }
        // Both tests use the value from before either change, so one step can move diagonally.
        // From (0, 0) to (3, 1) the error starts at 2 and the pixels drawn are (0, 0), (1, 0) and
        // (2, 1).
        const int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Strokes a cardinal spline (a polyline at tension 0 without curves) with cairo, straight into
// the bottom-up pixels through a y-flip. Integer coordinates are pixel centres.
void CCDrawContext::StrokePath(const CCFloatPoint* points, int32_t count, float tension,
                               bool antialias, const Pen& pen) {
    const CCRect area = DrawableArea(false);
    // Cairo's RGB24 format takes 4 bytes per pixel, so a bitmap 100 wide must have rows of 400
    // bytes. With any other row length nothing is stroked, as cairo would misread the rows.
    if (!points || count < 2 || area.IsEmpty() ||
        cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, Bitmap->Width) != Bitmap->RowBytes())
        return;
    // Remade when the bitmap's buffer has moved or changed shape; otherwise the surface would
    // write through a stale pointer.
    if (!StrokeTarget ||
        !StrokeTarget->Covers(Bitmap->Pixels, Bitmap->Width, Bitmap->Height, Bitmap->RowBytes()))
        StrokeTarget = std::make_unique<Stroker>(Bitmap->Pixels, Bitmap->Width, Bitmap->Height,
                                                 Bitmap->RowBytes());
    cairo_surface_t* surface = StrokeTarget->Surface;
    cairo_t* cr = StrokeTarget->Cr;
    // The pixels changed behind cairo's back since the last stroke; every setting below is
    // undone by the restore at the end.
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    // The path is not part of the state that cairo saves and restores, so it is cleared
    // separately.
    cairo_new_path(cr);
    cairo_matrix_t flip;
    // Maps y to Height - y. In a bitmap 100 high, the centre of row 0 at 0.5 lands at 99.5, the
    // last row in memory.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, Bitmap->Height);
    cairo_set_matrix(cr, &flip);
    // Comes after the matrix is set, so that the area is flipped together with the points.
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_clip(cr);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, pen.Colour.R / 255.0, pen.Colour.G / 255.0, pen.Colour.B / 255.0,
                          pen.Colour.A / 255.0);
    const double width = std::max<double>(pen.Width, 1.0);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // A limit of 1 bevels the corners, so sharp turns in a plot do not grow spikes.
    cairo_set_miter_limit(cr, 1.0);
    if (!pen.Solid) {
        const double dashes[2] = {3 * width, width};
        cairo_set_dash(cr, dashes, 2, 0);
    }
    // Clamping makes the first and last points stand in for their missing neighbours.
    auto at = [&](int32_t i) { return points[std::clamp(i, 0, count - 1)]; };
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    // A Bezier control point lies a third of the tangent away from its end point. For x values 0,
    // 30 and 60 at tension 0.5, t is 1/6 and the first segment's controls are at 5 and 20, before
    // the half-pixel shift.
    const double t = tension / 3.0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const CCFloatPoint p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        if (tension == 0) {
            cairo_line_to(cr, p2.x + 0.5, p2.y + 0.5);
            continue;
        }
        cairo_curve_to(cr, p1.x + t * (p2.x - p0.x) + 0.5, p1.y + t * (p2.y - p0.y) + 0.5,
                       p2.x - t * (p3.x - p1.x) + 0.5, p2.y - t * (p3.y - p1.y) + 0.5, p2.x + 0.5,
                       p2.y + 0.5);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // Makes cairo finish its pending drawing, so that the direct pixel writes of other methods
    // come after it.
    cairo_surface_flush(surface);
}

void CCDrawContext::DrawCurve(const CCFloatPoint* points, int32_t count, float tension) {
    StrokePath(points, count, tension, !GetFastPlots(), CurvePen);
}

void CCDrawContext::DrawCurveI(const CCPoint* points, int32_t count, float tension) {
    if (!points || count < 2)
        return;
    // The fast form ignores the tension and joins the points with straight lines, drawn with the
    // line pen instead of the curve pen.
    if (GetFastPlots()) {
        DrawPolyline(points, count);
        return;
    }
    const std::vector<CCFloatPoint> converted = ToFloatPoints(points, count);
    StrokePath(converted.data(), count, tension, true, CurvePen);
}

void CCDrawContext::DrawPolyline(const CCPoint* points, int32_t count) {
    if (!points || count < 2)
        return;
    if (GetFastPlots()) {
        const Pen pen = LinePen.value_or(Pen{});
        // Each segment leaves out its end, which the next one draws as its start; the very last
        // point stays undrawn.
        for (int32_t i = 0; i + 1 < count; ++i)
            PlotLine(points[i], points[i + 1], pen);
        return;
    }
    const std::vector<CCFloatPoint> converted = ToFloatPoints(points, count);
    // Tension 0 gives straight segments. The curve pen is used here, so a translucent colour stays
    // translucent, unlike in the fast form.
    StrokePath(converted.data(), count, 0, true, CurvePen);
}

// Layout and alignment are left to the font, which gets this context as its target; without a font
// nothing is drawn.
void CCDrawContext::DrawString(CCFont* font, const char* text, const CCRect& rect,
                               int32_t alignment) {
    if (font)
        font->DrawString(this, text, rect, alignment);
}

void CCDrawContext::DrawStringCompact(CCFont* font, const char* text, const CCRect& rect,
                                      int32_t alignment) {
    if (font)
        font->DrawStringCompact(this, text, rect, alignment);
}

// The drawing context's library operations: selecting a ready-made pen, stretching a copy, and
// scaling or fading one context's pixels onto another.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"

namespace {

// Keys' cubic convolution kernel with a = -0.5; nothing from a distance of 2 on.
double Cubic(double t) {
    t = std::abs(t);
    if (t < 1)
        return (1.5 * t - 2.5) * t * t + 1;
    if (t < 2)
        return ((-0.5 * t + 2.5) * t - 4) * t + 2;
    return 0;
}

struct Tap {
    int32_t Index;
    double Weight;
};

// Along one axis: the span [start, start + size) of the source is laid over size target
// pixels. For the count target pixels from first on, the source pixels they read (clamped to
// [low, high)) with weights that add up to 1. Shrinking widens the kernel, so that every source
// pixel counts rather than a few picked ones.
std::vector<std::vector<Tap>> Taps(int32_t start, int32_t size, int32_t low, int32_t high,
                                   int32_t targetSize, int32_t first, int32_t count) {
    const double scale = static_cast<double>(size) / targetSize;
    const double stretch = std::max(scale, 1.0);
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const double centre = start + (first + i + 0.5) * scale - 0.5;
        const auto from = static_cast<int32_t>(std::floor(centre - 2 * stretch)) + 1;
        const auto to = static_cast<int32_t>(std::ceil(centre + 2 * stretch)) - 1;
        auto& list = taps[static_cast<size_t>(i)];
        double sum = 0;
        for (int32_t j = from; j <= to; ++j) {
            const double weight = Cubic((j - centre) / stretch);
            if (weight == 0)
                continue;
            list.push_back({std::clamp(j, low, high - 1), weight});
            sum += weight;
        }
        for (Tap& tap : list)
            tap.Weight /= sum;
    }
    return taps;
}

// The source pixel that target pixel i of a span of targetSize takes from a span of size.
int32_t Nearest(int32_t i, int32_t size, int32_t targetSize) {
    return static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * size / (2 * int64_t{targetSize}));
}

} // namespace

void CCDrawContext::SelectPen(const CCPen& pen) {
    SetPen(pen.GetColour(), pen.GetWidth(), pen.GetStyle());
}

void CCDrawContext::StretchFrom(const CCDrawContext* other, const CCRect& source,
                                const CCRect& destination) {
    if (!other || !other->Bitmap || !other->Bitmap->Valid || source.IsEmpty() ||
        destination.IsEmpty())
        return;
    if (!Bitmap) {
        // A window takes pixels only as they are.
        if (source.Width() == destination.Width() && source.Height() == destination.Height())
            BitBltFrom(other, {source.left, source.top}, {destination.left, destination.top},
                       {destination.Width(), destination.Height()});
        return;
    }
    const CCRect area = RectIntersect(destination, DrawableArea(false));
    if (area.IsEmpty())
        return;
    const CCBitmap& from = *other->Bitmap;
    const int32_t step = from.BytesPerPixel();
    // A copy within one bitmap reads what was there before.
    std::vector<uint8_t> before;
    if (&from == Bitmap)
        before.assign(from.Pixels, from.Pixels + static_cast<size_t>(from.RowBytes()) * from.Height);
    const auto read = [&](int32_t x, int32_t y) {
        const size_t offset = static_cast<size_t>(from.Height - 1 - y) * from.RowBytes() +
                              static_cast<size_t>(x) * step;
        return before.empty() ? from.Pixels + offset : before.data() + offset;
    };
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int32_t sy =
            source.top + Nearest(y - destination.top, source.Height(), destination.Height());
        if (sy < 0 || sy >= from.Height)
            continue;
        uint8_t* p = Bitmap->PixelAt(area.left, y);
        for (int32_t x = area.left; x < area.right; ++x, p += 4) {
            const int32_t sx =
                source.left + Nearest(x - destination.left, source.Width(), destination.Width());
            if (sx < 0 || sx >= from.Width)
                continue;
            std::memcpy(p, read(sx, sy), 3);
        }
    }
}

void CCDrawContext::DrawImageScaled(CCDrawContext* destination, const CCRect& destinationRect,
                                    const CCDrawContext* source, const CCRect& sourceRect) {
    DrawImageFaded(destination, destinationRect, source, sourceRect, 1.0f);
}

void CCDrawContext::DrawImageFaded(CCDrawContext* destination, const CCRect& destinationRect,
                                   const CCDrawContext* source, const CCRect& sourceRect,
                                   float opacity) {
    if (!destination || !source || !source->Bitmap || !source->Bitmap->Valid ||
        destinationRect.IsEmpty() || sourceRect.IsEmpty() || !(opacity > 0))
        return;
    const CCBitmap& from = *source->Bitmap;
    const CCRect readable = RectIntersect(sourceRect, from.Bounds());
    const CCRect area = RectIntersect(destinationRect, destination->DrawableArea(false));
    if (readable.IsEmpty() || area.IsEmpty())
        return;
    const double keep = 1.0 - std::min(opacity, 1.0f), put = 1.0 - keep;
    const auto columns = Taps(sourceRect.left, sourceRect.Width(), readable.left, readable.right,
                              destinationRect.Width(), area.left - destinationRect.left,
                              area.Width());
    const auto rows = Taps(sourceRect.top, sourceRect.Height(), readable.top, readable.bottom,
                           destinationRect.Height(), area.top - destinationRect.top,
                           area.Height());

    // First across: every source row that some target row reads, resampled to the target's
    // columns (blue, green, red). Every read happens here, before anything is written.
    int32_t firstRow = readable.bottom, lastRow = readable.top;
    for (const auto& list : rows)
        for (const Tap& tap : list) {
            firstRow = std::min(firstRow, tap.Index);
            lastRow = std::max(lastRow, tap.Index);
        }
    const size_t width = static_cast<size_t>(area.Width());
    std::vector<double> across(static_cast<size_t>(lastRow - firstRow + 1) * width * 3);
    const int32_t step = from.BytesPerPixel();
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        double* out = &across[static_cast<size_t>(y - firstRow) * width * 3];
        for (size_t x = 0; x < width; ++x, out += 3)
            for (const Tap& tap : columns[x]) {
                const uint8_t* p = from.PixelAt(0, y) + static_cast<size_t>(tap.Index) * step;
                out[0] += p[0] * tap.Weight;
                out[1] += p[1] * tap.Weight;
                out[2] += p[2] * tap.Weight;
            }
    }

    // Then down, laid over the target at the opacity; the target's alpha bytes are left alone.
    for (int32_t y = 0; y < area.Height(); ++y) {
        uint8_t* p = destination->Bitmap->PixelAt(area.left, area.top + y);
        for (size_t x = 0; x < width; ++x, p += 4)
            for (int c = 0; c < 3; ++c) {
                double value = 0;
                for (const Tap& tap : rows[static_cast<size_t>(y)])
                    value += across[(static_cast<size_t>(tap.Index - firstRow) * width + x) * 3 +
                                    static_cast<size_t>(c)] *
                             tap.Weight;
                value = std::clamp(value, 0.0, 255.0) * put + p[c] * keep;
                p[c] = static_cast<uint8_t>(std::lround(value));
            }
    }
}

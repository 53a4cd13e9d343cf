// cairo is included here only as the peer that the blitter is measured against.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFont.h"
#include "framework/CCFontCache.h"
#include "framework/CCImageStrip.h"

namespace {

constexpr int16_t FrameWidth = 640, FrameHeight = 650;

// A packed 32-bit DIB with a spread of alpha values: a third opaque, a tenth clear, the rest
// translucent, as skins are.
std::vector<uint8_t> MakeSkin(int32_t width, int32_t height) {
    const size_t bytes = size_t(width) * height * 4;
    std::vector<uint8_t> dib(40 + bytes);
    CCBitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<uint32_t>(bytes);
    header.Write(dib.data());
    uint32_t seed = 12345;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        seed = seed * 1103515245 + 12345;
        uint8_t* p = dib.data() + 40 + 4 * i;
        p[0] = uint8_t(seed >> 8);
        p[1] = uint8_t(seed >> 16);
        p[2] = uint8_t(seed >> 24);
        const uint32_t kind = (seed >> 4) % 10;
        p[3] = kind < 3 ? 255 : kind == 3 ? 0 : uint8_t(seed >> 12);
    }
    return dib;
}

struct Frame {
    Frame() : Skin(MakeSkin(FrameWidth, FrameHeight)), Source(Skin, false) {
        Target.CreateDIB(FrameWidth, FrameHeight);
        std::memset(Target.Pixels, 0x40, size_t(FrameWidth) * FrameHeight * 4);
    }
    std::vector<uint8_t> Skin;
    CCBitmap Source;
    CCBitmap Target;
};

void FullFrameBlit(benchmark::State& state) {
    Frame frame;
    const CCColour tint{};
    for (auto _ : state) {
        frame.Target.Blit32(&frame.Source, {0, 0, FrameWidth, FrameHeight}, {0, 0}, false,
                            static_cast<uint8_t>(state.range(0)), &tint);
        benchmark::DoNotOptimize(frame.Target.Pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FrameWidth * FrameHeight * 4);
}
BENCHMARK(FullFrameBlit)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

void FullFrameMemcpy(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        std::memcpy(frame.Target.Pixels, frame.Source.Pixels, size_t(FrameWidth) * FrameHeight * 4);
        benchmark::DoNotOptimize(frame.Target.Pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FrameWidth * FrameHeight * 4);
}
BENCHMARK(FullFrameMemcpy)->Unit(benchmark::kMicrosecond);

// The same premultiplied pixels composited OVER by cairo (pixman), with alpha 255 or 128.
void FullFrameCairoOver(benchmark::State& state) {
    Frame frame;
    const int stride = FrameWidth * 4;
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        frame.Source.Pixels, CAIRO_FORMAT_ARGB32, FrameWidth, FrameHeight, stride);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        frame.Target.Pixels, CAIRO_FORMAT_RGB24, FrameWidth, FrameHeight, stride);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, source, 0, 0);
    const double alpha = state.range(0) / 255.0;
    for (auto _ : state) {
        if (state.range(0) == 255)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, alpha);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(frame.Target.Pixels);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    state.SetBytesProcessed(int64_t(state.iterations()) * FrameWidth * FrameHeight * 4);
}
BENCHMARK(FullFrameCairoOver)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

// One frame of a 64-frame knob strip of 48 x 48 frames drawn into the back buffer.
void KnobStripFrame(benchmark::State& state) {
    const auto skin = MakeSkin(64 * 48, 48);
    CCImageStrip strip(skin, 48, false);
    CCBitmap back;
    back.CreateDIB(FrameWidth, FrameHeight);
    CCDrawContext context(&back);
    uint16_t index = 0;
    for (auto _ : state) {
        context.DrawImageStripFrame(&strip, {300, 300}, index);
        index = static_cast<uint16_t>((index + 1) % 64);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(KnobStripFrame)->Unit(benchmark::kMicrosecond);

// The 11-pixel sans face, with its glyphs kept as they were first rendered (argument 1) or
// rendered anew every time (0).
CCFont* CaptionFont(const benchmark::State& state) {
    CCFontDesc desc;
    desc.Size = 11;
    CCFont* font = GetCachedBuiltinFont(desc);
    font->UseGlyphCache = state.range(0) != 0;
    return font;
}

// A 20-character string centred in a caption box.
void DrawString20(benchmark::State& state) {
    CCFontLibrary library;
    CCFont* font = CaptionFont(state);
    CCBitmap back;
    back.CreateDIB(FrameWidth, FrameHeight);
    CCDrawContext context(&back);
    for (auto _ : state) {
        context.DrawString(font, "Attack time 25.00 ms", {100, 100, 300, 120}, TextAlignCentre);
        benchmark::ClobberMemory();
    }
    font->UseGlyphCache = true;
}
BENCHMARK(DrawString20)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Measuring the same string, as the page's layout does for every label.
void MeasureWidth20(benchmark::State& state) {
    CCFontLibrary library;
    CCFont* font = CaptionFont(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(font->MeasureWidth("Attack time 25.00 ms"));
    font->UseGlyphCache = true;
}
BENCHMARK(MeasureWidth20)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The pixel-load hook over the background's pixels (640 x 650, 32 bits).
void DecipherBackground(benchmark::State& state) {
    auto skin = MakeSkin(FrameWidth, FrameHeight);
    CCBitmapInfoHeader header;
    header.Read(skin);
    for (auto _ : state) {
        DecipherBitmapBits(skin.data() + 40, &header);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * header.biSizeImage);
}
BENCHMARK(DecipherBackground)->Unit(benchmark::kMicrosecond);

// Loading the same packed DIB as a skin bitmap: copy, decipher and premultiply.
void LoadBackground(benchmark::State& state) {
    const auto skin = MakeSkin(FrameWidth, FrameHeight);
    SetBitmapHook(0, &DecipherBitmapBits);
    for (auto _ : state) {
        CCBitmap bitmap(skin, false);
        benchmark::DoNotOptimize(bitmap.Pixels);
    }
    SetBitmapHook(0, CCPixelLoadHook{nullptr});
    state.SetBytesProcessed(int64_t(state.iterations()) * (skin.size() - 40));
}
BENCHMARK(LoadBackground)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

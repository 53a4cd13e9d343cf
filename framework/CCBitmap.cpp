/*
 * Holds bitmaps loaded from packed DIBs or created blank, and blends them into 32-bit targets. A
 * load can stop at the header and the byte span; EnsurePixels then copies the pixels, runs the
 * load hook and premultiplies 32-bit colour, in that order. Drawing between bitmaps goes through
 * ClipBlit, which fits the rectangle to both, and then ForEachRow, which hands rows to a routine
 * chosen by source format, alpha, tint and grey look. Where a row routine has vector stages, each
 * takes up where the one before stopped and gives the same bytes as the single-pixel loop. The
 * target's alpha bytes stay as they were.
 */
#include "framework/CCBitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CC_WIDE_BLITS 1
#endif

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "platform/Memory.h"

namespace {

// Assembling the value byte by byte reads little-endian data at any alignment. The cast on the top
// byte keeps its shift out of the sign bit of an int.
uint32_t ReadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline uint8_t Clamp8(uint32_t value) {
    return value > 255 ? 255 : static_cast<uint8_t>(value);
}

// Runs body(target, source, width) over every row of a clipped blit.
template <typename Body>
void ForEachRow(CCBitmap& target, const CCBitmap& source, const CCRect& destination,
                CCPoint sourcePoint, Body body) {
    // The rectangle must already be clipped, since no bounds are checked here. Several row bodies
    // take their pointers as __restrict, so source and target must not share pixels.
    const int32_t width = destination.Width();
    for (int32_t row = destination.Height() - 1; row >= 0; --row)
        body(target.PixelAt(destination.left, destination.top + row),
             source.PixelAt(sourcePoint.x, sourcePoint.y + row), width);
}

// A black tint is no tint, and the grey look ignores any.
bool IsTinted(bool grey, const CCColour* tint) {
    return !grey && tint && (tint->R | tint->G | tint->B) != 0;
}

// The divisor is the sum that counts as full brightness: 765 for opaque pixels, 3 * a for
// premultiplied ones, never 0. A sum of 382 over 765 gives level 127 and grey 175; a full sum
// gives 256, which the cap brings to 255 and so to grey 239.
inline uint8_t GreyValue(uint32_t sum, uint32_t divisor) {
    uint32_t level = std::min<uint32_t>(255, sum * 256 / divisor);
    return static_cast<uint8_t>(112 + level / 2);
}

// Straight over premultiplied pixels, per channel min(255, (t * (255 - a)) / 256 + s): a = 255
// copies, a = 0 leaves the target. The target's alpha byte is kept.
#if defined(CC_WIDE_BLITS)
// The same arithmetic as the four-pixel steps below, eight pixels a step where the processor has
// AVX2. Every operation stays inside its 128-bit half, so each half is one four-pixel step.
// Both return how many pixels they took, a multiple of 8.
const bool HasWideBlits = __builtin_cpu_supports("avx2");

// Moves both rows past the pixels a wide step took, and returns their count.
inline int32_t TakeWide(uint8_t* __restrict& t, const uint8_t* __restrict& p, int32_t sourceBytes,
                        int32_t taken) {
    // The wide routines receive copies of the pointers, so the caller's own have to be moved here.
    // The source step is 3 or 4 bytes a pixel, the target step always 4.
    t += 4 * taken;
    p += sourceBytes * taken;
    return taken;
}

// Shuffling with 0xFF copies each pixel's alpha into its four lanes. With t in the high byte, the
// lane holds t * 256, and the high half of the product is t * (255 - a) / 256. For t = 200, s =
// 50, a = 127 that is 100 + 50 = 150. Call it only where HasWideBlits is true, as with the other
// avx2 functions.
__attribute__((target("avx2"))) inline __m256i OverWide(__m256i s16, __m256i t16High) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    return _mm256_add_epi16(
        _mm256_mulhi_epu16(t16High, _mm256_sub_epi16(_mm256_set1_epi16(255), a)), s16);
}

__attribute__((target("avx2"))) int32_t OverRowWide(uint8_t* __restrict t,
                                                    const uint8_t* __restrict p, int32_t width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, t += 32, p += 32) {
        const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
        const __m256i low =
            OverWide(_mm256_unpacklo_epi8(source, zero), _mm256_unpacklo_epi8(zero, target));
        const __m256i high =
            OverWide(_mm256_unpackhi_epi8(source, zero), _mm256_unpackhi_epi8(zero, target));
        // Sums reach at most 254 + 255 = 509, so they fit the signed lanes, and the saturating
        // pack caps them at 255 as Clamp8 does. Unpack and pack both work within 128-bit halves,
        // so the pixels come back in order.
        const __m256i blended = _mm256_packus_epi16(low, high);
        // All bits are set for clear pixels, and the alpha byte for the rest. Without the first
        // part a clear pixel would darken the target, as 200 * 255 / 256 gives 199.
        const __m256i keep = _mm256_or_si256(
            _mm256_cmpeq_epi32(_mm256_and_si256(source, alphaBytes), zero), alphaBytes);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(t),
            _mm256_or_si256(_mm256_and_si256(keep, target), _mm256_andnot_si256(keep, blended)));
    }
    return x;
}

// Pixel a's factors in the low half, pixel b's in the high one.
__attribute__((target("avx2"))) inline __m256i BlendPairWide(__m256i pairs, uint32_t a,
                                                             uint32_t b) {
    // Each 32-bit lane holds the target in its low 16 bits and the source in its high ones,
    // matching inverse and multiplier in the factor. The multiply-add is signed, so factors must
    // stay below 32768; Blit32 passes at most 256.
    const __m256i factor = _mm256_set_m128i(_mm_set1_epi32(int32_t(b)), _mm_set1_epi32(int32_t(a)));
    return _mm256_srli_epi32(_mm256_madd_epi16(pairs, factor), 8);
}

// Blends in steps of eight pixels and returns how many it took. The factors table needs 256
// entries, indexed by source alpha; ORing an alpha with ignored = 255 turns any index into 255.
__attribute__((target("avx2"))) int32_t BlendRowWide(uint8_t* __restrict t,
                                                     const uint8_t* __restrict p, int32_t width,
                                                     const uint32_t* factors, uint32_t ignored) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, t += 32, p += 32) {
        const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
        const __m256i sLow = _mm256_unpacklo_epi8(source, zero),
                      sHigh = _mm256_unpackhi_epi8(source, zero);
        const __m256i tLow = _mm256_unpacklo_epi8(target, zero),
                      tHigh = _mm256_unpackhi_epi8(target, zero);
        // Unpacking works per 128-bit half, so one register holds pixels 0 and 4 and the next 1
        // and 5. Their alphas are therefore at bytes 3 and 19, then 7 and 23.
        const __m256i first =
            _mm256_packs_epi32(BlendPairWide(_mm256_unpacklo_epi16(tLow, sLow),
                                             factors[p[3] | ignored], factors[p[19] | ignored]),
                               BlendPairWide(_mm256_unpackhi_epi16(tLow, sLow),
                                             factors[p[7] | ignored], factors[p[23] | ignored]));
        // The upper halves carry pixels 2 and 6, then 3 and 7. The alpha offsets must follow this
        // pairing, or pixels would be blended with a neighbour's factors.
        const __m256i second =
            _mm256_packs_epi32(BlendPairWide(_mm256_unpacklo_epi16(tHigh, sHigh),
                                             factors[p[11] | ignored], factors[p[27] | ignored]),
                               BlendPairWide(_mm256_unpackhi_epi16(tHigh, sHigh),
                                             factors[p[15] | ignored], factors[p[31] | ignored]));
        const __m256i blended = _mm256_packus_epi16(first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t),
                            _mm256_or_si256(_mm256_andnot_si256(alphaBytes, blended),
                                            _mm256_and_si256(alphaBytes, target)));
    }
    return x;
}
#endif

// A 24-bit row copied over a 32-bit one, the target's alpha bytes kept.
#if defined(CC_WIDE_BLITS)
// Four pixels a step: the sixteen source bytes read cover six pixels, so the last five pixels of
// the row are left to the caller. Returns how many pixels it took.
__attribute__((target("avx2"))) int32_t CopyRow24Wide(uint8_t* __restrict t,
                                                      const uint8_t* __restrict p, int32_t width) {
    // Widens four 3-byte pixels to 4 bytes each; an index of -1 writes zero, which leaves room to
    // OR in the target's alpha.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
    int32_t x = 0;
    // The test asks for six pixels although the step is four, because 16 bytes reach into the
    // sixth. At width 10, steps run at x = 0 and x = 4, and the last two pixels are left over.
    for (; x + 6 <= width; x += 4) {
        const __m128i colour =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * x)), spread);
        auto* target = reinterpret_cast<__m128i*>(t + 4 * x);
        _mm_storeu_si128(target,
                         _mm_or_si128(_mm_and_si128(_mm_loadu_si128(target), alphaBytes), colour));
    }
    return x;
}
#endif

void CopyRow24(uint8_t* __restrict t, const uint8_t* __restrict p, int32_t width) {
    int32_t x = 0;
#if defined(CC_WIDE_BLITS)
    // After this, t and p point at pixel x, so the loops below go on from there. Without AVX2 the
    // count is 0 and nothing moves.
    x = TakeWide(t, p, 3, HasWideBlits ? CopyRow24Wide(t, p, width) : 0);
#endif
    // A word at a time: every pixel but the row's last has a byte after it to read.
    for (; x + 1 < width; ++x, t += 4, p += 3) {
        // The fourth source byte belongs to the next pixel and is masked away. The masks expect
        // little-endian words, with alpha in the top byte.
        uint32_t source, pixel;
        std::memcpy(&source, p, 4);
        std::memcpy(&pixel, t, 4);
        pixel = (pixel & 0xFF000000u) | (source & 0x00FFFFFFu);
        std::memcpy(t, &pixel, 4);
    }
    // The last pixel goes byte by byte, because a four-byte read could run past the end of the
    // source.
    if (x < width) {
        t[0] = p[0];
        t[1] = p[1];
        t[2] = p[2];
    }
}

// Needs premultiplied source pixels: the source is added unscaled and only the target is weighted.
void OverRow(uint8_t* __restrict t, const uint8_t* __restrict p, int32_t width) {
    int32_t x = 0;
#if defined(CC_WIDE_BLITS)
    x = TakeWide(t, p, 4, HasWideBlits ? OverRowWide(t, p, width) : 0);
#endif
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; the target is unpacked into the high bytes so that
    // one high multiply gives (t * (255 - a)) / 256. Clear pixels and the alpha bytes are then
    // taken back from the target whole.
    const __m128i zero = _mm_setzero_si128();
    const __m128i all255 = _mm_set1_epi16(255);
    const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
    auto blend = [&](__m128i s16, __m128i t16High) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        return _mm_add_epi16(_mm_mulhi_epu16(t16High, _mm_sub_epi16(all255, a)), s16);
    };
    for (; x + 4 <= width; x += 4, t += 16, p += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        const __m128i low = blend(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(zero, target));
        const __m128i high =
            blend(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(zero, target));
        const __m128i blended = _mm_packus_epi16(low, high);
        // Selects what stays of the target: whole clear pixels, and the alpha byte of the others.
        const __m128i keep =
            _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(source, alphaBytes), zero), alphaBytes);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(t),
            _mm_or_si128(_mm_and_si128(keep, target), _mm_andnot_si128(keep, blended)));
    }
#endif
    // Takes the pixels left by the steps above, or the whole row where there are none. Alpha 0 and
    // 255 are handled apart: the first leaves the target exactly, the second needs no multiply.
    for (; x < width; ++x, t += 4, p += 4) {
        const uint32_t a = p[3];
        if (a == 255) {
            t[0] = p[0];
            t[1] = p[1];
            t[2] = p[2];
        } else if (a != 0) {
            const uint32_t inverse = 255 - a;
            t[0] = Clamp8((t[0] * inverse >> 8) + p[0]);
            t[1] = Clamp8((t[1] * inverse >> 8) + p[1]);
            t[2] = Clamp8((t[2] * inverse >> 8) + p[2]);
        }
    }
}

// The general untinted blend over a row: factors[alpha] holds the inverse in its low and the
// multiplier in its high 16 bits. The target's alpha bytes are kept.
void BlendRow(uint8_t* __restrict t, const uint8_t* __restrict p, int32_t width,
              const uint32_t* factors, bool sourceAlpha) {
    // Without alpha every pixel takes the factors of alpha 255.
    const uint32_t ignored = sourceAlpha ? 0 : 255;
    int32_t x = 0;
#if defined(CC_WIDE_BLITS)
    x = TakeWide(t, p, 4, HasWideBlits ? BlendRowWide(t, p, width, factors, ignored) : 0);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
    // One pixel's channels as (t, s) pairs against (inverse, multiplier): one multiply-add.
    auto pixel = [&](__m128i pairs, uint8_t alpha) {
        // Spreads one 32-bit entry over four lanes, so that blue, green, red and alpha use the
        // same weights. The alpha result is thrown away when the target's alpha is put back.
        const __m128i factor = _mm_set1_epi32(int32_t(factors[alpha | ignored]));
        return _mm_srli_epi32(_mm_madd_epi16(pairs, factor), 8);
    };
    for (; x + 4 <= width; x += 4, t += 16, p += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        const __m128i sLow = _mm_unpacklo_epi8(source, zero),
                      sHigh = _mm_unpackhi_epi8(source, zero);
        const __m128i tLow = _mm_unpacklo_epi8(target, zero),
                      tHigh = _mm_unpackhi_epi8(target, zero);
        // Each call handles one pixel, with its own alpha from byte 3, 7, 11 or 15. The results
        // are at most 510, so the signed pack to 16 bits loses nothing and the later unsigned pack
        // does the clamping.
        const __m128i first = _mm_packs_epi32(pixel(_mm_unpacklo_epi16(tLow, sLow), p[3]),
                                              pixel(_mm_unpackhi_epi16(tLow, sLow), p[7]));
        const __m128i second = _mm_packs_epi32(pixel(_mm_unpacklo_epi16(tHigh, sHigh), p[11]),
                                               pixel(_mm_unpackhi_epi16(tHigh, sHigh), p[15]));
        const __m128i blended = _mm_packus_epi16(first, second);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(t),
            _mm_or_si128(_mm_andnot_si128(alphaBytes, blended), _mm_and_si128(alphaBytes, target)));
    }
#endif
    // With inverse 128 and multiplier 127, a target of 200 and a source of 100 give (25600 +
    // 12700) / 256 = 149. The clamp matters because rounding, or a source brighter than its alpha
    // allows, can push the sum over 255.
    for (; x < width; ++x, t += 4, p += 4) {
        const uint32_t factor = factors[p[3] | ignored];
        const uint32_t inverse = factor & 0xFFFF, multiplier = factor >> 16;
        t[0] = Clamp8((t[0] * inverse + p[0] * multiplier) >> 8);
        t[1] = Clamp8((t[1] * inverse + p[1] * multiplier) >> 8);
        t[2] = Clamp8((t[2] * inverse + p[2] * multiplier) >> 8);
    }
}

// Copies the colour bytes of 32-bit pixels and keeps the target's alpha bytes.
void CopyColourRow(uint8_t* __restrict t, const uint8_t* __restrict p, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        uint32_t source, target;
        std::memcpy(&source, p + 4 * x, 4);
        std::memcpy(&target, t + 4 * x, 4);
        target = (target & 0xFF000000u) | (source & 0x00FFFFFFu);
        std::memcpy(t + 4 * x, &target, 4);
    }
}

// Every colour byte of a pixel whose alpha a is below 255 becomes c * a / 256, truncated; opaque
// pixels and every alpha byte stay as loaded.
void Premultiply(uint8_t* p, size_t pixels) {
    // Runs in place and once per load; a second pass would darken translucent pixels again. A
    // colour of 200 at alpha 128 becomes 100. Opaque pixels are passed over because 200 * 255 /
    // 256 would turn 200 into 199.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
    // c * a fits 16 bits, so one low multiply by the pixel's alpha and a shift give the byte.
    auto scale = [](__m128i c16) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c16, 0xFF), 0xFF);
        return _mm_srli_epi16(_mm_mullo_epi16(c16, a), 8);
    };
    for (; i + 4 <= pixels; i += 4, p += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(source, alphaBytes), alphaBytes);
        // Four opaque pixels need no write. The continue still runs the loop's own increments, so
        // i and p stay in step.
        if (_mm_movemask_epi8(opaque) == 0xFFFF)
            continue;
        const __m128i scaled = _mm_packus_epi16(scale(_mm_unpacklo_epi8(source, zero)),
                                                scale(_mm_unpackhi_epi8(source, zero)));
        // The scaling also multiplies alpha by itself, so the alpha bytes have to come from the
        // source again, along with whole opaque pixels.
        const __m128i keep = _mm_or_si128(opaque, alphaBytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_and_si128(keep, source), _mm_andnot_si128(keep, scaled)));
    }
#endif
    for (; i < pixels; ++i, p += 4) {
        const uint32_t a = p[3];
        if (a < 255) {
            p[0] = uint8_t(p[0] * a >> 8);
            p[1] = uint8_t(p[1] * a >> 8);
            p[2] = uint8_t(p[2] * a >> 8);
        }
    }
}

} // namespace

// Fields are read one by one as little-endian, so the span needs no alignment. Input that is too
// short leaves the header untouched; a biSize that is too small fails only after the fields are
// filled.
bool CCBitmapInfoHeader::Read(std::span<const uint8_t> bytes) {
    if (bytes.size() < HeaderSize)
        return false;
    const uint8_t* p = bytes.data();
    biSize = ReadU32(p);
    biWidth = static_cast<int32_t>(ReadU32(p + 4));
    biHeight = static_cast<int32_t>(ReadU32(p + 8));
    biPlanes = ReadU16(p + 12);
    biBitCount = ReadU16(p + 14);
    biCompression = ReadU32(p + 16);
    biSizeImage = ReadU32(p + 20);
    biXPelsPerMeter = static_cast<int32_t>(ReadU32(p + 24));
    biYPelsPerMeter = static_cast<int32_t>(ReadU32(p + 28));
    biClrUsed = ReadU32(p + 32);
    biClrImportant = ReadU32(p + 36);
    // Headers larger than the basic one are accepted; their extra bytes are skipped later, because
    // biSize goes into the pixel offset.
    return biSize >= HeaderSize;
}

// The mirror of Read, with the same offsets. The caller provides at least 40 bytes at out.
void CCBitmapInfoHeader::Write(uint8_t* out) const {
    WriteU32(out, biSize);
    WriteU32(out + 4, static_cast<uint32_t>(biWidth));
    WriteU32(out + 8, static_cast<uint32_t>(biHeight));
    WriteU16(out + 12, biPlanes);
    WriteU16(out + 14, biBitCount);
    WriteU32(out + 16, biCompression);
    WriteU32(out + 20, biSizeImage);
    WriteU32(out + 24, static_cast<uint32_t>(biXPelsPerMeter));
    WriteU32(out + 28, static_cast<uint32_t>(biYPelsPerMeter));
    WriteU32(out + 32, biClrUsed);
    WriteU32(out + 36, biClrImportant);
}

// Shrinks the rectangle to what both bitmaps cover and moves the source point along with it,
// without scaling. The arithmetic is 64-bit so that extreme coordinates cannot overflow. When
// nothing is left it returns false and both arguments stay unchanged.
bool CCBitmap::ClipBlit(const CCBitmap& sourceBitmap, CCRect& destination, CCPoint& source) const {
    const int32_t targetWidth = Width, targetHeight = Height;
    const int32_t sourceWidth = sourceBitmap.Width, sourceHeight = sourceBitmap.Height;
    int64_t left = destination.left, top = destination.top;
    int64_t right = destination.right, bottom = destination.bottom;
    int64_t sx = source.x, sy = source.y;
    // Columns cut off at the target's left edge are skipped in the source too: left = -10 with sx
    // = 0 becomes left = 0 with sx = 10.
    if (left < 0) {
        sx -= left;
        left = 0;
    }
    if (top < 0) {
        sy -= top;
        top = 0;
    }
    // A source point before the bitmap moves the target edge instead: sx = -4 with left = 5
    // becomes sx = 0 with left = 9. This comes after the target's own edge, whose step may already
    // have raised sx.
    if (sx < 0) {
        left -= sx;
        sx = 0;
    }
    if (sy < 0) {
        top -= sy;
        sy = 0;
    }
    // The right edge is the nearest of three: the one asked for, the target's width, and the
    // columns remaining in the source. A source point beyond its bitmap makes that last one no
    // greater than left, so the blit is empty.
    right = std::min({right, int64_t(targetWidth), left + (int64_t(sourceWidth) - sx)});
    bottom = std::min({bottom, int64_t(targetHeight), top + (int64_t(sourceHeight) - sy)});
    if (right <= left || bottom <= top)
        return false;
    destination = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    source = {int32_t(sx), int32_t(sy)};
    return true;
}

CCBitmap::CCBitmap() = default;

CCBitmap::CCBitmap(std::span<const uint8_t> packedDIB, bool flag) {
    // A successful load overwrites this with the format found in the header. After a failed one
    // the flag remains, because Reset does not touch Is32Bit.
    Is32Bit = flag;
    LoadFromPackedDIB(packedDIB, true);
}

CCBitmap::~CCBitmap() {
    Reset();
}

namespace {

// The header of a packed DIB that the blitters can draw, with where its pixels lie: bottom-up,
// uncompressed, 24 or 32 bits, the pixels inside the resource.
bool ReadDrawableHeader(std::span<const uint8_t> packedDIB, CCBitmapInfoHeader& header,
                        uint64_t& offset, uint64_t& byteCount) {
    if (packedDIB.data() == nullptr || packedDIB.empty() || !header.Read(packedDIB))
        return false;
    // A negative height, which marks a top-down DIB, is turned away with the other unsupported
    // kinds. The limit of 32767 also keeps the byte count in 32 bits: 32767 * 32767 * 4 is just
    // under 2^32.
    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > 32767 ||
        header.biHeight > 32767 || (header.biBitCount != 24 && header.biBitCount != 32) ||
        header.biCompression != CCBitmapInfoHeader::CompressionNone)
        return false;
    // DIB rows are padded to a multiple of four bytes: five 24-bit pixels take 15 bytes, rounded
    // up to 16.
    const uint64_t rowBytes = (uint64_t(header.biBitCount / 8) * header.biWidth + 3) & ~uint64_t(3);
    byteCount = rowBytes * uint64_t(header.biHeight);
    // The pixels follow the header and a colour table of four bytes per entry.
    offset = uint64_t(header.biSize) + uint64_t(header.biClrUsed) * 4;
    // The offset is tested first, so the subtraction cannot wrap below zero.
    return offset <= packedDIB.size() && byteCount <= packedDIB.size() - offset;
}

} // namespace

// Fills in everything except the pixels. Only the span is stored, so the bytes behind it have to
// outlive the deferral. Valid becomes true while Pixels is still null, so EnsurePixels has to run
// before pixels are read. Any earlier content is gone even if the new data is refused.
bool CCBitmap::DeferFromPackedDIB(std::span<const uint8_t> packedDIB, bool releaseSource) {
    Reset();
    CCBitmapInfoHeader header;
    uint64_t offset = 0, byteCount = 0;
    if (!ReadDrawableHeader(packedDIB, header, offset, byteCount))
        return false;
    BitmapInfo = header;
    // Replaced by the computed size, so the later copy does not depend on what the resource
    // states.
    BitmapInfo.biSizeImage = static_cast<uint32_t>(byteCount);
    Width = header.biWidth;
    Height = header.biHeight;
    Is32Bit = header.biBitCount == 32;
    // Tells Blit32 that the colours are premultiplied, which LoadFromPackedDIB does for 32-bit
    // pixels.
    MultiplierFlag = true;
    Valid = true;
    Deferred = packedDIB;
    ReleaseDeferred = releaseSource;
    // Reading the header brings in the pages around it too; until the first draw, none of the
    // pixels need be resident.
    if (releaseSource)
        platform::ReleaseReadOnlyPages(packedDIB.data(), packedDIB.size());
    return true;
}

bool CCBitmap::EnsurePixels() {
    // With nothing deferred, the answer is whether pixels are already there, so repeated calls
    // cost nothing.
    if (!Deferred.data())
        return Valid && Pixels;
    // Both values are copied out first, because the load resets the bitmap and clears these
    // members.
    const std::span<const uint8_t> bytes = Deferred;
    const bool release = ReleaseDeferred;
    LoadFromPackedDIB(bytes, true);
    if (Valid && release)
        platform::ReleaseReadOnlyPages(bytes.data(), bytes.size());
    return Valid;
}

// Also used by EnsurePixels, so immediate and deferred loads give the same pixels.
bool CCBitmap::LoadFromPackedDIB(std::span<const uint8_t> packedDIB, bool applyHook) {
    // The header as a deferred load takes it, then the pixels at once.
    if (!DeferFromPackedDIB(packedDIB, false))
        return false;
    // Once cleared, EnsurePixels treats the bitmap as loaded and does not load it a second time.
    Deferred = {};
    // The same sum as in ReadDrawableHeader, which has already checked that the pixels lie inside
    // the span.
    const uint64_t offset = uint64_t(BitmapInfo.biSize) + uint64_t(BitmapInfo.biClrUsed) * 4;
    if (!Storage.Assign(packedDIB.data() + offset, BitmapInfo.biSizeImage)) {
        Reset();
        return false;
    }
    Pixels = Storage.data();

    // The hook runs before premultiplication, so it sees the colours as stored in the resource.
    if (applyHook)
        if (CCPixelLoadHook hook = GetPixelLoadHook())
            hook(Pixels, &BitmapInfo);

    // Rows of 32-bit pixels need no padding, so the whole image can be treated as one run of Width
    // * Height pixels.
    if (Is32Bit)
        Premultiply(Pixels, size_t(Width) * Height);
    return true;
}

// Makes a 32-bit bitmap with all bytes zero, so it starts out fully transparent. On a bad size or
// a failed allocation it stays reset, with zero width and height.
bool CCBitmap::CreateDIB(int16_t width, int16_t height) {
    Reset();
    if (width <= 0 || height <= 0)
        return false;
    if (!Storage.Assign(size_t(width) * height * 4, 0))
        return false;
    BitmapInfo = {};
    BitmapInfo.biSize = CCBitmapInfoHeader::HeaderSize;
    BitmapInfo.biWidth = width;
    BitmapInfo.biHeight = height;
    BitmapInfo.biPlanes = 1;
    BitmapInfo.biBitCount = 32;
    Pixels = Storage.data();
    Width = width;
    Height = height;
    Is32Bit = true;
    MultiplierFlag = false;
    Valid = true;
    return true;
}

// Unlike CreateDIB, it fills with 0xFF, which is opaque white, and does not write BitmapInfo. The
// size is stored before it is checked, so a failure leaves Valid false but keeps the width and
// height asked for.
bool CCBitmap::CreateBlank(int16_t width, int16_t height) {
    Free();
    Valid = false;
    Width = width;
    Height = height;
    Is32Bit = true;
    MultiplierFlag = false;
    if (width <= 0 || height <= 0)
        return false;
    if (!Storage.Assign(size_t(width) * height * 4, 0xFF))
        return false;
    Pixels = Storage.data();
    Valid = true;
    return true;
}

// Turns a map of one coverage byte per pixel into premultiplied colour with the coverage as alpha,
// overwriting what was there. The map must supply Width bytes for each of Height rows.
void CCBitmap::ColourGlyph(const uint8_t* topRow, int32_t pitch, const CCColour& colour) {
    if (!Valid || !Is32Bit || !topRow)
        return;
    for (int32_t y = 0; y < Height; ++y) {
        // The offset is computed as signed, so a negative pitch walks through a map stored
        // bottom-up.
        const uint8_t* coverage = topRow + ptrdiff_t(y) * pitch;
        uint8_t* p = PixelAt(0, y);
        for (int32_t x = 0; x < Width; ++x, p += 4) {
            const uint32_t c = coverage[x];
            // Scaling the colour by coverage lets OverRow add it directly: a channel of 255 at
            // coverage 128 is stored as 127.
            p[0] = uint8_t(colour.B * c >> 8);
            p[1] = uint8_t(colour.G * c >> 8);
            p[2] = uint8_t(colour.R * c >> 8);
            p[3] = uint8_t(c);
        }
    }
}

// Pixels points into Storage, so the two are cleared together. Valid and the size are left alone;
// CreateBlank and Reset set them afterwards.
void CCBitmap::Free() {
    Storage = {};
    Pixels = nullptr;
    Deferred = {};
    ReleaseDeferred = false;
}

// BitmapInfo, Is32Bit and MultiplierFlag keep their old values, so check Valid before relying on
// them.
void CCBitmap::Reset() {
    Free();
    Valid = false;
    Width = 0;
    Height = 0;
}

bool CCBitmap::CopyPixelsTo(CCBitmap& other) const {
    if (!Valid || !other.Valid || other.Width != Width || other.Height != Height ||
        other.Is32Bit != Is32Bit)
        return false;
    // Equal width and format give equal row sizes, so a single copy covers the image, alpha
    // included.
    std::memcpy(other.Pixels, Pixels, size_t(RowBytes()) * Height);
    return true;
}

// Compares the stored bytes exactly and keeps alpha. In a loaded 32-bit bitmap translucent colours
// are already premultiplied, so they match only by their scaled values.
void CCBitmap::ReplaceColour(const CCColour& colour, const CCColour& replacement) {
    if (!Valid)
        return;
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* p = PixelAt(0, y);
        for (int32_t x = 0; x < Width; ++x, p += BytesPerPixel())
            if (p[0] == colour.B && p[1] == colour.G && p[2] == colour.R) {
                p[0] = replacement.B;
                p[1] = replacement.G;
                p[2] = replacement.R;
            }
    }
}

// A plain copy: source alpha has no effect on the colours, and the target keeps its own. A context
// without a bitmap presents the source itself.
bool CCBitmap::BlitToDC(CCDrawContext* context, const CCRect& destination, CCPoint source) const {
    if (!context || !Valid)
        return false;
    CCBitmap* target = context->GetBitmap();
    if (!target)
        return context->Present(*this, destination, source);
    if (!target->Valid || !target->Is32Bit)
        return false;
    CCRect d = destination;
    CCPoint s = source;
    // Nothing visible counts as success, not as an error.
    if (!target->ClipBlit(*this, d, s))
        return true;
    if (Is32Bit) {
        ForEachRow(*target, *this, d, s, CopyColourRow);
        return true;
    }
    ForEachRow(*target, *this, d, s, CopyRow24);
    return true;
}

// Picks the cheapest routine that gives the look asked for: 24-bit sources first, then plain
// drawing, the grey look, and last the table-driven blend. Grey applies to 32-bit sources only at
// full alpha; below that they blend in colour.
void CCBitmap::Blit32(const CCBitmap* source, const CCRect& destination, CCPoint sourcePoint,
                      bool grey, uint8_t alpha, const CCColour* tint) {
    if (!source || !source->Valid || !Valid || !Is32Bit)
        return;
    CCRect d = destination;
    CCPoint s = sourcePoint;
    // Clipping works on copies, and only after a zero alpha has ruled out any drawing.
    if (alpha == 0 || !ClipBlit(*source, d, s))
        return;
    const bool tinted = IsTinted(grey, tint);
    if (!source->Is32Bit) {
        Blend24(*source, d, s, grey, alpha, tinted ? tint : nullptr);
        return;
    }
    const bool sourceAlpha = source->HasAlpha();
    const uint32_t A = alpha;

    if (!tinted && A == 255 && !grey) {
        // Straight over premultiplied pixels.
        if (sourceAlpha)
            ForEachRow(*this, *source, d, s, OverRow);
        else
            ForEachRow(*this, *source, d, s, CopyColourRow);
        return;
    }

    if (grey && A == 255) {
        // The disabled look: a grey from 112 to 239 by the pixel's brightness.
        ForEachRow(*this, *source, d, s,
                   [sourceAlpha](uint8_t* t, const uint8_t* p, int32_t width) {
                       for (int32_t x = 0; x < width; ++x, t += 4, p += 4) {
                           const uint32_t a = sourceAlpha ? p[3] : 255;
                           // Clear pixels are skipped, which also keeps 3 * a from being a zero
                           // divisor.
                           if (a == 0)
                               continue;
                           // Dividing by 3 * a undoes the premultiplication, so brightness does
                           // not depend on opacity. Channels of 50 at alpha 128 give 150 * 256 /
                           // 384 = 100 and grey 162; over a target of 200 the mix is (200 * 127 +
                           // 162 * 128) / 256 = 180.
                           const uint32_t v = GreyValue(p[0] + p[1] + p[2], 3 * a);
                           if (a == 255) {
                               t[0] = t[1] = t[2] = uint8_t(v);
                           } else {
                               const uint32_t inverse = 255 - a;
                               t[0] = uint8_t((t[0] * inverse + v * a) >> 8);
                               t[1] = uint8_t((t[1] * inverse + v * a) >> 8);
                               t[2] = uint8_t((t[2] * inverse + v * a) >> 8);
                           }
                       }
                   });
        return;
    }

    // Every other combination: tinted, or translucent (grey or not), blended in colour. The
    // factors depend only on the pixel's alpha, so they are worked out once per call for each.
    struct Factors {
        uint32_t Inverse = 0;
        uint32_t Multiplier = 0; // k when tinted or for premultiplied sources, else A
        bool Skip = true;        // e = 0 leaves the target
    };
    std::array<Factors, 256> factors;
    for (uint32_t value = 0; value < 256; ++value) {
        const uint32_t a = sourceAlpha ? value : 255;
        // The opacity of the pixel and of the whole blit combined. With A = 128 and a = 64, e is
        // 32.
        const uint32_t e = A * a >> 8;
        // This also catches a = 0, so the division below is never by zero.
        if (e == 0)
            continue;
        // Premultiplied colour already contains a, so it needs only e / a: here 32 * 256 / 64 =
        // 128. A colour of 200 stored as 50 then adds 50 * 128 / 256 = 25, the same as 200 * 32 /
        // 256.
        const uint32_t k = e * 256 / a;
        factors[value] = {255 - e, tinted || source->MultiplierFlag ? k : A, false};
    }
    if (tinted) {
        const uint32_t TB = tint->B, TG = tint->G, TR = tint->R;
        ForEachRow(*this, *source, d, s, [&](uint8_t* t, const uint8_t* p, int32_t width) {
            for (int32_t x = 0; x < width; ++x, t += 4, p += 4) {
                const Factors& f = factors[sourceAlpha ? p[3] : 255];
                if (f.Skip)
                    continue;
                // Tint and multiplier each scale by 256; the inner shift removes one, so both
                // terms meet at the same scale. With p = 200, TB = 128, multiplier 127, inverse
                // 128 and t = 100, that is (12700 + 12800) / 256 = 99.
                t[0] = Clamp8(((p[0] * TB * f.Multiplier >> 8) + t[0] * f.Inverse) >> 8);
                t[1] = Clamp8(((p[1] * TG * f.Multiplier >> 8) + t[1] * f.Inverse) >> 8);
                t[2] = Clamp8(((p[2] * TR * f.Multiplier >> 8) + t[2] * f.Inverse) >> 8);
            }
        });
        return;
    }
    // Untinted: per channel (t * inverse + s * multiplier) / 256, a skipped pixel taken as
    // (t * 256) / 256 so that it stays as it was.
    std::array<uint32_t, 256> packed;
    // The packing must match the order of target and source in BlendRow's pairs. Inverse 128 with
    // multiplier 127 becomes 0x007F0080.
    for (uint32_t value = 0; value < 256; ++value)
        packed[value] =
            factors[value].Skip ? 256u : factors[value].Inverse | factors[value].Multiplier << 16;
    ForEachRow(*this, *source, d, s, [&](uint8_t* t, const uint8_t* p, int32_t width) {
        BlendRow(t, p, width, packed.data(), sourceAlpha);
    });
}

// Blit32 chooses by the source's own format, so either entry point takes both kinds. The target
// must be 32-bit here too.
void CCBitmap::Blit24(const CCBitmap* source, const CCRect& destination, CCPoint sourcePoint,
                      bool grey, uint8_t alpha, const CCColour* tint) {
    Blit32(source, destination, sourcePoint, grey, alpha, tint);
}

// A 24-bit source, already clipped; tint is null when the pixels are not tinted.
void CCBitmap::Blend24(const CCBitmap& sourceBitmap, const CCRect& d, CCPoint s, bool grey,
                       uint8_t alpha, const CCColour* tint) {
    const CCBitmap* source = &sourceBitmap;
    const bool tinted = tint != nullptr;
    const uint32_t A = alpha;
    const uint32_t TB = tinted ? tint->B : 0, TG = tinted ? tint->G : 0, TR = tinted ? tint->R : 0;

    // Here grey wins over alpha: the pixels are written at full strength whatever alpha is. 765 is
    // three channels at 255.
    if (grey) {
        ForEachRow(*this, *source, d, s, [](uint8_t* t, const uint8_t* p, int32_t width) {
            for (int32_t x = 0; x < width; ++x, t += 4, p += 3)
                t[0] = t[1] = t[2] = GreyValue(p[0] + p[1] + p[2], 765);
        });
    } else if (A == 255) {
        // Tinting scales each channel by tint / 256, so 200 with a tint of 128 gives 100. The
        // result is at most 254 and needs no clamp.
        ForEachRow(*this, *source, d, s, [=](uint8_t* t, const uint8_t* p, int32_t width) {
            for (int32_t x = 0; x < width; ++x, t += 4, p += 3) {
                if (tinted) {
                    t[0] = uint8_t(p[0] * TB >> 8);
                    t[1] = uint8_t(p[1] * TG >> 8);
                    t[2] = uint8_t(p[2] * TR >> 8);
                } else {
                    t[0] = p[0];
                    t[1] = p[1];
                    t[2] = p[2];
                }
            }
        });
    } else {
        // The two weights add up to 255, so a mix cannot exceed 254. With A = 64, a target of 200
        // and a source of 100 give (200 * 191 + 100 * 64) / 256 = 174.
        const uint32_t inverse = 255 - A;
        ForEachRow(*this, *source, d, s, [=](uint8_t* t, const uint8_t* p, int32_t width) {
            for (int32_t x = 0; x < width; ++x, t += 4, p += 3) {
                if (tinted) {
                    // The tint is applied and truncated first, and the tinted colour is then mixed
                    // like a plain one.
                    t[0] = uint8_t(((p[0] * TB >> 8) * A + t[0] * inverse) >> 8);
                    t[1] = uint8_t(((p[1] * TG >> 8) * A + t[1] * inverse) >> 8);
                    t[2] = uint8_t(((p[2] * TR >> 8) * A + t[2] * inverse) >> 8);
                } else {
                    t[0] = uint8_t((t[0] * inverse + p[0] * A) >> 8);
                    t[1] = uint8_t((t[1] * inverse + p[1] * A) >> 8);
                    t[2] = uint8_t((t[2] * inverse + p[2] * A) >> 8);
                }
            }
        });
    }
}

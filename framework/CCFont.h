#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/CCRect.h"
#include "framework/CCColour.h"
#include "framework/CCFontDesc.h"

class CCDrawContext;
class CCGlyphCache;
struct FT_FaceRec_;
struct FT_SizeRec_;
struct FT_Vector_;
typedef struct FT_Vector_ FT_Vector;

// Text alignments of DrawString.
enum CCTextAlignment : int32_t {
    TextAlignLeft = 0,
    TextAlignRight = 1,
    TextAlignCentre = 2,
    TextAlignCentreShortened = 3, // centred, the middle of an over-long text replaced by "..."
};

// A box in 26.6 fixed point.
struct CCFontBox {
    int32_t xMin = 0;
    int32_t yMin = 0;
    int32_t xMax = 0;
    int32_t yMax = 0;
    constexpr bool operator==(const CCFontBox&) const = default;
};

// A FreeType face at one size, style and colour that measures and draws 8-bit text (bytes are
// Latin-1). The fonts made from one file image share its face, each with a size of its own.
// Every FreeType call is made under the font lock (GetFontLock).
class CCFont {
public:
    // Loads the face from a font file held in memory, which must outlive the font; a null image
    // or a size of 0 means the embedded sans face in the descriptor's style.
    CCFont(const CCFontDesc& desc, const uint8_t* fileImage, size_t fileSize);
    explicit CCFont(const CCFontDesc& desc);
    virtual ~CCFont();
    CCFont(const CCFont&) = delete;
    CCFont& operator=(const CCFont&) = delete;

    virtual void DrawString(CCDrawContext* context, const char* text, const CCRect& rect,
                            int32_t alignment);
    virtual void DrawStringCompact(CCDrawContext* context, const char* text, const CCRect& rect,
                                   int32_t alignment);
    virtual int32_t MeasureWidthOf(CCDrawContext* context, const char* text);
    virtual int32_t MeasureWidth(const char* text);
    virtual int32_t GetSize();

    // False also once the FreeType library has ended, which takes every face with it.
    bool HasFace() const;
    CCFontBox Measure(const char* text);
    CCRect MeasureBox(const char* text);
    // The text shortened for alignment 3 to fit width pixels: its beginning, "..." and the
    // longest ending that fits.
    std::string ShortenToWidth(const char* text, int32_t width);

    FT_FaceRec_* Face = nullptr;
    CCFontDesc Desc;
    CCColour GlyphColour;
    int32_t Ascent = 0;  // 26.6, highest grid-fitted top of "l" and "y"
    int32_t Descent = 0; // 26.6, lowest grid-fitted bottom of "l" and "y"
    // The character width passed to FreeType, 26.6 (the width percent applied).
    int32_t CharWidth = 0;
    // Glyphs are rendered once and kept; off, every draw renders them anew (the same pixels).
    bool UseGlyphCache = true;
    size_t CachedGlyphCount() const;

protected:
    CCFont();

private:
    void LoadFace(const uint8_t* fileImage, size_t fileSize);
    // Makes the font's size the face's for the calls that follow (the face is shared).
    void UseSize() const;
    // The glyph cache when it is in use, else null.
    CCGlyphCache* ActiveGlyphCache() const;
    struct GlyphSource {
        CCFont* Font;
        CCGlyphCache* Cache;
        unsigned Index;
    };
    // The glyph of the next character and the font it comes from, the pen kerned to it: this
    // font, or for the display face's "|" the sans face (its size made the face's), since the
    // display face draws "|" like an "I".
    GlyphSource NextGlyph(char c, CCGlyphCache* cache, unsigned& previous, FT_Vector& pen);
    FT_SizeRec_* Size = nullptr;
    uint64_t LibraryGeneration = 0;
    std::unique_ptr<CCGlyphCache> Glyphs;
    std::unique_ptr<CCFont> BarFont;
};

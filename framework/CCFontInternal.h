#pragma once

// Shared by the font sources only: the process-wide FreeType library.
#include <cstdint>
#include <ft2build.h>
#include FT_FREETYPE_H

// Both are read and changed only under the font lock.
FT_Library FontLibraryHandle();
// Goes up each time the library ends, so that a font made with an earlier library knows that
// its face went with it.
uint64_t FontLibraryGeneration();

// One face for every font made from the same file image with the same library: the fonts keep
// their own sizes (FT_Size) and activate them before each use. Null when the image does not
// load. Each AcquireFace is answered by one ReleaseFace; a face made with a library that has
// ended is not released again.
FT_Face AcquireFace(const uint8_t* fileImage, size_t fileSize, bool& made);
void ReleaseFace(FT_Face face);

// The glyph load flags of a font: unhinted outlines as they are, the others auto-hinted.
inline FT_Int32 LoadFlags(bool unhinted) {
    return unhinted ? FT_LOAD_NO_HINTING : FT_LOAD_FORCE_AUTOHINT;
}

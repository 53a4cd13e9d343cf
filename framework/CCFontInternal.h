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

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/CCCriticalSection.h"
#include "framework/CCFontDesc.h"

class CCFont;

// The one lock around every FreeType call; taken after the page manager's lock.
CCCriticalSection& GetFontLock();

// Owns the process-wide FreeType library from framework start; ReleaseAllFonts ends it.
class CCFontLibrary {
public:
    CCFontLibrary();
    ~CCFontLibrary();
    CCFontLibrary(const CCFontLibrary&) = delete;
    CCFontLibrary& operator=(const CCFontLibrary&) = delete;
};

struct FontCacheEntry {
    std::unique_ptr<CCFont> Font;
    CCFontDesc Desc;
    const uint8_t* FileImage = nullptr; // null: the embedded sans face
    size_t FileSize = 0;
    // A font asked for before the library started has no face; once it runs, it gets another.
    bool MadeWithLibrary = false;
};

// A shared font for the descriptor and face; the cache owns it until ReleaseAllFonts. A font
// whose face did not load is cached too: it measures and draws nothing.
CCFont* GetCachedFont(const CCFontDesc& desc, const uint8_t* fileImage, size_t fileSize);
CCFont* GetCachedBuiltinFont(const CCFontDesc& desc);
// Framework stop: deletes every cached font and ends the FreeType library.
void ReleaseAllFonts();
size_t CachedFontCount();

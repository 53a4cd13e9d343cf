#include "framework/CCFontCache.h"

#include <vector>

#include "framework/CCFont.h"
#include "framework/CCFontInternal.h"

namespace {

FT_Library Library = nullptr;
uint64_t Generation = 1;

std::vector<FontCacheEntry>& Cache() {
    static std::vector<FontCacheEntry> cache;
    return cache;
}

} // namespace

CCCriticalSection& GetFontLock() {
    static CCCriticalSection lock;
    return lock;
}

FT_Library FontLibraryHandle() {
    return Library;
}
uint64_t FontLibraryGeneration() {
    return Generation;
}

CCFontLibrary::CCFontLibrary() {
    CCAutoLock guard(GetFontLock());
    if (!Library && FT_Init_FreeType(&Library) != 0)
        Library = nullptr;
}

CCFontLibrary::~CCFontLibrary() {
    ReleaseAllFonts();
}

bool CCFontLibrary::IsReady() const {
    CCAutoLock guard(GetFontLock());
    return Library != nullptr;
}

CCFont* GetCachedFont(const CCFontDesc& desc, const uint8_t* fileImage, size_t fileSize) {
    if (!fileImage || fileSize == 0) {
        fileImage = nullptr;
        fileSize = 0;
    }
    CCAutoLock guard(GetFontLock());
    // The face is part of the key: equal descriptors of two faces are two fonts.
    const bool withLibrary = Library != nullptr;
    for (const FontCacheEntry& entry : Cache())
        if (entry.Desc == desc && entry.FileImage == fileImage && entry.FileSize == fileSize &&
            entry.MadeWithLibrary == withLibrary)
            return entry.Font.get();
    Cache().push_back({std::make_unique<CCFont>(desc, fileImage, fileSize), desc, fileImage,
                       fileSize, withLibrary});
    return Cache().back().Font.get();
}

CCFont* GetCachedBuiltinFont(const CCFontDesc& desc) {
    return GetCachedFont(desc, nullptr, 0);
}

void ReleaseAllFonts() {
    CCAutoLock guard(GetFontLock());
    Cache().clear();
    if (Library) {
        FT_Done_FreeType(Library);
        Library = nullptr;
        ++Generation;
    }
}

size_t CachedFontCount() {
    CCAutoLock guard(GetFontLock());
    return Cache().size();
}

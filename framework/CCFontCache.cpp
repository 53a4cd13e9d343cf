/*
 * Keeps one process-wide FreeType library, one face for each file image in use and one font for
 * each descriptor and image. GetCachedFont builds a font that is missing; AcquireFace and
 * ReleaseFace count the users of a face. The font lock guards this state, but FontLibraryHandle
 * and FontLibraryGeneration do not take it themselves, so their callers must hold it.
 * ReleaseAllFonts tears down in the order fonts, faces, library.
 */
#include "framework/CCFontCache.h"

#include <vector>

#include "framework/CCFont.h"
#include "framework/CCFontInternal.h"

namespace {

FT_Library Library = nullptr;
// Starts at 1 so that a font's initial LibraryGeneration of 0 matches no library.
uint64_t Generation = 1;

std::vector<FontCacheEntry>& Cache() {
    static std::vector<FontCacheEntry> cache;
    return cache;
}

struct SharedFace {
    const uint8_t* FileImage = nullptr;
    size_t FileSize = 0;
    FT_Face Face = nullptr;
    uint32_t Users = 0;
};

// The faces of the running library.
std::vector<SharedFace>& Faces() {
    static std::vector<SharedFace> faces;
    return faces;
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

FT_Face AcquireFace(const uint8_t* fileImage, size_t fileSize, bool& made) {
    CCAutoLock guard(GetFontLock());
    made = false;
    if (!Library || !fileImage || fileSize == 0)
        return nullptr;
    // Images are matched by address and size, not by content, so two copies of one file give two
    // faces. Two fonts on one image bring Users to 2, and the face ends with the second
    // ReleaseFace.
    for (SharedFace& shared : Faces())
        if (shared.FileImage == fileImage && shared.FileSize == fileSize) {
            ++shared.Users;
            return shared.Face;
        }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(Library, fileImage, static_cast<FT_Long>(fileSize), 0, &face) != 0) {
        if (face)
            FT_Done_Face(face);
        return nullptr;
    }
    Faces().push_back({fileImage, fileSize, face, 1});
    made = true;
    return face;
}

void ReleaseFace(FT_Face face) {
    CCAutoLock guard(GetFontLock());
    auto& faces = Faces();
    for (auto it = faces.begin(); it != faces.end(); ++it)
        if (it->Face == face) {
            if (--it->Users == 0) {
                FT_Done_Face(face);
                faces.erase(it);
            }
            return;
        }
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
    // Growing the vector moves only the owning pointers, so font addresses handed out earlier stay
    // valid.
    Cache().push_back({std::make_unique<CCFont>(desc, fileImage, fileSize), desc, fileImage,
                       fileSize, withLibrary});
    return Cache().back().Font.get();
}

CCFont* GetCachedBuiltinFont(const CCFontDesc& desc) {
    return GetCachedFont(desc, nullptr, 0);
}

void ReleaseAllFonts() {
    CCAutoLock guard(GetFontLock());
    // Fonts go while the library still runs, so a ReleaseFace made from a font's destructor still
    // finds its face.
    Cache().clear();
    // The library takes the faces still in use with it.
    Faces().clear();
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

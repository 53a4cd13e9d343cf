#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/CCCriticalSection.h"

class CCBitmap;
class CCImageStrip;
struct CCBitmapInfoHeader;

namespace resources {
class ResourceModule;
}

// Called for every 24- or 32-bit bitmap loaded from a resource, after its pixels are copied and
// before they are premultiplied; may rewrite the pixels in place. biSizeImage holds the pixel
// byte count, biBitCount the depth.
using CCPixelLoadHook = void (*)(uint8_t* pixels, CCBitmapInfoHeader* header);
// Fills the frame width of a glyph strip and returns the strip's resource id.
using CCBitmapFontProvider = uint32_t (*)(uint8_t* frameWidth);

// Kind 0 installs the pixel-load hook; kinds 1 and 2 the bitmap-font provider; others nothing.
void SetBitmapHook(int kind, CCPixelLoadHook hook);
void SetBitmapHook(int kind, CCBitmapFontProvider provider);
CCPixelLoadHook GetPixelLoadHook();
CCBitmapFontProvider GetBitmapFontProvider();

struct CCBitmapSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// The process-wide, reference-counted cache of bitmap resources: a bitmap used by many controls
// is loaded, deciphered and premultiplied once. Every operation runs under the cache's lock.
class CCBitmapCache {
public:
    static constexpr uint16_t Capacity = 1024;

    CCBitmapCache();
    ~CCBitmapCache();
    CCBitmapCache(const CCBitmapCache&) = delete;
    CCBitmapCache& operator=(const CCBitmapCache&) = delete;

    // Each call that returns a bitmap adds one reference; null when the resource is missing or
    // does not load, or when every slot is taken.
    CCBitmap* GetBitmap(uint32_t resourceId, bool flag = false);
    // The same bitmap, its pixels decoded only when it is first drawn (CCBitmap::EnsurePixels):
    // for the backgrounds of panels that may stay hidden. A later GetBitmap decodes it.
    CCBitmap* GetBitmapWhenDrawn(uint32_t resourceId, bool flag = false);
    // A strip is shared only with requests for the same frame geometry; a strip with another
    // frame width is a bitmap of its own. A frame width or count of 0 gives null.
    CCImageStrip* GetImageStrip(uint32_t resourceId, uint16_t frameWidth, bool flag = false);
    CCImageStrip* GetImageStripByCount(uint32_t resourceId, bool flag, uint16_t frameCount);
    // Drops one reference; a null pointer or one the cache does not hold does nothing.
    void Release(const CCBitmap* bitmap);
    // Width (the frame width of a strip) and height; (0, 0) when it cannot be loaded.
    CCBitmapSize GetBitmapSize(uint32_t resourceId);

    void Purge();
    void SetKeepCached(bool keep);
    void Clear();
    void DumpRefs() const;

    // Resource tables searched, in order, before the program's own.
    void AddModule(const resources::ResourceModule* module);
    void RemoveModule(const resources::ResourceModule* module);
    void ClearModules();
    size_t ModuleCount() const;
    uint16_t FindSlotById(uint32_t resourceId) const; // Capacity when none
    uint32_t TotalRefs() const;
    uint16_t UsedSlots() const;
    uint32_t RefCountOf(const CCBitmap* bitmap) const;

private:
    struct Slot {
        std::unique_ptr<CCBitmap> Bitmap;
        uint32_t ResourceId = 0;
        uint32_t RefCount = 0;
    };
    enum class StripKind { Plain, ByWidth, ByCount };

    CCBitmap* Get(uint32_t resourceId, bool flag, StripKind kind, uint16_t frames,
                  bool whenDrawn = false);
    Slot* Find(uint32_t resourceId, StripKind kind, uint16_t frames);
    std::span<const uint8_t> LoadResource(uint32_t resourceId) const;
    // Whether the bytes are the program's own embedded resource of that id.
    bool IsProgramResource(uint32_t resourceId, std::span<const uint8_t> bytes) const;
    void DeleteSlot(Slot& slot);

    std::vector<const resources::ResourceModule*> Modules;
    mutable CCCriticalSection Lock;
    std::vector<Slot> Slots;
    uint16_t UsedSlotCount = 0;     // slots whose count is above 0
    uint16_t OccupiedSlotCount = 0; // slots that hold a bitmap, also those kept at count 0
    uint32_t TotalRefCount = 0;
    bool KeepCached = false;
};

// The process-wide cache: null before framework start and after framework stop.
CCBitmapCache* GetBitmapCache();
// Framework start and stop.
CCBitmapCache* CreateBitmapCache();
void DeleteBitmapCache();

/*
 * Bitmap resources are shared here through a fixed table of slots, each holding one bitmap and its
 * reference count. A request goes through Get: Find looks for a slot to share, otherwise
 * LoadResource supplies bytes, a bitmap or strip is built from them, and it goes into a free slot.
 * Release lowers the count, and at zero the slot is either emptied or kept for the next request.
 * Three counters must stay in step with the slots, because Find relies on one to end its scan.
 * GetBitmapSize and SetKeepCached call other locking methods while holding Lock, so the same
 * thread must be able to take it again.
 */
#include "framework/CCBitmapCache.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "framework/CCBitmap.h"
#include "framework/CCImageStrip.h"
#include "platform/Memory.h"
#include "resources/Resources.h"

namespace {

std::atomic<CCPixelLoadHook> PixelLoadHook{nullptr};
std::atomic<CCBitmapFontProvider> BitmapFontProvider{nullptr};

// Owns the cache; the atomic pointer beside it is what GetBitmapCache reads.
std::unique_ptr<CCBitmapCache> TheCache;
std::atomic<CCBitmapCache*> TheCachePointer{nullptr};

} // namespace

void SetBitmapHook(int kind, CCPixelLoadHook hook) {
    if (kind == 0)
        PixelLoadHook = hook;
}

void SetBitmapHook(int kind, CCBitmapFontProvider provider) {
    // Both kinds write the same variable, so the last provider installed serves for both.
    if (kind == 1 || kind == 2)
        BitmapFontProvider = provider;
}

CCPixelLoadHook GetPixelLoadHook() {
    return PixelLoadHook;
}
CCBitmapFontProvider GetBitmapFontProvider() {
    return BitmapFontProvider;
}

// The vector gets its full size here and is not resized afterwards, so Slot pointers from Find
// stay usable.
CCBitmapCache::CCBitmapCache() : Slots(Capacity) {}

CCBitmapCache::~CCBitmapCache() {
    Clear();
}

// Must run under the caller's lock. Counting down the occupied slots ends the scan early: with
// bitmaps in slots 0, 1 and 5, it stops on reaching slot 6. An OccupiedSlotCount that is too low
// would hide cached bitmaps.
CCBitmapCache::Slot* CCBitmapCache::Find(uint32_t resourceId, StripKind kind, uint16_t frames) {
    uint16_t unseen = OccupiedSlotCount;
    for (Slot& slot : Slots) {
        if (unseen == 0)
            break;
        if (!slot.Bitmap)
            continue;
        --unseen;
        if (slot.ResourceId != resourceId)
            continue;
        // A plain request takes the first slot with the id, even one holding a strip, since a
        // strip is also a CCBitmap.
        if (kind == StripKind::Plain)
            return &slot;
        // A strip is shared only with a request for the same frames.
        auto* strip = dynamic_cast<CCImageStrip*>(slot.Bitmap.get());
        if (!strip)
            continue;
        if (kind == StripKind::ByWidth && strip->FrameWidth == frames)
            return &slot;
        // The width test separates strips cut differently: for a 100-pixel strip and 3 frames,
        // only a frame width of 100 / 3 = 33 matches, not 30. Get has already refused 0 frames, so
        // the division is defined.
        if (kind == StripKind::ByCount && strip->FrameCount == frames &&
            strip->FrameWidth == strip->Width / frames)
            return &slot;
    }
    return nullptr;
}

std::span<const uint8_t> CCBitmapCache::LoadResource(uint32_t resourceId) const {
    for (const resources::ResourceModule* module : Modules) {
        auto bytes = module->Find(resources::ResourceType::Bitmap, resourceId);
        if (bytes.data())
            return bytes;
    }
    return resources::FindResource(resources::ResourceType::Bitmap, resourceId);
}

// Compares addresses, not contents: a module's resource with the same id gives false. The null
// test keeps a resource found nowhere from matching as null against null.
bool CCBitmapCache::IsProgramResource(uint32_t resourceId, std::span<const uint8_t> bytes) const {
    return bytes.data() &&
           resources::FindResource(resources::ResourceType::Bitmap, resourceId).data() ==
               bytes.data();
}

CCBitmap* CCBitmapCache::Get(uint32_t resourceId, bool flag, StripKind kind, uint16_t frames,
                              bool whenDrawn) {
    CCAutoLock guard(Lock);
    if (kind != StripKind::Plain && frames == 0)
        return nullptr;
    // A hit does not compare the flag. A bitmap deferred by an earlier request is decoded here
    // unless this caller also accepts waiting until it is drawn.
    if (Slot* cached = Find(resourceId, kind, frames)) {
        if (!whenDrawn)
            cached->Bitmap->EnsurePixels();
        // A slot kept at count 0 comes back into use.
        if (cached->RefCount++ == 0)
            ++UsedSlotCount;
        ++TotalRefCount;
        return cached->Bitmap.get();
    }
    // The slot is sought before loading, so a full table costs no load. Bitmaps kept at count 0
    // still occupy their slots and are not evicted here.
    auto free = std::find_if(Slots.begin(), Slots.end(), [](const Slot& s) { return !s.Bitmap; });
    if (free == Slots.end())
        return nullptr;
    const auto bytes = LoadResource(resourceId);
    std::unique_ptr<CCBitmap> bitmap;
    const bool programResource = IsProgramResource(resourceId, bytes);
    // No slot or counter has changed yet, so a failed allocation can simply return null.
    try {
        if (kind == StripKind::Plain && whenDrawn) {
            bitmap = std::make_unique<CCBitmap>();
            bitmap->Is32Bit = flag;
            bitmap->DeferFromPackedDIB(bytes, programResource);
        } else if (kind == StripKind::Plain)
            bitmap = std::make_unique<CCBitmap>(bytes, flag);
        else if (kind == StripKind::ByWidth)
            bitmap = std::make_unique<CCImageStrip>(bytes, frames, flag);
        else
            bitmap = std::make_unique<CCImageStrip>(bytes, flag, frames);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // A bitmap that did not load is destroyed on return and not cached, so the next request tries
    // again. For a deferred one, Pixels is still null below, and releasing its pages is left to
    // DeferFromPackedDIB.
    if (!bitmap->Valid)
        return nullptr;
    // The program's own resources are decoded now; their embedded bytes need not stay resident
    // beside the pixels.
    if (programResource && bitmap->Pixels)
        platform::ReleaseReadOnlyPages(bytes.data(), bytes.size());
    free->Bitmap = std::move(bitmap);
    free->ResourceId = resourceId;
    free->RefCount = 1;
    ++UsedSlotCount;
    ++OccupiedSlotCount;
    ++TotalRefCount;
    return free->Bitmap.get();
}

CCBitmap* CCBitmapCache::GetBitmap(uint32_t resourceId, bool flag) {
    return Get(resourceId, flag, StripKind::Plain, 0);
}

CCBitmap* CCBitmapCache::GetBitmapWhenDrawn(uint32_t resourceId, bool flag) {
    return Get(resourceId, flag, StripKind::Plain, 0, true);
}

CCImageStrip* CCBitmapCache::GetImageStrip(uint32_t resourceId, uint16_t frameWidth, bool flag) {
    // The cast holds because Find returns only real strips for this kind and Get builds a
    // CCImageStrip on a miss.
    return static_cast<CCImageStrip*>(Get(resourceId, flag, StripKind::ByWidth, frameWidth));
}

CCImageStrip* CCBitmapCache::GetImageStripByCount(uint32_t resourceId, bool flag,
                                                  uint16_t frameCount) {
    return static_cast<CCImageStrip*>(Get(resourceId, flag, StripKind::ByCount, frameCount));
}

// Adjusts only the occupied count, so the slot's references must already be gone from
// UsedSlotCount and TotalRefCount.
void CCBitmapCache::DeleteSlot(Slot& slot) {
    slot.Bitmap.reset();
    slot.ResourceId = 0;
    slot.RefCount = 0;
    --OccupiedSlotCount;
}

void CCBitmapCache::Release(const CCBitmap* bitmap) {
    if (!bitmap)
        return;
    CCAutoLock guard(Lock);
    for (Slot& slot : Slots) {
        if (slot.Bitmap.get() != bitmap)
            continue;
        // A kept slot may already be at 0; another decrement would wrap the unsigned count.
        if (slot.RefCount == 0)
            return;
        --slot.RefCount;
        --TotalRefCount;
        if (slot.RefCount == 0) {
            --UsedSlotCount;
            // A kept bitmap keeps its id so that the next request finds it again.
            if (!KeepCached)
                DeleteSlot(slot);
        }
        return;
    }
}

CCBitmapSize CCBitmapCache::GetBitmapSize(uint32_t resourceId) {
    CCAutoLock guard(Lock);
    CCBitmap* bitmap = GetBitmap(resourceId);
    if (!bitmap)
        return {};
    // The size is copied before Release, which may destroy the bitmap if this was its only
    // reference.
    CCBitmapSize size{bitmap->Width, bitmap->Height};
    if (auto* strip = dynamic_cast<CCImageStrip*>(bitmap))
        size.Width = strip->FrameWidth;
    Release(bitmap);
    return size;
}

void CCBitmapCache::Purge() {
    CCAutoLock guard(Lock);
    for (Slot& slot : Slots)
        if (slot.Bitmap && slot.RefCount == 0)
            DeleteSlot(slot);
}

void CCBitmapCache::SetKeepCached(bool keep) {
    CCAutoLock guard(Lock);
    KeepCached = keep;
    // Bitmaps already at count 0 must go now, because Release returns early for them and would not
    // free their slots.
    if (!keep)
        Purge();
}

// Destroys bitmaps whatever their counts, so pointers handed out earlier must no longer be used.
void CCBitmapCache::Clear() {
    CCAutoLock guard(Lock);
    for (Slot& slot : Slots)
        slot = Slot{};
    UsedSlotCount = 0;
    OccupiedSlotCount = 0;
    TotalRefCount = 0;
}

// Diagnostic traces have no output in this program.
void CCBitmapCache::DumpRefs() const {}

void CCBitmapCache::AddModule(const resources::ResourceModule* module) {
    CCAutoLock guard(Lock);
    if (module)
        Modules.push_back(module);
}

// Removes every entry equal to the pointer. Bitmaps already cached from the module stay, and a
// deferred one still reads the module's bytes when first decoded.
void CCBitmapCache::RemoveModule(const resources::ResourceModule* module) {
    CCAutoLock guard(Lock);
    std::erase(Modules, module);
}

void CCBitmapCache::ClearModules() {
    CCAutoLock guard(Lock);
    Modules.clear();
}

size_t CCBitmapCache::ModuleCount() const {
    CCAutoLock guard(Lock);
    return Modules.size();
}

uint16_t CCBitmapCache::FindSlotById(uint32_t resourceId) const {
    CCAutoLock guard(Lock);
    for (uint16_t i = 0; i < Capacity; ++i)
        if (Slots[i].Bitmap && Slots[i].ResourceId == resourceId)
            return i;
    return Capacity;
}

uint32_t CCBitmapCache::TotalRefs() const {
    CCAutoLock guard(Lock);
    return TotalRefCount;
}

uint16_t CCBitmapCache::UsedSlots() const {
    CCAutoLock guard(Lock);
    return UsedSlotCount;
}

// Gives 0 both for an unknown bitmap and for one kept without users. The null test matters because
// empty slots hold null.
uint32_t CCBitmapCache::RefCountOf(const CCBitmap* bitmap) const {
    CCAutoLock guard(Lock);
    for (const Slot& slot : Slots)
        if (bitmap && slot.Bitmap.get() == bitmap)
            return slot.RefCount;
    return 0;
}

CCBitmapCache* GetBitmapCache() {
    return TheCachePointer;
}

CCBitmapCache* CreateBitmapCache() {
    if (!TheCache) {
        TheCache = std::make_unique<CCBitmapCache>();
        // Published only once the cache is fully built.
        TheCachePointer = TheCache.get();
    }
    return TheCache.get();
}

void DeleteBitmapCache() {
    // Cleared first, so GetBitmapCache already gives null while the cache is being destroyed.
    TheCachePointer = nullptr;
    TheCache.reset();
}

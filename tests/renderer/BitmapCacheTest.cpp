/*
 * Runs the bitmap cache over resources built in memory and checks how bitmaps are shared, counted,
 * kept and dropped. The fixture puts packed bitmaps into a resource module and gives that module
 * to the cache, which loads from it by id. A successful request takes a reference that Release
 * gives back, and the tests follow this through slot numbers, slot counts and reference counts.
 * The pixel-load hook is state outside the fixture: tests that install it read HookedBlue to see
 * whether pixels were decoded, and take the hook out before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"

namespace {

// A cache over a table of test bitmaps: id 10 is 120 x 8 pixels, ids 1000 and up are tiny.
class BitmapCacheTest : public ::testing::Test {
protected:
    // Adds Capacity + 1 tiny bitmaps, one more than the table has slots, so that a test can fill
    // the table and still have a valid id left to ask for.
    void SetUp() override {
        Wide = MakeSolidDIB(120, 8, 32, {10, 20, 30, 255});
        Tiny = MakeSolidDIB(1, 1, 24, {1, 2, 3});
        Module.Add(resources::ResourceType::Bitmap, 10, Wide);
        for (uint32_t id = 1000; id < 1000 + CCBitmapCache::Capacity + 1; ++id)
            Module.Add(resources::ResourceType::Bitmap, id, Tiny);
        // Same id under another type: not a bitmap resource.
        Module.Add(resources::ResourceType::Font, 77, Tiny);
        Cache.AddModule(&Module);
    }

    // Members are destroyed in reverse order, so the cache goes before the module whose address it
    // was given.
    std::vector<uint8_t> Wide, Tiny;
    resources::ResourceModule Module;
    CCBitmapCache Cache;
};

TEST_F(BitmapCacheTest, SharesOneBitmapPerIdAndDeletesItWithTheLastReference) {
    CCBitmap* first = Cache.GetBitmap(10);
    CCBitmap* second = Cache.GetBitmap(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Cache.RefCountOf(first), 2u);
    EXPECT_EQ(Cache.UsedSlots(), 1);
    Cache.Release(first);
    EXPECT_EQ(Cache.RefCountOf(first), 1u);
    // The first load took slot 0. When no slot holds the id, the answer is Capacity, one past the
    // last slot.
    EXPECT_EQ(Cache.FindSlotById(10), 0);
    Cache.Release(second);
    EXPECT_EQ(Cache.UsedSlots(), 0);
    EXPECT_EQ(Cache.TotalRefs(), 0u);
    EXPECT_EQ(Cache.FindSlotById(10), CCBitmapCache::Capacity);
    // The freed slot takes the next load.
    CCBitmap* other = Cache.GetBitmap(1000);
    EXPECT_EQ(Cache.FindSlotById(1000), 0);
    Cache.Release(other);
}

TEST_F(BitmapCacheTest, MissingIdsAndForeignPointersChangeNothing) {
    // Id 77 exists only as a font and id 5 not at all; neither failed lookup may take a slot.
    EXPECT_EQ(Cache.GetBitmap(77), nullptr);
    EXPECT_EQ(Cache.GetBitmap(5), nullptr);
    EXPECT_EQ(Cache.UsedSlots(), 0);
    CCBitmap* held = Cache.GetBitmap(10);
    CCBitmap foreign;
    // This bitmap did not come from the cache, so releasing it must not lower the count of the one
    // that did.
    Cache.Release(&foreign);
    Cache.Release(nullptr);
    EXPECT_EQ(Cache.RefCountOf(held), 1u);
    EXPECT_EQ(Cache.TotalRefs(), 1u);
}

TEST_F(BitmapCacheTest, FullTableRefusesNewIdsButServesCachedOnes) {
    std::vector<CCBitmap*> held;
    for (uint32_t id = 1000; id < 1000 + CCBitmapCache::Capacity; ++id)
        held.push_back(Cache.GetBitmap(id));
    EXPECT_EQ(Cache.UsedSlots(), CCBitmapCache::Capacity);
    // Every slot is in use, so this id is refused although the module has it. Id 1000 is still
    // served below because a cached bitmap needs no new slot.
    EXPECT_EQ(Cache.GetBitmap(1000 + CCBitmapCache::Capacity), nullptr);
    EXPECT_EQ(Cache.GetBitmap(1000), held[0]);
    // Clear empties the table whatever the counts: id 1000 has two references here and nothing has
    // been released.
    Cache.Clear();
    EXPECT_EQ(Cache.UsedSlots(), 0);
    EXPECT_EQ(Cache.TotalRefs(), 0u);
    EXPECT_NE(Cache.GetBitmap(1000 + CCBitmapCache::Capacity), nullptr);
}

TEST_F(BitmapCacheTest, StripsAreSharedOnlyWithTheSameFrames) {
    CCBitmap* plain = Cache.GetBitmap(10);
    CCImageStrip* strip20 = Cache.GetImageStrip(10, 20);
    ASSERT_NE(strip20, nullptr);
    EXPECT_NE(static_cast<CCBitmap*>(strip20), plain);
    // The bitmap is 120 pixels wide, so frames of 20 pixels give 120 / 20 = 6 frames.
    EXPECT_EQ(strip20->FrameWidth, 20);
    EXPECT_EQ(strip20->FrameCount, 6);
    // The strip is found again even though a plain bitmap of the id stands before it.
    EXPECT_EQ(Cache.GetImageStrip(10, 20), strip20);
    EXPECT_EQ(Cache.RefCountOf(strip20), 2u);
    CCImageStrip* strip40 = Cache.GetImageStrip(10, 40);
    ASSERT_NE(strip40, nullptr);
    EXPECT_EQ(strip40->FrameWidth, 40);
    // A count is matched through the frame width it leads to: 120 / 6 = 20 finds the cached strip,
    // while 120 / 4 = 30 fits none and loads a new one.
    EXPECT_EQ(Cache.GetImageStripByCount(10, false, 6), strip20);
    CCImageStrip* byCount = Cache.GetImageStripByCount(10, false, 4);
    ASSERT_NE(byCount, nullptr);
    EXPECT_EQ(byCount->FrameWidth, 30);
    // A plain request gets whichever stands in the lowest slot.
    EXPECT_EQ(Cache.GetBitmap(10), plain);
    // The plain bitmap and the strips of 20, 40 and 30 pixels hold one slot each.
    EXPECT_EQ(Cache.UsedSlots(), 4);
}

TEST_F(BitmapCacheTest, StripsWithoutFramesAreRefused) {
    EXPECT_EQ(Cache.GetImageStrip(10, 0), nullptr);
    // One pixel more than the bitmap's width leaves no whole frame; below, 121 frames in 120
    // pixels would each be 0 pixels wide.
    EXPECT_EQ(Cache.GetImageStrip(10, 121), nullptr);
    EXPECT_EQ(Cache.GetImageStripByCount(10, false, 0), nullptr);
    EXPECT_EQ(Cache.GetImageStripByCount(10, false, 121), nullptr);
    EXPECT_EQ(Cache.UsedSlots(), 0);
}

TEST_F(BitmapCacheTest, BitmapSizeGivesTheFrameWidthOfAStrip) {
    CCBitmapSize size = Cache.GetBitmapSize(10);
    EXPECT_EQ(size.Width, 120);
    EXPECT_EQ(size.Height, 8);
    EXPECT_EQ(Cache.UsedSlots(), 0); // loaded and deleted again
    CCImageStrip* strip = Cache.GetImageStrip(10, 20);
    // The id is now cached as a strip, so the width is that of one frame, 20, and not the 120 of
    // the whole bitmap.
    size = Cache.GetBitmapSize(10);
    EXPECT_EQ(size.Width, 20);
    EXPECT_EQ(size.Height, 8);
    // Asking for the size leaves no reference behind.
    EXPECT_EQ(Cache.RefCountOf(strip), 1u);
    size = Cache.GetBitmapSize(5);
    EXPECT_EQ(size.Width, 0);
    EXPECT_EQ(size.Height, 0);
}

TEST_F(BitmapCacheTest, KeptBitmapsAreFoundAgainUntilPurged) {
    Cache.SetKeepCached(true);
    CCBitmap* first = Cache.GetBitmap(10);
    Cache.Release(first);
    // A kept bitmap without references does not count as a used slot, though it can still be
    // found.
    EXPECT_EQ(Cache.UsedSlots(), 0);
    EXPECT_EQ(Cache.GetBitmap(10), first); // revived, not loaded again
    Cache.Release(first);
    // Get-release cycles of many ids do not fill the table with unreachable bitmaps.
    for (int round = 0; round < 3; ++round)
        for (uint32_t id = 1000; id < 1000 + CCBitmapCache::Capacity - 1; ++id)
            Cache.Release(Cache.GetBitmap(id));
    // The Capacity - 1 tiny ids and id 10 together make exactly Capacity bitmaps.
    EXPECT_NE(Cache.GetBitmap(10), nullptr);
    Cache.Release(first);
    Cache.SetKeepCached(false); // purges
    EXPECT_EQ(Cache.FindSlotById(10), CCBitmapCache::Capacity);
}

// The hook is a plain function pointer and carries no data of its own, so it reports through this
// global.
uint8_t HookedBlue = 0;
// Stores the first byte of the pixels, which is blue. Wide has blue 10, so 10 means the hook ran
// and 0 that it did not run since the last reset.
void Hook(uint8_t* pixels, CCBitmapInfoHeader*) {
    HookedBlue = pixels[0];
}

TEST_F(BitmapCacheTest, ResourceBitmapsGoThroughTheHookOnce) {
    SetBitmapHook(0, &Hook);
    HookedBlue = 0;
    CCBitmap* a = Cache.GetBitmap(10);
    EXPECT_EQ(HookedBlue, 10);
    HookedBlue = 0;
    CCBitmap* b = Cache.GetBitmap(10);
    EXPECT_EQ(HookedBlue, 0); // cached: not loaded again
    // The hook outlives the fixture; left in place, it would run for bitmaps loaded by later
    // tests.
    SetBitmapHook(0, CCPixelLoadHook{nullptr});
    Cache.Release(a);
    Cache.Release(b);
}

TEST_F(BitmapCacheTest, ABitmapForWhenItIsDrawnIsDecodedOnceAtItsFirstDrawOrPlainRequest) {
    SetBitmapHook(0, &Hook);
    HookedBlue = 0;
    CCBitmap* later = Cache.GetBitmapWhenDrawn(10);
    ASSERT_NE(later, nullptr);
    // Its size and depth are there at once, its pixels not yet.
    EXPECT_TRUE(later->Valid);
    EXPECT_EQ(later->Width, 120);
    EXPECT_EQ(later->Height, 8);
    EXPECT_TRUE(later->Is32Bit);
    EXPECT_EQ(later->Pixels, nullptr);
    EXPECT_EQ(HookedBlue, 0);

    CCBitmap target;
    target.CreateDIB(120, 8);
    CCDrawContext context(&target);
    context.DrawBitmap(later, {0, 0}, {0, 0}, {0, 0});
    EXPECT_EQ(HookedBlue, 10);
    ASSERT_NE(later->Pixels, nullptr);
    // The last pixel shows that the whole 120 x 8 area was drawn. Wide is opaque, so its blue 10
    // and red 30 arrive unchanged.
    EXPECT_EQ(target.PixelAt(119, 7)[0], 10);
    EXPECT_EQ(target.PixelAt(119, 7)[2], 30);
    HookedBlue = 0;
    context.DrawBitmap(later, {0, 0}, {0, 0}, {0, 0});
    EXPECT_EQ(HookedBlue, 0); // decoded once

    // A plain request for a bitmap still waiting for its draw gets its pixels.
    CCBitmap* waiting = Cache.GetBitmapWhenDrawn(1000);
    CCBitmap* plain = Cache.GetBitmap(1000);
    EXPECT_EQ(waiting, plain);
    ASSERT_NE(plain->Pixels, nullptr);
    EXPECT_EQ(plain->PixelAt(0, 0)[0], 1);
    SetBitmapHook(0, CCPixelLoadHook{nullptr});
    // waiting and plain are the same bitmap, released twice because two requests took two
    // references.
    for (CCBitmap* b : {later, waiting, plain})
        Cache.Release(b);
}

TEST_F(BitmapCacheTest, TwoThreadsAskingForOneNewIdShareOneBitmap) {
    CCBitmap* seen[2] = {};
    // Each thread writes its own element, and both are joined before the elements are read, so
    // only the cache itself is shared between running threads.
    std::thread first([&] { seen[0] = Cache.GetBitmap(10); });
    std::thread second([&] { seen[1] = Cache.GetBitmap(10); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(Cache.RefCountOf(seen[0]), 2u);
    EXPECT_EQ(Cache.UsedSlots(), 1);
}

TEST(BitmapCacheGlobal, ExistsBetweenCreateAndDelete) {
    EXPECT_EQ(GetBitmapCache(), nullptr);
    CCBitmapCache* cache = CreateBitmapCache();
    EXPECT_EQ(GetBitmapCache(), cache);
    DeleteBitmapCache();
    EXPECT_EQ(GetBitmapCache(), nullptr);
}

} // namespace

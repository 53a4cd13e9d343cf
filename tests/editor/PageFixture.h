#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/BriskoProcess.h"
#include "editor/CBackPage.h"
#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCFramework.h"
#include "framework/controls/CControl.h"
#include "platform/Backend.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "resources/Resources.h"
#include "tests/framework/CoreFixture.h"
#include "tests/support/AttachedPage.h"

// The bitmaps of the main page at the sizes the page's layout is written for, each one plain
// colour: the layout and the group tests check the page's code, not the art.
struct PageBitmapSize {
    uint32_t Id;
    int32_t Width;
    int32_t Height;
};

inline constexpr PageBitmapSize PageBitmapSizes[] = {
    {200, 640, 650}, {212, 60, 30},   {213, 60, 30},   {214, 60, 30},   {255, 110, 38},
    {230, 90, 29},   {235, 90, 29},   {234, 90, 29},   {231, 90, 29},   {565, 297, 59},
    {242, 128, 20},  {216, 46, 22},   {162, 36, 18},   {161, 36, 18},   {163, 56, 28},
    {203, 4096, 34}, {240, 300, 16},  {252, 28, 14},   {253, 40, 14},   {250, 99, 16},
    {572, 512, 205}, {573, 512, 137}, {201, 407, 41},  {202, 398, 31},  {165, 48, 24},
    {164, 48, 24},   {166, 48, 24},   {217, 40, 24},   {218, 40, 24},   {160, 36, 18},
    {170, 228, 40},  {171, 228, 40},  {172, 228, 40},  {173, 228, 40},  {174, 228, 40},
    {180, 21, 130},  {181, 21, 130},  {185, 21, 130},  {184, 21, 130},  {182, 44, 164},
    {183, 44, 164},  {186, 140, 164}, {187, 360, 164}, {188, 11, 11},   {581, 593, 2},
    {241, 34, 22},   {215, 56, 22},   {400, 561, 527}, {403, 556, 391}, {590, 396, 78},
    {591, 432, 78},  {592, 140, 17},  {593, 263, 88},  {594, 219, 195}, {595, 343, 78},
    {582, 80, 8},    {586, 56, 36},   {566, 24, 11},   {568, 33, 10},   {569, 61, 72},
    {571, 1, 246},   {575, 30, 10},   {577, 10, 8},    {578, 10, 8},    {583, 285, 40},
    {584, 24, 8},    {585, 51, 23},   {587, 55, 23},   {588, 33, 10},   {589, 32, 9},
};

// A packed 24-bit bitmap of one colour.
inline std::vector<uint8_t> MakePlainBitmap(int32_t width, int32_t height, uint32_t rgb) {
    CCBitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const int32_t row = (3 * width + 3) & ~3;
    header.biSizeImage = static_cast<uint32_t>(row * height);
    std::vector<uint8_t> dib(40 + static_cast<size_t>(row) * static_cast<size_t>(height), 0);
    header.Write(dib.data());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = dib.data() + 40 + static_cast<size_t>(y) * static_cast<size_t>(row) +
                         static_cast<size_t>(x) * 3;
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    return dib;
}

// Every page bitmap in a resource module of its own, searched before the program's.
class PageBitmaps {
public:
    PageBitmaps() {
        for (const PageBitmapSize& size : PageBitmapSizes) {
            // A colour of its own per id, so that a probe can tell which bitmap it sees.
            const uint32_t rgb = 0x202020 + (size.Id * 0x010305 & 0x7F7F7F);
            Data.push_back(MakePlainBitmap(size.Width, size.Height, rgb));
            Module.Add(resources::ResourceType::Bitmap, size.Id, Data.back());
        }
        GetBitmapCache()->AddModule(&Module);
    }
    ~PageBitmaps() {
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->RemoveModule(&Module);
    }
    PageBitmaps(const PageBitmaps&) = delete;
    PageBitmaps& operator=(const PageBitmaps&) = delete;

private:
    std::vector<std::vector<uint8_t>> Data;
    resources::ResourceModule Module;
};

class PageFramework {
public:
    PageFramework() { InitFramework(); }
    ~PageFramework() { ExitFramework(); }
    PageFramework(const PageFramework&) = delete;
    PageFramework& operator=(const PageFramework&) = delete;
};

// The main page built as the editor builds it, in a headless page manager with the device
// model as its process object. The test holds the manager's lock throughout.
class PageTest : public ::testing::Test {
protected:
    explicit PageTest(bool build = true) {
        test_support::AttachToPageWindow(Manager, Process);
        if (build)
            Build();
    }
    void Build() {
        Page = new CBackPage({0, 0, 640, 650}, CBackPage::BackgroundBitmapId, &Manager);
        Manager.AddChild(Page);
    }

    CControl* Control(uint32_t id) { return Page->FindControl(id); }
    // A change as the user makes it: notified, so it passes the page's reactions.
    void Change(uint32_t id, int32_t value) {
        CControl* control = Control(id);
        ASSERT_NE(control, nullptr) << "no control " << id;
        control->SetValue(value, {.Notify = true, .Redraw = true});
    }
    // Shown on screen: the object and every ancestor visible and group-visible.
    static bool Shown(const CCPageObject* object) {
        for (; object; object = object->Parent)
            if (!object->Visible || !object->GroupVisible)
                return false;
        return true;
    }
    bool ShownId(uint32_t id) { return Shown(Control(id)); }

    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    PageFramework Framework;
    PageBitmaps Bitmaps;
    BriskoProcess Process;
    TestManager Manager{640, 650};
    CCAutoLock Held{Manager.Lock};
    CBackPage* Page = nullptr;
};

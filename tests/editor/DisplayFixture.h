#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFramework.h"
#include "framework/CCPageObject.h"
#include "platform/Backend.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Pixels.h"

// The framework started over the headless backend, a resource module for the test's own
// bitmaps, a container that places the display as a page would, and a target to draw into.
class DisplayTest : public ::testing::Test {
protected:
    static constexpr int32_t TargetWidth = 400;
    static constexpr int32_t TargetHeight = 260;

    DisplayTest() {
        InitFramework();
        GetBitmapCache()->AddModule(&Module);
        Container.Frame = {10, 20, TargetWidth, TargetHeight};
        Clear();
    }
    ~DisplayTest() override {
        // The displays go before the framework that their bitmaps and fonts come from.
        while (Container.FirstChild)
            delete Container.FirstChild;
        GetBitmapCache()->RemoveModule(&Module);
        ExitFramework();
        for (const auto& [id, bytes] : Hidden)
            resources::ProgramModule().Add(resources::ResourceType::Bitmap, id, bytes);
    }

    // Takes a bitmap of the program's own skin away for the test's lifetime, so that the test can
    // see what a display does without it.
    void HideProgramBitmap(uint32_t id) {
        auto& program = resources::ProgramModule();
        const auto bytes = program.Find(resources::ResourceType::Bitmap, id);
        if (!bytes.data())
            return;
        Hidden.emplace_back(id, bytes);
        program.Remove(resources::ResourceType::Bitmap, id);
    }

    void AddBitmap(uint32_t id, std::vector<uint8_t> dib) {
        Dibs.push_back(std::move(dib));
        Module.Add(resources::ResourceType::Bitmap, id, Dibs.back());
    }
    template <typename T> T* Place(T* display) {
        Container.AddChild(display);
        return display;
    }
    void Clear() { FillTarget(*Target.GetBitmap(), Backdrop); }
    void Draw(CCPageObject* display) { display->Draw(&Target); }
    // The colour of a pixel; the target is an off-screen context, whose alpha bytes count for
    // nothing.
    PixelBytes At(int32_t x, int32_t y) const {
        PixelBytes p = PixelOf(*Target.GetBitmap(), x, y);
        p.A = 255;
        return p;
    }
    // Pixels of a rectangle (right and bottom outside) that differ from the backdrop.
    int32_t Changed(const CCRect& rect) const {
        int32_t count = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                if (!(At(x, y) == Backdrop))
                    ++count;
        return count;
    }
    // With BRISKO_DUMP_DIR set, the target goes to that folder as a binary PPM (convert it to
    // PNG to look at it).
    void Dump(const std::string& name, const CCRect& rect) const {
        const char* folder = std::getenv("BRISKO_DUMP_DIR");
        if (!folder)
            return;
        const std::string path = std::string(folder) + "/" + name + ".ppm";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return;
        std::fprintf(file, "P6\n%d %d\n255\n", rect.Width(), rect.Height());
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x) {
                const PixelBytes p = At(x, y);
                const uint8_t rgb[3] = {p.R, p.G, p.B};
                std::fwrite(rgb, 1, 3, file);
            }
        std::fclose(file);
    }

    static constexpr PixelBytes Backdrop{1, 2, 3, 255};
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    std::list<std::vector<uint8_t>> Dibs;
    std::vector<std::pair<uint32_t, std::span<const uint8_t>>> Hidden;
    resources::ResourceModule Module;
    CCPageObject Container;
    CCDrawContext Target{uint16_t(TargetWidth), uint16_t(TargetHeight)};
};

inline bool Near(const PixelBytes& a, const PixelBytes& b, int32_t tolerance) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

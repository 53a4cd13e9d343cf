#pragma once

#include <cstdint>
#include <memory>

#include "base/CCMsg.h"
#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "platform/Event.h"
#include "platform/Window.h"
#include "tests/support/Pixels.h"

// A page manager over a real platform window: it draws into a back buffer and presents it, and
// its window's events take the program's own path into the page (DispatchPlatformEvent).
class WindowHost : public CCPageManager {
public:
    WindowHost(int32_t left, int32_t top, int32_t width, int32_t height)
        : CCPageManager(0, 0, width, height),
          Buffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height)) {
        platform::WindowDesc desc{
            platform::WindowKind::Main, "Kestro Brisko", left, top, width, height};
        desc.Visible = true;
        Window = platform::CreateWindow(desc);
        Context = &Buffer;
        DrawingEnabled = 1;
        WindowReady = 1;
        platform::SetWindowHandler(
            Window, [this](const platform::Event& event) { DispatchPlatformEvent(event); });
    }
    ~WindowHost() override {
        platform::SetWindowHandler(Window, nullptr);
        StopFades();
        Fader.Shutdown();
        Context = nullptr;
        platform::DestroyWindow(Window);
    }

    void CopyToScreen(const CCRect& rect) override {
        const CCBitmap* bitmap = Buffer.GetBitmap();
        platform::BackBufferView view{bitmap->Pixels, bitmap->Width, bitmap->Height,
                                      bitmap->RowBytes()};
        platform::PresentRect(Window, view, rect);
        ++Presents;
    }
    void DrawAll() {
        CCAutoLock lock(Lock);
        DrawObject(&Buffer, nullptr);
        CopyToScreen(Frame);
    }
    // 0xRRGGBB of a back-buffer pixel.
    uint32_t Pixel(int32_t x, int32_t y) const { return RgbAt(*Buffer.GetBitmap(), x, y); }

    CCDrawContext Buffer;
    int Presents = 0;
};

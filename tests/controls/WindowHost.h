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

// A page manager over a real platform window, with the part of the window procedure that the
// controls rely on: it draws into a back buffer and presents it, turns the window's mouse,
// wheel and timer events into framework messages under its lock, takes the mouse capture from
// a press to its release, and ends the page's drag when the window loses the capture.
class WindowHost : public CCPageManager {
public:
    WindowHost(int32_t left, int32_t top, int32_t width, int32_t height)
        : CCPageManager(0, 0, width, height),
          Buffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height)) {
        platform::WindowDesc desc{platform::WindowKind::Main, "Kestro Brisko", left, top, width,
                                  height};
        desc.Visible = true;
        Window = platform::CreateWindow(desc);
        Context = &Buffer;
        DrawingEnabled = 1;
        WindowReady = 1;
        platform::SetWindowHandler(Window, [this](const platform::Event& event) { OnEvent(event); });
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
    uint32_t Pixel(int32_t x, int32_t y) const {
        const uint8_t* p = Buffer.GetBitmap()->PixelAt(x, y);
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }

    void OnEvent(const platform::Event& event) {
        CCAutoLock lock(Lock);
        switch (event.Type) {
        case platform::EventType::MouseDown:
        case platform::EventType::MouseDoubleClick:
            if (event.Button != platform::MouseButton::Left)
                return;
            platform::SetMouseCapture(Window, true);
            Mouse(event, event.Type == platform::EventType::MouseDown ? CCMSG_LBUTTONDOWN
                                                                      : CCMSG_LBUTTONDBLCLK);
            return;
        case platform::EventType::MouseUp:
            if (event.Button != platform::MouseButton::Left)
                return;
            Mouse(event, CCMSG_LBUTTONUP);
            platform::SetMouseCapture(Window, false);
            return;
        case platform::EventType::MouseMove:
            Mouse(event, CCMSG_MOUSEMOVE);
            return;
        case platform::EventType::Wheel:
            Mouse(event, CCMSG_MOUSEWHEEL);
            return;
        case platform::EventType::CaptureLost:
            OnCaptureLost();
            return;
        case platform::EventType::Timer: {
            if (Platform)
                Platform->BeforeTick(event.TimerId);
            CCMsg tick(CCMSG_TIMER, event.TimerId);
            DispatchMessage(&tick);
            return;
        }
        case platform::EventType::Paint:
            CopyToScreen(event.Rect);
            return;
        default:
            return;
        }
    }

    CCDrawContext Buffer;
    int Presents = 0;

private:
    void Mouse(const platform::Event& event, uint16_t code) {
        CCMouseMsg message(code, event.Client.x, event.Client.y);
        message.ScreenX = event.Screen.x;
        message.ScreenY = event.Screen.y;
        message.Shift = event.Shift ? 1 : 0;
        message.Ctrl = event.Ctrl ? 1 : 0;
        if (code == CCMSG_MOUSEWHEEL)
            message.Param1 = static_cast<uint32_t>(event.WheelDelta);
        DispatchMessage(&message);
    }
};

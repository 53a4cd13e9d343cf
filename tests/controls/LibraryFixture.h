#pragma once

#include <functional>
#include <list>
#include <vector>

#include "ControlFixture.h"
#include "framework/CCBitmapCache.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/modal/ModalScript.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"

// Records the reports that controls send up (values, list rows, long presses) and takes them;
// everything else goes on to the page manager.
class MessageLog : public CCPageObject {
public:
    using CCPageObject::CCPageObject;
    bool OnMessage(CCMsg* message) override {
        switch (message->Code) {
        case CCMSG_VALUE_CHANGED:
        case CCMSG_LIST_ROW_EDITED:
        case CCMSG_LIST_ROW_SELECTED:
        case CCMSG_LIST_ROW_ADDED:
        case CCMSG_TABLE_ROW_CHECKED:
        case CCMSG_ENABLE_CHOICES:
            break;
        default:
            return false;
        }
        Codes.push_back(message->Code);
        Sent.push_back(*message);
        return true;
    }
    int Count(uint16_t code) const {
        int n = 0;
        for (uint16_t c : Codes)
            n += c == code;
        return n;
    }
    std::vector<uint16_t> Codes;
    std::vector<CCMsg> Sent;
};

// The control fixture with bitmaps made in the test, and the window's timer ticks delivered to
// the page as the window procedure does, on the virtual clock.
class LibraryTest : public ControlTest {
protected:
    LibraryTest() {
        GetBitmapCache()->AddModule(&Module);
        platform::SetWindowHandler(Manager.Window, [this](const platform::Event& event) {
            if (event.Type != platform::EventType::Timer)
                return;
            Manager.Platform->BeforeTick(event.TimerId);
            CCMsg tick(CCMSG_TIMER, event.TimerId);
            Manager.DispatchMessage(&tick);
        });
        platform::headless::ResetModalScript();
    }
    ~LibraryTest() override {
        platform::SetWindowHandler(Manager.Window, nullptr);
        GetBitmapCache()->RemoveModule(&Module);
        platform::headless::ResetModalScript();
    }

    // A 24-bit bitmap whose pixel (x, y) has the colour the function gives (0xRRGGBB).
    void AddBitmap(uint32_t id, int32_t width, int32_t height,
                   const std::function<uint32_t(int32_t, int32_t)>& colour) {
        std::vector<PixelBytes> pixels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t rgb = colour(x, y);
                pixels.push_back({static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                  static_cast<uint8_t>(rgb >> 16), 255});
            }
        Dibs.push_back(MakePackedDIB(width, height, 24, pixels));
        Module.Add(resources::ResourceType::Bitmap, id, Dibs.back());
    }
    void AddSolid(uint32_t id, int32_t width, int32_t height, uint32_t rgb) {
        AddBitmap(id, width, height, [rgb](int32_t, int32_t) { return rgb; });
    }
    // Frames side by side, each of one colour.
    void AddStrip(uint32_t id, int32_t frameWidth, int32_t height,
                  const std::vector<uint32_t>& frames) {
        AddBitmap(id, frameWidth * static_cast<int32_t>(frames.size()), height,
                  [frames, frameWidth](int32_t x, int32_t) { return frames[x / frameWidth]; });
    }

    // Runs the virtual clock on in steps, delivering the ticks that fall due.
    void RunMs(uint32_t milliseconds, uint32_t step = 10) {
        for (uint32_t done = 0; done < milliseconds; done += step) {
            platform::headless::AdvanceMs(step);
            platform::DispatchPending();
        }
    }

    static CCMouseMsg At(uint16_t code, int32_t x, int32_t y, int32_t screenX = 0,
                         int32_t screenY = 0) {
        CCMouseMsg message = Mouse(code, x, y);
        message.ScreenX = screenX;
        message.ScreenY = screenY;
        return message;
    }
    static CCMouseMsg Wheel(int32_t x, int32_t y, int32_t delta) {
        CCMouseMsg message = Mouse(CCMSG_MOUSEWHEEL, x, y);
        message.Param1 = static_cast<uint32_t>(delta);
        return message;
    }
    std::vector<uint32_t> SentValues() {
        std::vector<uint32_t> values;
        for (const CCMsg& message : TakeSent())
            if (message.Code == CCMSG_VALUE_CHANGED)
                values.push_back(message.Param2);
        return values;
    }
    // Whether the timer was running; it is stopped by the asking.
    bool StopTimer(uint32_t id) { return platform::KillTimer(Manager.Window, id); }

    std::list<std::vector<uint8_t>> Dibs;
    resources::ResourceModule Module;
};

/*
 * Gives the framework tests a page manager that draws into memory, a page object that logs what
 * reaches it, and a fixture on the headless backend. A test hangs Probe objects under a
 * TestManager, sends messages or runs fades, and compares the logs, counters and pixels. Copies
 * have their own mutex because the fade thread can make them; the other logs have none, so a test
 * with that thread running reads them under the manager's Lock.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPageManager.h"
#include "framework/CCPageObject.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "tests/support/Pixels.h"

// A manager over an off-screen back buffer that records what it copies to the screen and what
// reaches its own handler.
class TestManager : public CCPageManager {
public:
    TestManager(int32_t width, int32_t height)
        : CCPageManager(0, 0, width, height),
          Buffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height)) {
        Context = &Buffer;
        DrawingEnabled = 1;
        WindowReady = 1;
    }
    // The host ends the fades before its back buffer and its CopyToScreen go.
    ~TestManager() override {
        StopFades();
        Fader.Shutdown();
        // Buffer is destroyed before the base destructor runs, which would otherwise still hold a
        // pointer to it.
        Context = nullptr;
    }

    void CopyToScreen(const CCRect& rect) override {
        std::lock_guard<std::mutex> guard(CopiesMutex);
        Copies.push_back(rect);
    }
    bool HandleMessage(CCMsg* message) override {
        Handled.push_back(message->Code);
        // The code is logged before this, so a message that OnHandle takes still counts although
        // the base class does not see it.
        if (OnHandle && OnHandle(message))
            return true;
        return CCPageManager::HandleMessage(message);
    }
    int CountHandled(uint16_t code) const {
        int n = 0;
        for (uint16_t c : Handled)
            n += c == code;
        return n;
    }

    std::vector<CCRect> TakeCopies() {
        std::lock_guard<std::mutex> guard(CopiesMutex);
        std::vector<CCRect> copies;
        // The swap leaves Copies empty, so the next call returns just the copies made since this
        // one.
        copies.swap(Copies);
        return copies;
    }
    // 0xRRGGBB of a back-buffer pixel.
    uint32_t Pixel(int32_t x, int32_t y) const { return RgbAt(*Buffer.GetBitmap(), x, y); }
    void FillBuffer(uint32_t rgb) { FillRgb(*Buffer.GetBitmap(), rgb); }
    // Draws the whole tree as the host does once after opening.
    void DrawAll() {
        CCAutoLock lock(Lock);
        DrawObject(&Buffer, nullptr);
    }

    CCDrawContext Buffer;
    std::vector<uint16_t> Handled;
    std::function<bool(CCMsg*)> OnHandle;

private:
    std::mutex CopiesMutex;
    std::vector<CCRect> Copies;
};

inline CCColour Rgb(uint32_t rgb) {
    // The casts keep the low byte of each shift: 0xFF8000 gives 255, 128, 0.
    return CCColour{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb), 255};
}

// A page object that fills its frame with one colour and records the messages it receives; it
// handles the codes it is told to.
class Probe : public CCPageObject {
public:
    Probe(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb = 0,
          uint32_t id = CCID_NONE, uint16_t groups = 0)
        : CCPageObject(left, top, right, bottom, nullptr, id, groups), Rgb(rgb) {}

    void Draw(CCDrawContext* context) override {
        ++Draws;
        // Zero stands for no fill, though the draw is still counted. The global Rgb needs its
        // qualifier because the field hides it. Right and bottom are one less than the frame's, so
        // a frame from 10 to 20 fills 10 to 19.
        if (Rgb != 0)
            context->FillRect(CCBrush(::Rgb(Rgb)),
                              {Frame.left, Frame.top, Frame.right - 1, Frame.bottom - 1});
    }
    bool OnMessage(CCMsg* message) override {
        Codes.push_back(message->Code);
        return HandleAll || Claims(message->Code);
    }
    bool OnMouse(CCMouseMsg* message) override {
        Codes.push_back(message->Code);
        // A claim names this probe as the source and returns early, so it shows in Codes but not
        // in Taken.
        if (message->Code == CCMSG_HITPROBE && ClaimProbe && HitTest({message->X, message->Y})) {
            message->Source = this;
            return true;
        }
        if (message->Code == CCMSG_MOUSEMOVE && TakeHover && HitTest({message->X, message->Y})) {
            if (CCPageManager* manager = GetManager())
                manager->SetHover(this);
        }
        // HandleAll takes the message wherever the point lies; a listed code also needs the point
        // inside.
        const bool handled =
            HandleAll || (Claims(message->Code) && HitTest({message->X, message->Y}));
        if (handled)
            Taken.push_back(message->Code);
        return handled;
    }
    int TakenCount(uint16_t code) const {
        return static_cast<int>(std::count(Taken.begin(), Taken.end(), code));
    }
    void OnMoved() override { ++Moves; }
    uint32_t GetCursor(const CCPoint&) override { return Cursor; }

    int Count(uint16_t code) const {
        int n = 0;
        for (uint16_t c : Codes)
            n += c == code;
        return n;
    }
    bool Claims(uint16_t code) const {
        for (uint16_t c : HandledCodes)
            if (c == code)
                return true;
        return false;
    }

    uint32_t Rgb;
    int Draws = 0;
    int Moves = 0;
    bool HandleAll = false;
    bool ClaimProbe = false;
    bool TakeHover = false;
    uint32_t Cursor = 0;
    std::vector<uint16_t> HandledCodes;
    std::vector<uint16_t> Codes;
    std::vector<uint16_t> Taken;
};

inline CCMouseMsg Mouse(uint16_t code, int32_t x, int32_t y) {
    CCMouseMsg message;
    message.Code = code;
    message.X = x;
    message.Y = y;
    return message;
}

// Every core test runs on the headless backend with its virtual clock.
class CoreTest : public ::testing::Test {
protected:
    // As a member of the base fixture it is built before a derived fixture's members and destroyed
    // after them, so their windows and managers live wholly within the backend.
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
};

#pragma once

// A page manager over an off-screen back buffer, as the editor window has one, for the benches
// that draw the editor without a screen.

#include "framework/CCDrawContext.h"
#include "framework/CCPageManager.h"

namespace test_support {

class BufferedManager : public CCPageManager {
public:
    BufferedManager() : CCPageManager(0, 0, 640, 650), Buffer(640, 650) {
        Context = &Buffer;
        DrawingEnabled = 1;
        WindowReady = 1;
    }
    ~BufferedManager() override {
        StopFades();
        Fader.Shutdown();
        Context = nullptr;
    }
    void CopyToScreen(const CCRect&) override {}
    CCDrawContext Buffer;
};

} // namespace test_support

#pragma once

#include "framework/CCPageManager.h"

// Redraws are collected while the pedal's values reach the screen, and drawn and shown at once
// at the end.
class DeferredRedraw {
public:
    explicit DeferredRedraw(CCPageManager* editor) : Editor(editor) {
        if (Editor) {
            Editor->BeginDeferRedraw();
            Editor->HoldDrawing();
        }
    }
    ~DeferredRedraw() {
        if (Editor) {
            Editor->ReleaseDrawing();
            Editor->EndDeferRedraw();
        }
    }
    DeferredRedraw(const DeferredRedraw&) = delete;
    DeferredRedraw& operator=(const DeferredRedraw&) = delete;

private:
    CCPageManager* Editor;
};

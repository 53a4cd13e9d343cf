#pragma once

#include "platform/Event.h"

class CAudioEffect;

// The plug-in editor's own part: the effect it belongs to and the window it is opened in. The
// program's main window opens and closes it; nothing else of a plug-in host exists.
class AEffEditor {
public:
    explicit AEffEditor(CAudioEffect* effect) : Effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Opens the editor inside the parent window; false when its window could not be made.
    virtual bool open(platform::WindowId parent) {
        SystemWindow = parent;
        return true;
    }
    virtual void close() { SystemWindow = platform::NoWindow; }
    bool IsOpen() const { return SystemWindow != platform::NoWindow; }

protected:
    CAudioEffect* Effect = nullptr;
    // The parent window given to open.
    platform::WindowId SystemWindow = platform::NoWindow;
};

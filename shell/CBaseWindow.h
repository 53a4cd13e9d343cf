#pragma once

#include <cstdint>
#include <string>

#include "base/CCRect.h"
#include "platform/Event.h"

// The registry key of the program's own values (window position, switches, preferences).
constexpr const char* ApplicationSettingsKey = "SOFTWARE\\Kestro\\Brisko\\1.00";

// Double-word values under the program's key: true on success; a read is true only for an
// existing value of that type.
bool RegWriteDword(const char* name, uint32_t value);
bool RegReadDword(const char* name, uint32_t& value);

// A top-level window that keeps its position in the settings store: restored when it is made
// (or centred), saved when it goes.
class CBaseWindow {
public:
    CBaseWindow() = default;
    // Saves the position and destroys the window when it still exists.
    virtual ~CBaseWindow();
    CBaseWindow(const CBaseWindow&) = delete;
    CBaseWindow& operator=(const CBaseWindow&) = delete;

    // Makes the window (hidden) at its stored position; returns it, or NoWindow when it cannot
    // be made. A window that exists already is returned as it is.
    virtual platform::WindowId Create(const char* title);
    virtual void Destroy();
    // The window's events, after the common handling.
    virtual void WindowProc(const platform::Event& event) { (void)event; }
    virtual void OnCreated(platform::WindowId window) { (void)window; }

    void SetTopmost(bool on);
    // Raises the window above the other ordinary windows without making it topmost.
    void BringToFront();
    void BringToFrontWithChildren();
    void CentreOnScreen();
    bool RestorePosition();
    // Writes the position as (top << 16) | (left & 0xFFFF), each a signed 16-bit number. A
    // minimised window is saved where it last was while shown normally.
    void SavePosition();

    platform::WindowId Window = platform::NoWindow;
    std::string ClassName = "Brisko-Main-QDMRA-WKZN1";
    std::string PositionValueName = "MainWindow_p";
    bool ShuttingDown = false;
    int32_t Left = 100;
    int32_t Top = 100;
    int32_t Width = 50;
    int32_t Height = 50;
    bool AcceptFiles = false;
    bool Topmost = false;
    int32_t RaiseGuard = 0;
    bool CentreWhenNoPosition = false;

protected:
    // Remembers where the window is while it is shown normally. With trustMinimised, a
    // minimised window's position counts when it still lies on the screen (as it does on X11
    // right after minimising).
    void RememberNormalPosition(bool trustMinimised = false);

private:
    void StaticWindowProc(const platform::Event& event);

    bool HaveNormalPosition = false;
    CCPoint NormalPosition;
};

#pragma once

#include "base/CCRect.h"
#include "platform/Event.h"

#include <cstdint>
#include <string>
#include <vector>

// Controls and probes of the headless backend, for tests. Everything else is reached through the
// ordinary platform calls.
namespace platform::headless {

// The virtual clock. It starts at a fixed value near the wrap so that tests cross it early. When
// a loop has nothing left to deliver and a timer runs, the clock jumps to that timer's time (so a
// loop waiting for ticks ends at once); with no timer the loop waits for a post from another
// thread. SleepMs advances the clock by its amount.
void AdvanceMs(uint32_t milliseconds);
void SetNowMs(uint32_t now);

// Input as the desktop would deliver it to a top-level window (client point of that window;
// the screen point is worked out from the window's position). clicks 2 makes a press the second
// press of a double click.
void InjectMouseDown(WindowId window, MouseButton button, CCPoint client, int clicks = 1,
                     bool shift = false, bool ctrl = false);
void InjectMouseUp(WindowId window, MouseButton button, CCPoint client, bool shift = false,
                   bool ctrl = false);
void InjectMouseMove(WindowId window, CCPoint client, bool shift = false, bool ctrl = false);
// Wheel motion in notches (fractions from a touchpad are gathered into whole notches).
void InjectWheel(WindowId window, CCPoint client, float notches);
// A key; Return, Escape, Backspace and Tab also give their character when pressed, as on the
// desktop.
void InjectKey(WindowId window, uint32_t virtualKey, bool down);
void InjectText(WindowId window, const std::string& utf8);
void InjectDrop(WindowId window, const std::vector<std::string>& files);
void InjectClose(WindowId window);
// Any event, queued as it is (its window must be a top-level window for routing to apply).
void InjectEvent(const Event& event);

// The in-memory screen: what was presented to a top-level window, as 0x00RRGGBB, and whether
// the colour key makes the pixel transparent. Out of range or unknown window: 0 and true.
uint32_t ScreenPixel(WindowId window, int32_t x, int32_t y);
bool IsTransparent(WindowId window, int32_t x, int32_t y);
// Rectangles presented to a top-level window, in the order they reached the screen.
std::vector<CCRect> PresentedRects(WindowId window);
void ClearPresentedRects(WindowId window);

void SetScreenSize(int32_t width, int32_t height);

// While set, no top-level window can be made (on this backend and on any started later).
void RefuseTopLevelWindows(bool refuse);

// A log of the calls that leave no pixels: one line each, such as "capture 3 on",
// "cursor hand", "cursor image 302", "show -1", "warp 10 20", "drag 3", "timer set 3 4099 40",
// "timer kill 3 4099", "topmost 3 on", "raise 3", "minimise 3", "restore 3", "focus 3",
// "create window 3 640x650 at 100,100", "destroy window 3", "colour key 3", "present 3".
std::vector<std::string> CallLog();
void ClearCallLog();

// Cursor state as the desktop would see it.
bool CursorVisible();
CCPoint CursorPosition();

} // namespace platform::headless

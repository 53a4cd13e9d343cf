#pragma once

#include "base/CCRect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Windows are named by small numbers; 0 names no window.
using WindowId = uint32_t;
constexpr WindowId NoWindow = 0;

enum class EventType {
    MouseDown,        // a press; the second press of a double click comes as MouseDoubleClick
    MouseUp,          // only
    MouseDoubleClick, //
    MouseMove,
    Wheel,   // WheelDelta in units of 120 a notch, positive away from the user
    KeyDown, // Key holds a Windows virtual-key code
    KeyUp,
    Character,      // Character holds one Unicode code point of typed text
    Timer,          // TimerId
    FilesDropped,   // Files: every path of one drop, in order
    DevicesChanged, // the set of devices may have changed; sent to every top-level window
    Close,          // the user or the system asks the window to close
    Minimise,
    Restore,     // the window came back from being minimised
    Activate,    // Active: true when the window became the active one, false when it lost it
    CaptureLost, // the window held the mouse capture and lost it
    Paint,       // part of the window must be shown again (Rect, client coordinates)
    Task,        // Task runs on the window thread; Window may be NoWindow
    User,        // free for the program: Code and Data
};

enum class MouseButton { None, Left, Right, Middle };

// Windows virtual-key codes used by the translation of keys.
namespace vk {
constexpr uint32_t Back = 8;
constexpr uint32_t Tab = 9;
constexpr uint32_t Return = 13;
constexpr uint32_t Shift = 16;
constexpr uint32_t Control = 17;
constexpr uint32_t Menu = 18; // Alt
constexpr uint32_t Escape = 27;
constexpr uint32_t Space = 32;
constexpr uint32_t Prior = 33; // Page Up
constexpr uint32_t Next = 34;  // Page Down
constexpr uint32_t End = 35;
constexpr uint32_t Home = 36;
constexpr uint32_t Left = 37;
constexpr uint32_t Up = 38;
constexpr uint32_t Right = 39;
constexpr uint32_t Down = 40;
constexpr uint32_t Insert = 45;
constexpr uint32_t Delete = 46;
constexpr uint32_t Multiply = 0x6A;
constexpr uint32_t Add = 0x6B;
constexpr uint32_t Subtract = 0x6D;
constexpr uint32_t Decimal = 0x6E;
constexpr uint32_t Divide = 0x6F;
constexpr uint32_t F1 = 0x70; // F1 .. F12 follow in order

// The character that a key gives besides its key event, as the keyboard translation of Windows
// makes it (Return 13, Escape 27, Backspace 8, Tab 9); 0 for other keys.
constexpr uint32_t ControlCharacterOf(uint32_t key) {
    return key == Return || key == Escape || key == Back || key == Tab ? key : 0;
}
} // namespace vk

struct Event {
    EventType Type = EventType::User;
    WindowId Window = NoWindow;

    // Mouse events: the point in the window's client coordinates and on the screen, the button
    // (None for moves and the wheel) and the modifier states at the time of the event.
    MouseButton Button = MouseButton::None;
    CCPoint Client;
    CCPoint Screen;
    bool Shift = false;
    bool Ctrl = false;
    int32_t WheelDelta = 0;

    uint32_t Key = 0;       // KeyDown, KeyUp
    uint32_t Character = 0; // Character
    uint32_t TimerId = 0;   // Timer
    bool Active = false;    // Activate
    CCRect Rect;            // Paint
    std::vector<std::string> Files;
    std::function<void()> Task;
    uint32_t Code = 0; // User
    uint64_t Data = 0; // User

    // Input events are the ones a modal loop withholds from the windows it blocks.
    bool IsInput() const {
        switch (Type) {
        case EventType::MouseDown:
        case EventType::MouseUp:
        case EventType::MouseDoubleClick:
        case EventType::MouseMove:
        case EventType::Wheel:
        case EventType::KeyDown:
        case EventType::KeyUp:
        case EventType::Character:
        case EventType::FilesDropped:
            return true;
        default:
            return false;
        }
    }
    bool IsMouse() const {
        return Type == EventType::MouseDown || Type == EventType::MouseUp ||
               Type == EventType::MouseDoubleClick || Type == EventType::MouseMove ||
               Type == EventType::Wheel;
    }
};

using EventHandler = std::function<void(const Event&)>;

} // namespace platform

/*
 * Defines the message that page objects exchange and the codes that tell its kinds apart. The
 * sender picks a constructor, which fills some of the public fields and leaves the rest at zero or
 * null, then passes receivers a pointer to it. Mouse input uses a derived type that adds positions
 * and modifier keys, so one base pointer serves for both. Source and Pointer are borrowed: the
 * message frees neither.
 */
#pragma once

#include <cstdint>

class CCPageObject;

// Message codes: input at 0x101-0x10B, framework codes at 0x201-0x220.
enum : uint16_t {
    CCMSG_LBUTTONDOWN = 257,
    CCMSG_LBUTTONUP = 258,
    CCMSG_RBUTTONDOWN = 259,
    CCMSG_RBUTTONUP = 260,
    CCMSG_MOUSEMOVE = 261,
    CCMSG_MOUSEWHEEL = 262,
    CCMSG_KEYDOWN = 263,
    CCMSG_LBUTTONDBLCLK = 264,
    CCMSG_RBUTTONDBLCLK = 265,
    CCMSG_KEYUP = 266,
    CCMSG_HITPROBE = 267,
    CCMSG_PARAMETER_UPDATE = 513,
    CCMSG_VALUE_CHANGED = 514,
    CCMSG_INVALIDATE = 515,
    CCMSG_HOVER = 517,
    CCMSG_TIMER = 518,
    CCMSG_VALUE_FORWARDED = 519,
    CCMSG_ENABLE_BY_ID = 522,
    CCMSG_EDIT_COMMITTED = 525,
    CCMSG_EDIT_CANCELLED = 526,
    CCMSG_LIST_ROW_EDITED = 527,
    CCMSG_MODAL_CLOSED = 529,
    CCMSG_SHOW_GROUP_BY_ID = 530,
    CCMSG_FADE_DONE = 531,
    CCMSG_PREFERENCE_CHANGED = 532,
    CCMSG_LIST_ROW_SELECTED = 533,
    CCMSG_LIST_ROW_ADDED = 534,
    CCMSG_TABLE_ROW_CHECKED = 536,
    CCMSG_ENABLE_CHOICES = 544,
};

// Timers whose id is below this one tick once and are then killed; from here up they repeat.
constexpr uint32_t CCTIMER_FIRST_REPEATING = 4097;

// Keypad digits (virtual keys 96-105) travel as the characters '0' to '9'.
constexpr uint32_t CCMapKeyCode(uint32_t virtualKey) {
    // 96 becomes 48 ('0') and 105 becomes 57 ('9'); codes outside that range pass unchanged.
    return (virtualKey >= 96 && virtualKey <= 105) ? virtualKey - 48 : virtualKey;
}

// A message lives on its sender's stack for one delivery; receivers may write into it
// (the 267 claimant writes itself into Source).
class CCMsg {
public:
    CCPageObject* Source = nullptr;
    uint16_t Code = 0;
    uint32_t Param1 = 0;
    uint32_t Param2 = 0;
    float Value = 0.0f;
    void* Pointer = nullptr;
    // No constructor sets Disabled or Force, so a sender that needs them assigns them afterwards.
    uint8_t Disabled = 0;
    uint8_t Redraw = 0;
    uint8_t SelfOnly = 0;
    uint8_t Force = 0;

    CCMsg() = default;
    explicit CCMsg(uint16_t code) : Code(code) {}
    // Redraw depends on the overload: the code-only form and the one taking both param1 and a
    // pointer leave it 0. A literal 0 as second argument is ambiguous with the pointer overload;
    // 0u selects this one.
    CCMsg(uint16_t code, uint32_t param1) : Code(code), Param1(param1), Redraw(1) {}
    CCMsg(uint16_t code, uint32_t param1, uint32_t param2, float value, CCPageObject* source)
        : Source(source), Code(code), Param1(param1), Param2(param2), Value(value), Redraw(1) {}
    CCMsg(uint16_t code, uint32_t param1, float value, bool redraw)
        : Code(code), Param1(param1), Value(value), Redraw(redraw ? 1 : 0) {}
    CCMsg(uint16_t code, uint32_t param1, float value, CCPageObject* source)
        : Source(source), Code(code), Param1(param1), Value(value), Redraw(1) {}
    CCMsg(uint16_t code, CCPageObject* source, bool selfOnly)
        : Source(source), Code(code), Redraw(1), SelfOnly(selfOnly ? 1 : 0) {}
    CCMsg(uint16_t code, void* pointer) : Code(code), Pointer(pointer), Redraw(1) {}
    CCMsg(uint16_t code, uint32_t param1, void* pointer)
        : Code(code), Param1(param1), Pointer(pointer) {}
    // The third argument's type separates this from the float overload: a uint32_t lands in
    // Param2, a float in Value.
    CCMsg(uint16_t code, uint32_t param1, uint32_t param2, bool redraw)
        : Code(code), Param1(param1), Param2(param2), Redraw(redraw ? 1 : 0) {}

    virtual ~CCMsg() = default;
    CCMsg(const CCMsg&) = default;
    CCMsg& operator=(const CCMsg&) = default;
};

class CCMouseMsg : public CCMsg {
public:
    int32_t X = 0;
    int32_t Y = 0;
    int32_t ScreenX = 0;
    int32_t ScreenY = 0;
    uint8_t Shift = 0;
    uint8_t Ctrl = 0;

    CCMouseMsg() = default;
    // Runs the default base constructor, so Redraw stays 0; screen position and modifiers are set
    // afterwards.
    CCMouseMsg(uint16_t code, int32_t x, int32_t y) : X(x), Y(y) { Code = code; }
};

#pragma once

#include <cstdint>
#include <vector>

#include "framework/controls/CCOnOffButton.h"

// A press on a button of the given mode and starting value, released inside it or outside:
// the values it reports, in order, and the value it is left with.
struct PressCase {
    ButtonMode Mode;
    int32_t Initial;
    bool ReleaseInside;
    std::vector<uint32_t> Sent;
    int32_t Final;
};

// Every button that follows the press modes answers these alike.
inline const std::vector<PressCase>& PressCases() {
    static const std::vector<PressCase> cases = {
        {ButtonMode::Momentary, 0, true, {1, 0}, 0},  // momentary
        {ButtonMode::Momentary, 0, false, {1, 0}, 0}, // momentary released outside
        {ButtonMode::Toggle, 0, true, {1}, 1},        // toggle on
        {ButtonMode::Toggle, 1, true, {0}, 0},        // toggle off
        {ButtonMode::Toggle, 0, false, {}, 0},        // toggle released outside
        {ButtonMode::Trigger, 0, true, {1}, 0},      // trigger: one change to 1, then silently back
        {ButtonMode::Trigger, 0, false, {}, 0},      // trigger released outside
        {ButtonMode::SetOnly, 0, true, {1}, 1},      // set-only
        {ButtonMode::SetOnly, 1, true, {}, 1},       // set-only already on
        {ButtonMode::HoverTrigger, 0, true, {1}, 0}, // trigger with hover frame
    };
    return cases;
}

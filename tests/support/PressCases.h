#pragma once

#include <cstdint>
#include <vector>

// A press on a button of the given mode and starting value, released inside it or outside:
// the values it reports, in order, and the value it is left with.
struct PressCase {
    int32_t Mode;
    int32_t Initial;
    bool ReleaseInside;
    std::vector<uint32_t> Sent;
    int32_t Final;
};

// Every button that follows the press modes answers these alike.
inline const std::vector<PressCase>& PressCases() {
    static const std::vector<PressCase> cases = {
        {0, 0, true, {1, 0}, 0},  // momentary
        {0, 0, false, {1, 0}, 0}, // momentary released outside
        {1, 0, true, {1}, 1},     // toggle on
        {1, 1, true, {0}, 0},     // toggle off
        {1, 0, false, {}, 0},     // toggle released outside
        {2, 0, true, {1}, 0},     // trigger: one change to 1, then silently back
        {2, 0, false, {}, 0},     // trigger released outside
        {3, 0, true, {1}, 1},     // set-only
        {3, 1, true, {}, 1},      // set-only already on
        {4, 0, true, {1}, 0},     // trigger with hover frame
    };
    return cases;
}

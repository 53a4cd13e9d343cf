#pragma once

#include <cstdint>

#include "base/CCRect.h"

// The rectangles that the tab builders share. They are constants computed at compile time, one
// from the other, so no start-up order can leave one of them half made.

// The setlist, MIDI and device tab panels, in the tab container.
inline constexpr CCRect TabPanelRect{20, 45, 609, 585};
// The preset tab panel, in the tab container.
inline constexpr CCRect PresetPanelRect{18, 45, 611, 585};

// Each effect-module panel, in the preset panel: as wide as a tab panel less 8.
constexpr CCRect InitLayoutWidth() {
    return {10, 310, TabPanelRect.right - TabPanelRect.left - 8, 538};
}
inline constexpr CCRect ModulePanelRect = InitLayoutWidth();

// The first LFO section panel, in the LFO module panel: the panel's width and half its height
// less the gap between the sections.
constexpr CCRect InitLayoutOffsets() {
    return {155, 0, ModulePanelRect.right - ModulePanelRect.left,
            (ModulePanelRect.bottom - ModulePanelRect.top - 2) / 2};
}
inline constexpr CCRect LfoSectionRect = InitLayoutOffsets();

// Group bits of the children of an effect-module panel.
inline constexpr uint16_t GroupFixed = 1;
inline constexpr uint16_t GroupLo = 2;
inline constexpr uint16_t GroupHi = 4;
inline constexpr uint16_t GroupMidi = 8;
inline constexpr uint16_t GroupEnvelope = 16;
inline constexpr uint16_t GroupPedal = 32;

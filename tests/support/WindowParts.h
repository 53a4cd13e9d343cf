#pragma once

// Where the main window's parts are, in window coordinates, for the gui tests that drive the
// real program.

#include <cstdint>

#include "base/CCRect.h"

namespace test_support {

inline constexpr CCRect PresetNumberArea{50, 50, 160, 115};
inline constexpr CCPoint ThresholdKnob{291, 460};
inline constexpr CCPoint StoreButton{190, 112};
inline constexpr CCPoint StoreOkButton{259, 376};
inline constexpr CCPoint SetlistTab{88, 40};
// Where the label of the tab at this point lies, lit while the tab is shown.
inline constexpr CCRect TabLabel(CCPoint tab) {
    return {tab.x - 20, tab.y - 14, tab.x + 20, tab.y - 6};
}
// The setlist tab's backup and restore, the preset tab's export of its preset.
inline constexpr CCPoint ExportButton{397, 620};
inline constexpr CCPoint LoadButton{477, 620};
// The lit preset number.
inline constexpr std::uint32_t Amber = 0xFFAD00;

} // namespace test_support

#pragma once

#include <cstdint>
#include <cstdio>

// What the values of a few settings mean, where the program acts on them.

// The preset numbers: the factory presets first, then the user presets.
inline constexpr std::uint32_t FirstUserPreset = 100;
inline constexpr std::uint32_t UserPresetCount = 100;

constexpr bool IsUserPreset(std::int32_t preset) {
    return preset >= static_cast<std::int32_t>(FirstUserPreset);
}

// A preset's number as the program shows it: F00..F99 for the factory presets, P00..P99 for
// the user presets.
inline void FormatPresetNumber(std::uint32_t preset, char (&text)[16]) {
    if (preset < FirstUserPreset)
        std::snprintf(text, sizeof text, "F%02u", static_cast<unsigned>(preset));
    else
        std::snprintf(text, sizeof text, "P%02u",
                      static_cast<unsigned>((preset - FirstUserPreset) % UserPresetCount));
}

// The pedal's on/off modes (PedalOnOffMode), in the order of its menu.
enum class PedalOnOff : std::int32_t { Disabled = 0, OnOnly = 1, HeelSwitch = 2, ToeSwitch = 3 };

// The modes that switch at a point of the pedal's travel, which PedalOnOffParam sets.
constexpr bool SwitchesOnTravel(std::int32_t mode) {
    return mode >= static_cast<std::int32_t>(PedalOnOff::HeelSwitch);
}

// Where the LFO takes its tempo from (LfoTempoClock), in the order of its menu.
enum class TempoClock : std::int32_t { Tempo = 0, TapTempo = 1, MidiSync = 2 };

// The bypass modes (BypassMode), in the order of its menu.
enum class Bypass : std::int32_t { True = 0, Buffered = 1, Preset = 2 };

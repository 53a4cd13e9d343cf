/*
 * Supplies the labels that menus are filled from and turns raw numbers into names or shape codes,
 * all at compile time. A list without a value table is its own numbering: inserting or reordering
 * an entry changes what the values behind it mean. Where menu position and value have to differ, a
 * value table runs beside the labels and both are walked with one index. ControllerName folds 128
 * controller numbers onto two name tables, and the assertions at the end stop the build if the
 * names slip out of place. WaveformShape does the like for the waveform list, whose order it has
 * to follow.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/CLFOWaveform.h"

// The fixed lists that the main page's menus show; the item value is the index unless values
// are given beside the labels.

inline constexpr const char* ActiveSetlistItems[] = {
    "Off",       "Demo Mode", "Setlist A", "Setlist B", "Setlist C", "Setlist D", "Setlist E",
    "Setlist F", "Setlist G", "Setlist H", "Setlist I", "Setlist J", "Setlist K", "Setlist L"};

// "Omni" takes index 0, so from 1 on the index is the channel number as musicians count it: index
// 10 shows "10".
inline constexpr const char* MidiChannelInItems[] = {
    "Omni", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};

// Laid out like the input list, with "Off" in place of "Omni" at 0.
inline constexpr const char* MidiChannelOutItems[] = {
    "Off", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};

// Index 0 is "Global" and 1 to 16 are the channels, 17 entries in all. The preset tab passes the
// list to MakeMenu with CountOf, so the length follows the list.
inline constexpr const char* PresetMidiChannelItems[] = {"Global", "1",  "2",  "3",  "4",  "5",
                                                         "6",      "7",  "8",  "9",  "10", "11",
                                                         "12",     "13", "14", "15", "16"};

// Index = curve shape + 9.
inline constexpr const char* CurveItems[] = {
    "Lo 9",    "Lo 8",    "Lo 7",    "Lo 6",    "Lo 5",    "Lo 4",    "Lo 3",    "Lo 2",
    "Lo 1",    "Linear",  "Hi 1",    "Hi 2",    "Hi 3",    "Hi 4",    "Hi 5",    "Hi 6",
    "Hi 7",    "Hi 8",    "Hi 9",    "Lo-Hi 1", "Lo-Hi 2", "Lo-Hi 3", "Lo-Hi 4", "Lo-Hi 5",
    "Lo-Hi 6", "Lo-Hi 7", "Lo-Hi 8", "Lo-Hi 9", "Hi-Lo 1", "Hi-Lo 2", "Hi-Lo 3", "Hi-Lo 4",
    "Hi-Lo 5", "Hi-Lo 6", "Hi-Lo 7", "Hi-Lo 8", "Hi-Lo 9"};

inline constexpr const char* FootswitchFunctionItems[] = {
    "Preset Up", "Preset Down", "Tuner", "Tap Tempo", "MIDI momentary", "MIDI latched"};

inline constexpr const char* InstrumentItems[] = {"Guitar", "4-string Bass", "5-string Bass"};

inline constexpr const char* PedalOnOffItems[] = {"Disabled", "On only", "On/off (heel)",
                                                  "On/off (toe)"};

inline constexpr const char* BypassModeItems[] = {"True Bypass", "Buffered", "Preset Bypass"};

// Steps of half a second: index n is n * 0.5 s, so 3 is "1.5s" and the last, 8, is "4.0s"; 0 is
// "OFF".
inline constexpr const char* TimeItems[] = {"OFF",  "0.5s", "1.0s", "1.5s", "2.0s",
                                            "2.5s", "3.0s", "3.5s", "4.0s"};

inline constexpr const char* TempoClockItems[] = {"Tempo", "Tap tempo", "MIDI sync"};

// Runs from fastest to slowest, so a higher index means a slower rate; "x1" sits at index 6 of 0
// to 10.
inline constexpr const char* RateMultiplierItems[] = {"x16", "x8",  "x6",  "x4",  "x3",  "x2",
                                                      "x1",  "1/2", "1/4", "1/8", "1/16"};

// Each entry is 16 times the one at the same index of RateMultiplierItems: index 0 is x256 against
// x16, index 6 x16 against x1, index 10 x1 against 1/16. The two lists have to keep the same
// length and order for that to hold.
inline constexpr const char* FastRateMultiplierItems[] = {
    "x256", "x128", "x96", "x64", "x48", "x32", "x16", "x8", "x4", "x2", "x1"};

// The order is tied to the shapes array in WaveformShape; a new entry needs its shape at the same
// position there.
inline constexpr const char* WaveformItems[] = {"Sine",   "Triangle",  "Square", "Saw up",
                                                "Saw dn", "Trapezoid", "Random", "Classic"};

// What steers a module's controlled settings, as its source menu gives it: nothing (the fixed
// values), the expression pedal, the input's envelope or a MIDI controller.
enum ControlSource : int32_t {
    SourceNone = 0,
    SourcePedal = 1,
    // Missing from the compressor's menu, which is why that menu's positions and values part after
    // the pedal.
    SourceEnvelope = 2,
    SourceMidi = 3,
};

// Entry i belongs to entry i of CompressorSourceValues; the two have to grow together.
inline constexpr const char* CompressorSourceItems[] = {"No control", "Pedal", "MIDI"};
// "MIDI" is at index 2 but has the value SourceMidi, 3. With the index as its value it would read
// as SourceEnvelope.
inline constexpr uint32_t CompressorSourceValues[] = {SourceNone, SourcePedal, SourceMidi};

inline constexpr const char* SourceItems[] = {"No control", "Pedal", "Envelope", "MIDI"};
// These values equal their indexes, 0 to 3. Having them written out lets the preset tab fill this
// menu and the compressor's with the same loop.
inline constexpr uint32_t SourceValues[] = {SourceNone, SourcePedal, SourceEnvelope, SourceMidi};

// Takes the array by reference so that its length N is deduced; a plain pointer does not compile
// here. The count therefore has to be taken where the array itself is in sight, as ModuleTabs does
// before it keeps only pointers.
template <typename T, size_t N> constexpr uint32_t CountOf(const T (&)[N]) {
    return static_cast<uint32_t>(N);
}

// MIDI controller names; null where the controller has no name ("(undefined)" in the menus).
// The low table serves controllers 0 to 31 and again 32 to 63, the high one 64 to 127.
inline constexpr const char* ControllerNamesLow[32] = {
    "Bank Sel", "Mod Wheel", "Breath",   nullptr,    "Foot Pedal", "Porta.Time", "Data Entry",
    "Volume",   "Balance",   nullptr,    "Pan",      "Expression", "FX Ctrl 1",  "FX Ctrl 2",
    nullptr,    nullptr,     "Slider 1", "Slider 2", "Slider 3",   "Slider 4",   nullptr,
    nullptr,    nullptr,     nullptr,    nullptr,    nullptr,      nullptr,      nullptr,
    nullptr,    nullptr,     nullptr,    nullptr};

// Entry i is controller 64 + i: "Portamento Ctrl" at 20 is controller 84, "Effects Level" at 27 is
// 91. The null entries hold places, so removing one moves the names after it down by a controller.
inline constexpr const char* ControllerNamesHigh[64] = {"Sustain Pedal",
                                                        "Portamento Pedal",
                                                        "Sustenuto Pedal",
                                                        "Soft Pedal",
                                                        "Legato Pedal",
                                                        "Hold 2 Pedal",
                                                        "Sound Variation",
                                                        "Sound Timbre",
                                                        "Sound Release Time",
                                                        "Sound Attack Time",
                                                        "Sound Brightness",
                                                        "Sound Control 6",
                                                        "Sound Control 7",
                                                        "Sound Control 8",
                                                        "Sound Control 9",
                                                        "Sound Control 10",
                                                        "GP Button 1",
                                                        "GP Button 2",
                                                        "GP Button 3",
                                                        "GP Button 4",
                                                        "Portamento Ctrl",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "Effects Level",
                                                        "Tremulo Level",
                                                        "Chorus Level",
                                                        "Celeste Level",
                                                        "Phaser Level",
                                                        "Data Inc",
                                                        "Data Dec",
                                                        "NRPN (fine)",
                                                        "NRPN (coarse)",
                                                        "RPN (fine)",
                                                        "RPN (coarse)",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "All Snd Off",
                                                        "All Ctrl Off",
                                                        "Local on/off",
                                                        "All Notes Off",
                                                        "Omni Off",
                                                        "Omni On",
                                                        "Mono Mode",
                                                        "Poly Mode"};

// The name of MIDI controller 0..127, or null when it has none.
constexpr const char* ControllerName(uint32_t controller) {
    // The parameter is unsigned, so a negative number converted to it becomes huge and ends at the
    // final return instead of indexing before the table.
    if (controller < 32)
        return ControllerNamesLow[controller];
    // MIDI pairs controllers 32 to 63 with 0 to 31 as the fine and coarse halves of one value, so
    // 39 gives index 7 and reads "Volume" just as 7 does.
    if (controller < 64)
        return ControllerNamesLow[controller - 32];
    // The tests above have returned for everything below 64, so the subtraction cannot wrap: 64
    // gives index 0 and 127 gives 63.
    if (controller < 128)
        return ControllerNamesHigh[controller - 64];
    // From 128 on the result is the same null as for an unnamed controller; a caller cannot tell
    // the two apart.
    return nullptr;
}

// The waveform menu's index as the LFO display's shape code; an index outside the menu shows the
// sine, the menu's first entry.
constexpr LfoShape WaveformShape(int32_t index) {
    // The position here is the menu index, so the numeric codes of LfoShape are free to differ
    // from the menu's order.
    constexpr LfoShape shapes[] = {LfoShapeSine,   LfoShapeTriangle, LfoShapeSquare,
                                   LfoShapeSawUp,  LfoShapeSawDown,  LfoShapeTrapezoid,
                                   LfoShapeRandom, LfoShapeClassic};
    // The count is cast to signed so that a negative index compares as negative. Index 3 gives
    // LfoShapeSawUp; -1 and 8 both give the sine.
    return index >= 0 && index < static_cast<int32_t>(CountOf(shapes)) ? shapes[index]
                                                                       : LfoShapeSine;
}

// The numbers tested are the edges between named and unnamed runs: 19 and 20, 84 and 85, 101 and
// 102, 119 and 120, with 91 opening a run and 127 closing the table. An entry added or lost ahead
// of an edge shifts it and fails the build, where a list that is too short would otherwise just be
// padded with nulls.
static_assert(ControllerName(7) != nullptr && ControllerName(19) != nullptr &&
              ControllerName(20) == nullptr && ControllerName(84) != nullptr &&
              ControllerName(85) == nullptr && ControllerName(91) != nullptr &&
              ControllerName(101) != nullptr && ControllerName(102) == nullptr &&
              ControllerName(119) == nullptr && ControllerName(120) != nullptr &&
              ControllerName(127) != nullptr);

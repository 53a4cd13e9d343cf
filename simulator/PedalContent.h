#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the virtual pedal holds, kept by device address rather than by the editor's parameter
// numbers: this side knows the pedal, not the editor.
namespace simulator {

struct Range {
    std::int16_t Min = 0;
    std::int16_t Max = 0;
};

// A module field has a value for each of its three layers: its own, and the two ends (Lo, Hi)
// of the sweep of the module's control source.
struct Cell {
    std::int16_t Layers[3] = {0, 0, 0};
};

inline constexpr int FxSlots = 5;
inline constexpr int FxFields = 4;
inline constexpr int Modules = 5;
inline constexpr int ModuleFields = 19;
inline constexpr int PresetMidiFields = 4;
inline constexpr int GlobalFields = 34;
inline constexpr int UserPresets = 100;

struct PresetContent {
    std::int16_t Fx[FxSlots][FxFields] = {};
    Cell Module[Modules][2][ModuleFields] = {}; // [module][LFO section][field]
    std::int16_t Midi[PresetMidiFields] = {};
};

struct Preset {
    bool Used = false;
    std::string Tag;  // 3 characters
    std::string Name; // up to 20 characters
    PresetContent Content;
};

struct Setlist {
    bool Flag = false;
    std::string Name; // up to 32 bytes, not necessarily terminated
    std::vector<std::uint8_t> Presets;
    std::vector<std::uint8_t> Programs;
};

// Which addresses exist. Module fields: gate 0..3, compressor 0..4, LFO section 0 0..18 and
// section 1 5..14, 16 and 18, volume 0..11, limiter 0..1.
bool FxFieldExists(int slot, int field);
bool ModuleFieldExists(int module, int section, int field);
bool PresetMidiFieldExists(int field);
bool GlobalFieldExists(int field);

// The address of every setting the pedal keeps (command, A, B, flag), in the order of its
// fields: the preset's MIDI, the effect slots, the modules by section, the global settings.
struct SettingAddress {
    int Command;
    int A;
    int B;
    int Flag;
};
std::vector<SettingAddress> SettingAddresses();

Range FxRange(int field);
Range ModuleRange(int module, int field);
Range PresetMidiRange(int field);
Range GlobalRange(int field);
// Fields that a module's control source can sweep between its Lo and Hi values.
bool ModuleFieldModulatable(int module, int field);

std::int16_t GlobalDefault(int field);

// Factory content: presets with their names and tags, a default for new user slots.
int FactoryPresetCountDefault();
Preset FactoryPreset(int number);
PresetContent DefaultContent();
Preset ExampleUserPreset(int slot); // a few slots hold presets out of the box
std::vector<Setlist> DefaultSetlists(int count, int slots);

std::int16_t Clamp(std::int16_t value, Range range);

} // namespace simulator

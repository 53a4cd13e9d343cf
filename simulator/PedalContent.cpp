/*
 * Supplies the made-up contents of the simulated pedal: which settings exist, the range of each,
 * and the presets and setlists it starts with. The existence checks decide which module cells the
 * address list names and the preset builders fill, so these agree on one set of fields. Factory
 * presets start from the default content and overwrite it with values hashed from the preset
 * number, so the same number gives the same preset on every run. The tables are constant and no
 * function keeps state between calls.
 */
#include "simulator/PedalContent.h"

#include <cstdio>

#include "base/WireConstants.h"

namespace simulator {
namespace {

// Ranges by field; module fields by module. The texts beside them are what the pedal's own
// display calls them.
constexpr Range FxRanges[FxFields] = {
    {0, 1}, {0, 3}, {0, 15}, {0, 127}}; // enable, source, envelope field, CC
// A table's index is the field number. The lengths of the gate, compressor, volume and limiter
// tables (4, 5, 12, 2) recur as bounds in ModuleRangeRef and ModuleFieldExists, so a new field has
// to be entered in all three places.
constexpr Range GateRanges[4] = {
    {0, 100}, {-80, 0}, {1, 1000}, {1, 2000}}; // amount, threshold, attack, release
constexpr Range CompressorRanges[5] = {{0, 100}, {-60, 0}, {1, 20}, {1, 500}, {0, 100}};
constexpr Range LfoRanges[ModuleFields] = {
    {0, 2},      // 0 tempo clock
    {0, 100},    // 1 level
    {300, 3000}, // 2 tempo, tenths of a beat per minute
    {0, 1},      // 3 duo
    {0, 1},      // 4 retrigger
    {0, 1000},   // 5 rate, tenths of a hertz
    {0, 100},    // 6 depth
    {0, 100},    // 7 phase
    {0, 10},     // 8 rate multiplier
    {0, 7},      // 9 waveform
    {0, 100},    // 10 trapezoid rise
    {0, 100},    // 11 trapezoid fall
    {-50, 50},   // 12 symmetry
    {0, 100},    // 13 smoothing
    {0, 100},    // 14 offset
    {0, 1},      // 15 optical
    {0, 127},    // 16 MIDI controller
    {0, 1},      // 17 fast
    {0, 127},    // 18 MIDI range
};
constexpr Range VolumeRanges[12] = {
    {0, 100}, {-9, 27}, {0, 1},   {0, 100}, {1, 500}, {1, 500},
    {0, 100}, {1, 500}, {0, 100}, {0, 127}, {0, 1},   {0, 1},
};
constexpr Range LimiterRanges[2] = {{-200, 0}, {0, 100}};
constexpr Range PresetMidiRanges[PresetMidiFields] = {{0, 16}, {0, 127}, {0, 127}, {0, 127}};
constexpr Range GlobalRanges[GlobalFields] = {
    {0, 127}, {0, 2},   {0, 127}, {0, 2},     {0, 3},   {0, 100}, {0, 8},   {0, 127}, {0, 127},
    {0, 16},  {0, 16},  {0, 1},   {0, 127},   {0, 127}, {0, 127}, {0, 127}, {0, 127}, {0, 127},
    {0, 127}, {0, 1},   {0, 199}, {430, 450}, {0, 127}, {0, 13},  {0, 1},   {0, 1},   {0, 1},
    {0, 1},   {-9, 27}, {0, 5},   {0, 5},     {0, 127}, {0, 127}, {0, 1},
};
// Runs parallel to GlobalRanges by index, and nothing clamps these values on the way out, so each
// must lie in its range: entry 21 is 440 within 430 to 450.
constexpr std::int16_t GlobalDefaults[GlobalFields] = {
    40, 0,  0, 0, 0,   50, 2, 0, 0, 1, 1, 1, 11, 64, 80, 81, 82,
    83, 84, 0, 0, 440, 85, 0, 0, 0, 0, 0, 0, 0,  1,  86, 87, 0,
};

struct FactoryName {
    const char* Tag;
    const char* Name;
};
// Four groups of ten, and the order matters: FactoryPreset takes number / 10 as the bank, so
// entries 10 to 19 get the pedal routing and 20 to 29 the envelope routing.
constexpr FactoryName FactoryNames[40] = {
    {"OVW", "Clean Boost"},       {"OVW", "Smooth Squeeze"},   {"OVW", "Slow Tremolo"},
    {"OVW", "Volume Swell"},      {"OVW", "Gated Rhythm"},     {"OVW", "Vintage Vibe"},
    {"OVW", "Dynamic Lead"},      {"OVW", "Ambient Wash"},     {"OVW", "Tight Funk"},
    {"OVW", "Full Chain"},        {"PTR", "Pedal Trem Slow"},  {"PTR", "Pedal Trem Fast"},
    {"PTR", "Pedal Square Chop"}, {"PTR", "Pedal Sine Deep"},  {"PTR", "Pedal Harmonic"},
    {"PTR", "Pedal Trapezoid"},   {"PTR", "Pedal Ramp Up"},    {"PTR", "Pedal Ramp Down"},
    {"PTR", "Pedal Duo Stereo"},  {"PTR", "Pedal Optical"},    {"ETR", "Envelope Soft"},
    {"ETR", "Envelope Hard"},     {"ETR", "Envelope Attack"},  {"ETR", "Envelope Release"},
    {"ETR", "Envelope Pulse"},    {"ETR", "Envelope Bounce"},  {"ETR", "Envelope Ducking"},
    {"ETR", "Envelope Swell"},    {"ETR", "Envelope Flutter"}, {"ETR", "Envelope Choke"},
    {"EFX", "Auto Swell"},        {"EFX", "Reverse Swell"},    {"EFX", "Stutter Gate"},
    {"EFX", "Helicopter"},        {"EFX", "Choppy Square"},    {"EFX", "Sidechain Pump"},
    {"EFX", "Slow Attack Pad"},   {"EFX", "Limiter Wall"},     {"EFX", "Soft Knee Comp"},
    {"EFX", "Clock Sync Trem"},
};

// Tests only the upper bound, so the field must be 0 or more. The fallback is static because the
// result is a reference that has to outlive the call.
const Range& ModuleRangeRef(int module, int field) {
    static constexpr Range none{0, 0};
    switch (module) {
    case 0:
        return field < 4 ? GateRanges[field] : none;
    case 1:
        return field < 5 ? CompressorRanges[field] : none;
    case 2:
        return field < ModuleFields ? LfoRanges[field] : none;
    case 3:
        return field < 12 ? VolumeRanges[field] : none;
    case 4:
        return field < 2 ? LimiterRanges[field] : none;
    default:
        return none;
    }
}

// A value inside the range, varied by preset and field so that presets differ.
std::int16_t Vary(Range range, int seed) {
    const int span = range.Max - range.Min + 1;
    // Unsigned arithmetic, so the product wraps instead of overflowing. The low eight bits are
    // dropped before the remainder picks a step in the range: seed 1 gives 10368889, which is 27
    // in 0 to 100 and -12 in -60 to 0.
    const unsigned mixed = static_cast<unsigned>(seed) * 2654435761u;
    return static_cast<std::int16_t>(range.Min +
                                     static_cast<int>((mixed >> 8) % static_cast<unsigned>(span)));
}

} // namespace

bool FxFieldExists(int slot, int field) {
    return slot >= 0 && slot < FxSlots && field >= 0 && field < FxFields;
}

bool ModuleFieldExists(int module, int section, int field) {
    if (field < 0 || section < 0 || section > 1)
        return false;
    switch (module) {
    case 0:
        return section == 0 && field < 4;
    case 1:
        return section == 0 && field < 5;
    case 2:
        if (section == 0)
            return field < ModuleFields;
        // The second LFO section has only rate to offset (5 to 14), the MIDI controller and the
        // MIDI range; tempo, level and the switches exist in section 0 alone.
        return (field >= 5 && field <= 14) || field == 16 || field == 18;
    case 3:
        return section == 0 && field < 12;
    case 4:
        return section == 0 && field < 2;
    default:
        return false;
    }
}

bool PresetMidiFieldExists(int field) {
    return field >= 0 && field < PresetMidiFields;
}
bool GlobalFieldExists(int field) {
    return field >= 0 && field < GlobalFields;
}

std::vector<SettingAddress> SettingAddresses() {
    using namespace wire::DeviceCommand;
    std::vector<SettingAddress> addresses;
    for (int field = 0; field < PresetMidiFields; ++field)
        addresses.push_back({PresetParameter, field, 0, 0});
    for (int slot = 0; slot < FxSlots; ++slot)
        for (int field = 0; field < FxFields; ++field)
            if (FxFieldExists(slot, field))
                addresses.push_back({FxSlotParameter, slot, field, 0});
    // The section is looped outside the field but stands last in the address: the rate of the
    // second LFO section is {ModuleParameter, 2, 5, 1}.
    for (int module = 0; module < Modules; ++module)
        for (int section = 0; section < 2; ++section)
            for (int field = 0; field < ModuleFields; ++field)
                if (ModuleFieldExists(module, section, field))
                    addresses.push_back({ModuleParameter, module, field, section});
    for (int field = 0; field < GlobalFields; ++field)
        addresses.push_back({GlobalParameter, field, 0, 0});
    return addresses;
}

Range FxRange(int field) {
    return field >= 0 && field < FxFields ? FxRanges[field] : Range{};
}
// Takes no section: both LFO sections share one range per field.
Range ModuleRange(int module, int field) {
    return ModuleRangeRef(module, field);
}
Range PresetMidiRange(int field) {
    return PresetMidiFieldExists(field) ? PresetMidiRanges[field] : Range{};
}
Range GlobalRange(int field) {
    return GlobalFieldExists(field) ? GlobalRanges[field] : Range{};
}

// Looks at module and field only, so the answer is the same for both LFO sections; whether the
// field exists there is for ModuleFieldExists to say.
bool ModuleFieldModulatable(int module, int field) {
    switch (module) {
    case 0:
        return field <= 1;
    case 1:
        return field <= 1 || field == 4;
    case 2:
        return field == 1 || field == 2 || field == 5 || field == 6 || field == 12;
    case 3:
        return field == 0 || field == 3;
    case 4:
        return field == 0;
    default:
        return false;
    }
}

std::int16_t GlobalDefault(int field) {
    return GlobalFieldExists(field) ? GlobalDefaults[field] : 0;
}

std::int16_t Clamp(std::int16_t value, Range range) {
    return value < range.Min ? range.Min : value > range.Max ? range.Max : value;
}

// Has to match the length of FactoryNames and the modulus 40 in FactoryPreset and DefaultSetlists.
int FactoryPresetCountDefault() {
    return 40;
}

PresetContent DefaultContent() {
    PresetContent content;
    // Each minimum in FxRanges is 0, so all slots start disabled.
    for (int slot = 0; slot < FxSlots; ++slot)
        for (int field = 0; field < FxFields; ++field)
            content.Fx[slot][field] = FxRanges[field].Min;
    for (int module = 0; module < Modules; ++module)
        for (int section = 0; section < 2; ++section)
            for (int field = 0; field < ModuleFields; ++field)
                if (ModuleFieldExists(module, section, field)) {
                    const Range range = ModuleRange(module, field);
                    // Zero where the range allows it, otherwise the nearest end: the LFO tempo
                    // (300 to 3000) starts at 300, the gate threshold (-80 to 0) at 0. The other
                    // two layers take the ends of the range.
                    const std::int16_t value = Clamp(0, range);
                    content.Module[module][section][field] = Cell{{value, range.Min, range.Max}};
                }
    content.Midi[0] = 0;
    content.Midi[1] = 11;
    content.Midi[2] = 0;
    content.Midi[3] = 127;
    return content;
}

Preset FactoryPreset(int number) {
    Preset preset;
    preset.Used = true;
    // The number must not be negative, as it indexes the table. Only the name wraps at 40; bank
    // and seeds use the full number, so preset 40 repeats the name of preset 0 with seeds of its
    // own.
    const FactoryName& name = FactoryNames[number % 40];
    preset.Tag = name.Tag;
    preset.Name = name.Name;
    PresetContent& content = preset.Content;
    content = DefaultContent();
    const int bank = number / 10;
    for (int slot = 0; slot < FxSlots; ++slot) {
        // Switches off every third slot, shifted by the preset: preset 0 has slot 0 off and slots
        // 1 and 2 on.
        content.Fx[slot][0] = static_cast<std::int16_t>((number + slot) % 3 != 0);
        // The tremolo banks sweep the LFO from the pedal, the envelope bank from the envelope.
        content.Fx[slot][1] = slot == 2 && bank == 1 ? 1 : slot == 2 && bank == 2 ? 2 : 0;
        if (slot == 1 && content.Fx[slot][1] == 2)
            content.Fx[slot][1] = 3;
        content.Fx[slot][2] = Vary(FxRanges[2], number * 7 + slot);
        // Gives each slot a controller number of its own, slot 2 getting 22.
        content.Fx[slot][3] = static_cast<std::int16_t>(20 + slot);
    }
    for (int module = 0; module < Modules; ++module)
        for (int section = 0; section < 2; ++section)
            for (int field = 0; field < ModuleFields; ++field)
                if (ModuleFieldExists(module, section, field)) {
                    const Range range = ModuleRange(module, field);
                    // The section's 7 makes the two LFO sections draw from different seeds: in
                    // preset 2 the rate uses 262 + 58 + 5 = 325 in section 0 and 332 in section 1.
                    const int seed = number * 131 + module * 29 + section * 7 + field;
                    const std::int16_t value = Vary(range, seed);
                    content.Module[module][section][field] =
                        Cell{{value, Vary(range, seed + 1), Vary(range, seed + 2)}};
                }
    // Rise and fall of the trapezoid share one period.
    for (int section = 0; section < 2; ++section) {
        Cell& rise = content.Module[2][section][10];
        Cell& fall = content.Module[2][section][11];
        // Each layer is cut separately, after all cells are filled. The rise wins: 70 and 50
        // become 70 and 30. As the rise is at most 100, the fall cannot drop below 0.
        for (int layer = 0; layer < 3; ++layer)
            if (rise.Layers[layer] + fall.Layers[layer] > 100)
                fall.Layers[layer] = static_cast<std::int16_t>(100 - rise.Layers[layer]);
    }
    // The remainder covers exactly the 0 to 16 allowed here: preset 20 gets 3. The other three
    // MIDI fields keep their defaults.
    content.Midi[0] = static_cast<std::int16_t>(number % 17);
    return preset;
}

Preset ExampleUserPreset(int slot) {
    Preset preset;
    static constexpr FactoryName examples[3] = {
        {"USR", "My Rhythm Trem"}, {"GIG", "Friday Lead"}, {"JAM", "Big Swell"}};
    // Slots without an example get default content and no name from here, and Used is left as
    // Preset initialises it.
    if (slot < 0 || slot >= 3) {
        preset.Content = DefaultContent();
        return preset;
    }
    // Slots 0, 1 and 2 borrow factory presets 2, 13 and 24, one from each of the first three
    // banks, so each routes the LFO differently. Tag and name must be replaced afterwards, since
    // the assignment overwrites the whole preset.
    preset = FactoryPreset(slot * 11 + 2);
    preset.Tag = examples[slot].Tag;
    preset.Name = examples[slot].Name;
    return preset;
}

// Neither count nor slots may be negative: both are cast to an unsigned size.
std::vector<Setlist> DefaultSetlists(int count, int slots) {
    std::vector<Setlist> setlists(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s) {
        Setlist& setlist = setlists[static_cast<std::size_t>(s)];
        setlist.Flag = s != 0; // the demo setlist cannot be edited
        char name[40];
        if (s == 0)
            std::snprintf(name, sizeof name, "Demo setlist");
        else
            std::snprintf(name, sizeof name, "Setlist %c", 'A' + (s - 1) % 26);
        setlist.Name = name;
        // 0xFF lies outside the 0 to 39 written below, so an entry left unfilled cannot be
        // mistaken for a preset.
        setlist.Presets.assign(static_cast<std::size_t>(slots), 0xFF);
        setlist.Programs.assign(static_cast<std::size_t>(slots), 0);
        for (int j = 0; j < slots; ++j) {
            setlist.Programs[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(j);
            // The demo setlist fills all its slots, the others only their first four. Starts are
            // three apart and wrap at 40: setlist 2 holds 6 to 9, setlist 13 holds 39, 0, 1 and 2.
            if (s == 0 || j < 4)
                setlist.Presets[static_cast<std::size_t>(j)] =
                    static_cast<std::uint8_t>((s * 3 + j) % 40);
        }
    }
    return setlists;
}

} // namespace simulator

#pragma once

#include <cstdint>

#include "model/SettingValues.h"

// The parameter index vocabulary that every part of the editor shares: a control's id is the
// index of the parameter it edits. The settings come first, one id each; then the Lo and the Hi
// copies of the module fields (the settings from GateAmount to LimiterRelease), in the fields'
// order; then the setlist editor's ids. Everything after the settings follows from them, so a
// new setting is one name below, in its place, and one row of the setting table.

namespace Param {

// The ids by name. The first few are the dialogs' and the device's; the settings of the pedal
// follow, in id order, the module fields that have Lo and Hi copies together from GateAmount to
// LimiterRelease.
enum Id : std::uint32_t {
    ProgressBar = 1,
    SelectedDevice,
    StoreSlot,
    StoreTag,
    StoreName,
    ModeFlag,
    CurrentPreset = 8,
    DeviceName,

    PresetMidiOutChannel,
    PresetExpressionController,
    PresetRangeLow,
    PresetRangeHigh,
    GateEnable,
    GateSource,
    GateEnvelopeParam,
    GateMidiController,
    CompressorEnable,
    CompressorSource,
    CompressorEnvelopeParam,
    CompressorMidiController,
    LfoEnable,
    LfoSource,
    LfoEnvelopeParam,
    LfoMidiController,
    VolumeEnable,
    VolumeSource,
    VolumeEnvelopeParam,
    VolumeMidiController,
    LimiterEnable,
    LimiterSource,
    LimiterEnvelopeParam,
    LimiterMidiController,
    GateAmount,
    GateThreshold,
    GateAttack,
    GateRelease,
    CompressorAmount,
    CompressorThreshold,
    CompressorAttack,
    CompressorRelease,
    CompressorGain,
    LfoTempoClock,
    LfoLevel,
    LfoTempo,
    LfoDuo,
    LfoFast,
    LfoRetrigger,
    LfoOptical,
    Lfo1Phase,
    Lfo1Offset,
    // Each LFO section holds two offsets; its panel shows one (the first section its
    // Lfo1Offset, the second its Lfo2Offset).
    Lfo1OtherOffset,
    Lfo1RateMultiplier,
    Lfo1Waveform,
    Lfo1TrapezoidRise,
    Lfo1TrapezoidFall,
    Lfo1Symmetry,
    Lfo1Depth,
    Lfo1Rate,
    Lfo1MidiController,
    Lfo1MidiRange,
    Lfo2Phase,
    Lfo2OtherOffset,
    Lfo2Offset,
    Lfo2RateMultiplier,
    Lfo2Waveform,
    Lfo2TrapezoidRise,
    Lfo2TrapezoidFall,
    Lfo2Symmetry,
    Lfo2Depth,
    Lfo2Rate,
    Lfo2MidiController,
    Lfo2MidiRange,
    VolumeLevel,
    VolumeCurve,
    VolumeHeelDownMute,
    VolumeMidiSwitch,
    VolumeMidiLevel,
    VolumeEnvelopeAttack,
    VolumeEnvelopeDecay,
    VolumeEnvelopeSustain,
    VolumeEnvelopeRelease,
    VolumeEnvelopeDepth,
    VolumeMidiCc,
    VolumeMidiSustain,
    LimiterThreshold,
    LimiterRelease,
    OutputLevel,
    InstrumentType,
    InputLevel,
    BypassMode,
    PedalOnOffMode,
    PedalOnOffParam,
    HoldTime,
    PedalTravel,
    Trails,
    MidiChannelIn,
    MidiChannelOut,
    SendProgramChanges,
    ExpressionController,
    FootswitchController,
    GateEnableController,
    CompressorEnableController,
    LfoEnableController,
    VolumeEnableController,
    LimiterEnableController,
    TunerController,
    MidiThru,
    SendLfoMidiClock,
    SendOnly7BitController,
    SendMidiWhenBypassed,
    MidiClockFreerun,
    TunerReference,
    BypassPreset,
    ActiveSetlist,
    DisplaySlot,
    ExpressionCurve,
    FootswitchAFunction,
    FootswitchBFunction,
    FootswitchAController,
    FootswitchBController,
    // The first id after the settings.
    SettingsEnd
};

} // namespace Param

// The first and last setting ids.
inline constexpr std::uint32_t FirstDeviceParameter = Param::PresetMidiOutChannel;
inline constexpr std::uint32_t LastDeviceParameter = Param::SettingsEnd - 1;

// The module fields that have a Lo and a Hi copy, and where the copies lie: the Lo copies right
// after the settings, the Hi copies after them.
inline constexpr std::uint32_t FirstLayeredParameter = Param::GateAmount;
inline constexpr std::uint32_t LastLayeredParameter = Param::LimiterRelease;
inline constexpr std::uint32_t LayeredFieldCount = LastLayeredParameter - FirstLayeredParameter + 1;
inline constexpr std::uint32_t LoLayerOffset = Param::SettingsEnd - FirstLayeredParameter;
inline constexpr std::uint32_t HiLayerOffset = LoLayerOffset + LayeredFieldCount;
inline constexpr std::uint32_t LastLayerParameter = LastLayeredParameter + HiLayerOffset;

namespace Param {

// The Lo and Hi copies of a module field; of a named field, by name too.
constexpr std::uint32_t Lo(std::uint32_t field) {
    return field + LoLayerOffset;
}
constexpr std::uint32_t Hi(std::uint32_t field) {
    return field + HiLayerOffset;
}
constexpr Id Lo(Id field) {
    return static_cast<Id>(Lo(static_cast<std::uint32_t>(field)));
}
constexpr Id Hi(Id field) {
    return static_cast<Id>(Hi(static_cast<std::uint32_t>(field)));
}

// Which copy of a module field an id edits: the field itself, its Lo or its Hi copy.
enum class Layer : std::uint8_t { Plain = 0, Lo = 1, Hi = 2 };

struct LayeredId {
    std::uint32_t Field; // the id itself when it is no Lo or Hi copy
    Layer Copy;
};

constexpr LayeredId SplitLayer(std::uint32_t id) {
    if (id >= Lo(FirstLayeredParameter) && id <= Lo(LastLayeredParameter))
        return {id - LoLayerOffset, Layer::Lo};
    if (id >= Hi(FirstLayeredParameter) && id <= Hi(LastLayeredParameter))
        return {id - HiLayerOffset, Layer::Hi};
    return {id, Layer::Plain};
}

// The setlist editor: the description, then for each slot its preset menu, its MIDI program
// menu and its button, slot by slot within each kind. They edit no parameter.
inline constexpr std::uint32_t SetlistSlots = 20;
inline constexpr Id SetlistDescription = static_cast<Id>(LastLayerParameter + 1);
inline constexpr Id SetlistSlot1Preset = static_cast<Id>(SetlistDescription + 1);
inline constexpr Id SetlistSlot20Preset = static_cast<Id>(SetlistSlot1Preset + SetlistSlots - 1);
inline constexpr Id SetlistSlot1Program = static_cast<Id>(SetlistSlot20Preset + 1);
inline constexpr Id SetlistSlot20Program = static_cast<Id>(SetlistSlot1Program + SetlistSlots - 1);
inline constexpr Id SetlistSlot1Button = static_cast<Id>(SetlistSlot20Program + 1);
inline constexpr Id SetlistSlot20Button = static_cast<Id>(SetlistSlot1Button + SetlistSlots - 1);

// The parameter manager's capacity: every id below it may name a parameter. The two ids after
// the setlist editor's hold nothing. The ids after the parameters are in model/EditorIds.h.
inline constexpr std::uint32_t Capacity = SetlistSlot20Button + 3;

// The ids that going offline disables: every one after the mode flag up to the first of the
// two free ids.
inline constexpr std::uint32_t FirstOfflineId = ModeFlag + 1;
inline constexpr std::uint32_t LastOfflineId = SetlistSlot20Button + 1;

} // namespace Param

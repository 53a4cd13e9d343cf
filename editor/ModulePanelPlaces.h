#pragma once

#include <cstdint>
#include <span>

#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

// Where the effect-module panels put the controls of their settings: one row for each control,
// keyed by the setting it edits (or the Lo or Hi copy, for a copy with a knob of its own). A
// panel makes its rows in the table's order; positions are relative to the panel, or to the LFO
// section for the sections' rows. A new setting's control on a panel is a new row here.

// The panel a row is on.
enum class ModulePanel : std::uint8_t {
    Gate,
    Compressor,
    Lfo,
    LfoSection1,
    LfoSection2,
    Volume,
    Limiter
};

// The control a row makes.
enum class PanelControl : std::uint8_t {
    Knob,           // a knob with its value 30 below its top
    NarrowKnob,     // a knob with its value 28 below its top
    KnobSet,        // the Hi knob at the place, the Lo knob 48 lower, the fixed knob over the Hi
    NarrowKnobSet,  // the same of narrow knobs, the Lo knob 44 lower
    Toggle,         // an on/off switch
    Menu,           // a menu of the row's items
    ItemMenu,       // an item-tree menu of the row's items, each item's id its place
    SourceMenu,     // the module's MIDI controller menu, for the MIDI source
    ControllerMenu, // "Off", then the MIDI controllers by number
};

struct PanelPlace {
    std::uint32_t Id;
    ModulePanel Panel;
    PanelControl Control;
    std::int16_t X;
    std::int16_t Y;
    // The row's group bits; for a knob set, the bits its three knobs add to their own.
    std::uint16_t Groups = 0;
    std::int16_t Width = 0;                                       // menus
    resources::BitmapId Field = resources::BitmapId::NumberField; // under a knob
    std::span<const char* const> Items = {};                      // menus
};

namespace panelplaces {
using enum ModulePanel;
using enum PanelControl;
using namespace Param;
inline constexpr resources::BitmapId Wide = resources::BitmapId::WideNumberField;
inline constexpr resources::BitmapId Number = resources::BitmapId::NumberField;
// Shown for the Pedal and the MIDI source only.
inline constexpr std::uint16_t PedalOrMidi = GroupMidi | GroupPedal;

// id, panel, control, x, y, groups, width, value field, items
// clang-format off
inline constexpr PanelPlace Rows[] = {
    {GateAmount, Gate, Knob, 181, 82},
    {GateThreshold, Gate, Knob, 241, 82},
    {GateAttack, Gate, Knob, 301, 82},
    {GateRelease, Gate, Knob, 361, 82},

    {CompressorMidiController, Compressor, SourceMenu, 0, 42, GroupMidi, 99},
    {CompressorAmount, Compressor, KnobSet, 152, 82},
    {CompressorThreshold, Compressor, KnobSet, 212, 82},
    {CompressorAttack, Compressor, KnobSet, 272, 82},
    {CompressorRelease, Compressor, KnobSet, 332, 82},
    {CompressorGain, Compressor, KnobSet, 392, 82},

    {LfoMidiController, Lfo, SourceMenu, 0, 42, GroupMidi, 99},
    {LfoEnvelopeParam, Lfo, NarrowKnob, 23, 70, GroupEnvelope, 0, Wide},
    {LfoTempoClock, Lfo, ItemMenu, 72, 136, 0, 70, Number, TempoClockItems},
    {LfoFast, Lfo, Toggle, 128, 25},
    {LfoDuo, Lfo, Toggle, 128, 49},
    {LfoRetrigger, Lfo, Toggle, 128, 73},
    {LfoOptical, Lfo, Toggle, 128, 97},
    {LfoTempo, Lfo, KnobSet, 23, 136, 0, 0, Wide},
    {LfoLevel, Lfo, Knob, 92, 184},
    {Lfo1RateMultiplier, LfoSection1, Menu, 265, 76, GroupFixed, 36, Number, RateMultiplierItems},
    {Lo(Lfo1RateMultiplier), LfoSection1, Menu, 265, 96, GroupLo, 36, Number, RateMultiplierItems},
    {Hi(Lfo1RateMultiplier), LfoSection1, Menu, 265, 76, GroupHi, 36, Number, RateMultiplierItems},
    {Lfo1Waveform, LfoSection1, Menu, 265, 56, 0, 70, Number, WaveformItems},
    {Lfo1Rate, LfoSection1, NarrowKnobSet, 40, 26},
    {Lfo1Depth, LfoSection1, NarrowKnobSet, 88, 26},
    {Lfo1Phase, LfoSection1, NarrowKnob, 136, 26},
    {Lfo1Offset, LfoSection1, NarrowKnob, 184, 26},
    {Lfo1Symmetry, LfoSection1, NarrowKnobSet, 350, 26},
    {Lfo1TrapezoidRise, LfoSection1, NarrowKnob, 350, 26},
    {Lfo1TrapezoidFall, LfoSection1, NarrowKnob, 350, 70},
    {Lfo1MidiController, LfoSection1, ControllerMenu, 177, 96, 0, 36},
    {Lfo1MidiRange, LfoSection1, Toggle, 185, 72},

    // The second section shows its other offset field where the first shows its offset.
    {Lfo2RateMultiplier, LfoSection2, Menu, 265, 76, GroupFixed, 36, Number, RateMultiplierItems},
    {Lo(Lfo2RateMultiplier), LfoSection2, Menu, 265, 96, GroupLo, 36, Number, RateMultiplierItems},
    {Hi(Lfo2RateMultiplier), LfoSection2, Menu, 265, 76, GroupHi, 36, Number, RateMultiplierItems},
    {Lfo2Waveform, LfoSection2, Menu, 265, 56, 0, 70, Number, WaveformItems},
    {Lfo2Rate, LfoSection2, NarrowKnobSet, 40, 26},
    {Lfo2Depth, LfoSection2, NarrowKnobSet, 88, 26},
    {Lfo2Phase, LfoSection2, NarrowKnob, 136, 26},
    {Lfo2Offset, LfoSection2, NarrowKnob, 184, 26},
    {Lfo2Symmetry, LfoSection2, NarrowKnobSet, 350, 26},
    {Lfo2TrapezoidRise, LfoSection2, NarrowKnob, 350, 26},
    {Lfo2TrapezoidFall, LfoSection2, NarrowKnob, 350, 70},
    {Lfo2MidiController, LfoSection2, ControllerMenu, 177, 96, 0, 36},
    {Lfo2MidiRange, LfoSection2, Toggle, 185, 72},


    {VolumeMidiController, Volume, SourceMenu, 0, 42, GroupMidi, 99},
    {VolumeCurve, Volume, Menu, 25, 199, 0, 50, Number, CurveItems},
    {VolumeLevel, Volume, KnobSet, 192, 52},
    // The envelope attack has no fixed knob: its Hi and Lo copies are the envelope's.
    {Hi(VolumeEnvelopeAttack), Volume, Knob, 252, 52, GroupEnvelope},
    {Lo(VolumeEnvelopeAttack), Volume, Knob, 252, 100, GroupEnvelope},
    {VolumeEnvelopeDecay, Volume, Knob, 312, 52, GroupEnvelope},
    {VolumeEnvelopeSustain, Volume, Knob, 372, 52, GroupEnvelope},
    {VolumeEnvelopeRelease, Volume, Knob, 432, 52, GroupEnvelope},
    {VolumeEnvelopeDepth, Volume, Knob, 492, 52, GroupEnvelope},
    {VolumeMidiSustain, Volume, Knob, 492, 132, GroupEnvelope},
    {VolumeMidiLevel, Volume, KnobSet, 132, 100, PedalOrMidi},
    {VolumeMidiSwitch, Volume, Toggle, 140, 40, PedalOrMidi},
    {VolumeMidiCc, Volume, ControllerMenu, 125, 199, 0, 36},
    {VolumeHeelDownMute, Volume, Toggle, 280, 199, PedalOrMidi},

    {LimiterMidiController, Limiter, SourceMenu, 0, 42, GroupMidi, 99},
    {LimiterEnvelopeParam, Limiter, Knob, 23, 70, GroupEnvelope, 0, Wide},
    {LimiterThreshold, Limiter, KnobSet, 241, 82},
    {LimiterRelease, Limiter, KnobSet, 301, 82},
};
// clang-format on

} // namespace panelplaces

inline constexpr std::span<const PanelPlace> ModulePanelPlaces = panelplaces::Rows;

// The row of a control's id; null for an id no panel places.
constexpr const PanelPlace* FindPanelPlace(std::uint32_t id) {
    for (const PanelPlace& place : ModulePanelPlaces)
        if (place.Id == id)
            return &place;
    return nullptr;
}

// Every row edits a setting or a copy of one, and no control comes twice: a second would take
// the first's binding to its parameter.
constexpr bool PanelPlacesAreSound() {
    for (std::size_t i = 0; i < ModulePanelPlaces.size(); ++i) {
        const std::uint32_t field = Param::SplitLayer(ModulePanelPlaces[i].Id).Field;
        if (field < FirstDeviceParameter || field > LastDeviceParameter)
            return false;
        for (std::size_t j = i + 1; j < ModulePanelPlaces.size(); ++j)
            if (ModulePanelPlaces[i].Id == ModulePanelPlaces[j].Id)
                return false;
    }
    return true;
}
static_assert(PanelPlacesAreSound());

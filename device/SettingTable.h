#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/WireConstants.h"
#include "device/PresetFileFormat.h"
#include "model/ParameterIndex.h"

// Every setting the pedal keeps, once: where it lives on the wire, whether it has Lo and Hi
// copies, how it is shown, where the files keep it.
// The address table, the display formats and the preset file's record maps are all made from
// these rows; a new setting is a new row (and a name in model/ParameterIndex.h).

// The effect module a setting belongs to (None: the preset's MIDI and the global settings).
enum class SettingModule : std::uint8_t { None, Gate, Compressor, Lfo, Volume, Limiter };

// How an integer setting is shown: "%i", or scaled to tenths or hundredths.
enum class SettingFormat : std::uint8_t { Plain, Tenths, Hundredths };

struct SettingRow {
    std::uint32_t Id; // the Param:: index of the setting, and of its control
    // The category 5 command that reads and writes it and the first three address bytes.
    std::uint8_t Command;
    std::uint8_t A;
    std::uint8_t B;
    std::uint8_t Flag;
    // The setting has a Lo and a Hi copy, Param::Lo(Id) and Param::Hi(Id), written to its
    // address with the layer in the address.
    bool Layered;
    SettingFormat Format;
    // The chunk of the preset or backup file that holds it, and its record id there.
    std::uint32_t Chunk;
    std::uint16_t Record;
    SettingModule Module;
    // The editor holds the value 9 above what the pedal holds (the two curve settings).
    bool Shifted = false;
};

namespace settingrows {
using enum SettingModule;
using enum SettingFormat;
using namespace wire::DeviceCommand;
using presetfile::Tag;
inline constexpr bool LoHi = true;
inline constexpr bool OneLayer = false;
inline constexpr bool Shifted = true;

// id, command, A, B, flag, layers, format, chunk, record, module, shifted
// clang-format off
inline constexpr SettingRow Rows[] = {
    {Param::PresetMidiOutChannel, PresetParameter, 0, 0, 0, OneLayer, Plain, Tag("pret"), 801, None},
    {Param::PresetExpressionController, PresetParameter, 1, 0, 0, OneLayer, Plain, Tag("pret"), 802, None},
    {Param::PresetRangeLow, PresetParameter, 2, 0, 0, OneLayer, Plain, Tag("pret"), 803, None},
    {Param::PresetRangeHigh, PresetParameter, 3, 0, 0, OneLayer, Plain, Tag("pret"), 804, None},
    {Param::GateEnable, FxSlotParameter, 0, 0, 0, OneLayer, Plain, Tag("fxga"), 101, Gate},
    {Param::GateSource, FxSlotParameter, 0, 1, 0, OneLayer, Plain, Tag("fxga"), 102, Gate},
    {Param::GateEnvelopeParam, FxSlotParameter, 0, 2, 0, OneLayer, Plain, Tag("fxga"), 103, Gate},
    {Param::GateMidiController, FxSlotParameter, 0, 3, 0, OneLayer, Plain, Tag("fxga"), 104, Gate},
    {Param::CompressorEnable, FxSlotParameter, 1, 0, 0, OneLayer, Plain, Tag("fxco"), 101, Compressor},
    {Param::CompressorSource, FxSlotParameter, 1, 1, 0, OneLayer, Plain, Tag("fxco"), 102, Compressor},
    {Param::CompressorEnvelopeParam, FxSlotParameter, 1, 2, 0, OneLayer, Plain, Tag("fxco"), 103, Compressor},
    {Param::CompressorMidiController, FxSlotParameter, 1, 3, 0, OneLayer, Plain, Tag("fxco"), 104, Compressor},
    {Param::LfoEnable, FxSlotParameter, 2, 0, 0, OneLayer, Plain, Tag("fxlf"), 101, Lfo},
    {Param::LfoSource, FxSlotParameter, 2, 1, 0, OneLayer, Plain, Tag("fxlf"), 102, Lfo},
    {Param::LfoEnvelopeParam, FxSlotParameter, 2, 2, 0, OneLayer, Tenths, Tag("fxlf"), 103, Lfo},
    {Param::LfoMidiController, FxSlotParameter, 2, 3, 0, OneLayer, Plain, Tag("fxlf"), 104, Lfo},
    {Param::VolumeEnable, FxSlotParameter, 3, 0, 0, OneLayer, Plain, Tag("fxvo"), 101, Volume},
    {Param::VolumeSource, FxSlotParameter, 3, 1, 0, OneLayer, Plain, Tag("fxvo"), 102, Volume},
    {Param::VolumeEnvelopeParam, FxSlotParameter, 3, 2, 0, OneLayer, Plain, Tag("fxvo"), 103, Volume},
    {Param::VolumeMidiController, FxSlotParameter, 3, 3, 0, OneLayer, Plain, Tag("fxvo"), 104, Volume},
    {Param::LimiterEnable, FxSlotParameter, 4, 0, 0, OneLayer, Plain, Tag("fxli"), 101, Limiter},
    {Param::LimiterSource, FxSlotParameter, 4, 1, 0, OneLayer, Plain, Tag("fxli"), 102, Limiter},
    {Param::LimiterEnvelopeParam, FxSlotParameter, 4, 2, 0, OneLayer, Tenths, Tag("fxli"), 103, Limiter},
    {Param::LimiterMidiController, FxSlotParameter, 4, 3, 0, OneLayer, Plain, Tag("fxli"), 104, Limiter},
    {Param::GateAmount, ModuleParameter, 0, 0, 0, LoHi, Plain, Tag("gate"), 201, Gate},
    {Param::GateThreshold, ModuleParameter, 0, 1, 0, LoHi, Plain, Tag("gate"), 202, Gate},
    {Param::GateAttack, ModuleParameter, 0, 2, 0, LoHi, Hundredths, Tag("gate"), 203, Gate},
    {Param::GateRelease, ModuleParameter, 0, 3, 0, LoHi, Hundredths, Tag("gate"), 204, Gate},
    {Param::CompressorAmount, ModuleParameter, 1, 0, 0, LoHi, Plain, Tag("comp"), 301, Compressor},
    {Param::CompressorThreshold, ModuleParameter, 1, 1, 0, LoHi, Plain, Tag("comp"), 302, Compressor},
    {Param::CompressorAttack, ModuleParameter, 1, 2, 0, LoHi, Plain, Tag("comp"), 303, Compressor},
    {Param::CompressorRelease, ModuleParameter, 1, 3, 0, LoHi, Hundredths, Tag("comp"), 304, Compressor},
    {Param::CompressorGain, ModuleParameter, 1, 4, 0, LoHi, Plain, Tag("comp"), 305, Compressor},
    {Param::LfoTempoClock, ModuleParameter, 2, 0, 0, LoHi, Plain, Tag("lfoc"), 401, Lfo},
    {Param::LfoLevel, ModuleParameter, 2, 1, 0, LoHi, Plain, Tag("lfoc"), 405, Lfo},
    {Param::LfoTempo, ModuleParameter, 2, 2, 0, LoHi, Tenths, Tag("lfoc"), 402, Lfo},
    {Param::LfoDuo, ModuleParameter, 2, 3, 0, LoHi, Plain, Tag("lfoc"), 403, Lfo},
    {Param::LfoFast, ModuleParameter, 2, 17, 0, LoHi, Plain, Tag("lfoc"), 407, Lfo},
    {Param::LfoRetrigger, ModuleParameter, 2, 4, 0, LoHi, Plain, Tag("lfoc"), 404, Lfo},
    {Param::LfoOptical, ModuleParameter, 2, 15, 0, LoHi, Plain, Tag("lfoc"), 406, Lfo},
    {Param::Lfo1Phase, ModuleParameter, 2, 5, 0, LoHi, Tenths, Tag("lfo0"), 501, Lfo},
    {Param::Lfo1Offset, ModuleParameter, 2, 6, 0, LoHi, Plain, Tag("lfo0"), 502, Lfo},
    {Param::Lfo1OtherOffset, ModuleParameter, 2, 7, 0, LoHi, Plain, Tag("lfo0"), 503, Lfo},
    {Param::Lfo1RateMultiplier, ModuleParameter, 2, 8, 0, LoHi, Plain, Tag("lfo0"), 504, Lfo},
    {Param::Lfo1Waveform, ModuleParameter, 2, 9, 0, LoHi, Plain, Tag("lfo0"), 505, Lfo},
    {Param::Lfo1TrapezoidRise, ModuleParameter, 2, 10, 0, LoHi, Plain, Tag("lfo0"), 506, Lfo},
    {Param::Lfo1TrapezoidFall, ModuleParameter, 2, 11, 0, LoHi, Plain, Tag("lfo0"), 507, Lfo},
    {Param::Lfo1Symmetry, ModuleParameter, 2, 12, 0, LoHi, Plain, Tag("lfo0"), 508, Lfo},
    {Param::Lfo1Depth, ModuleParameter, 2, 13, 0, LoHi, Plain, Tag("lfo0"), 509, Lfo},
    {Param::Lfo1Rate, ModuleParameter, 2, 14, 0, LoHi, Plain, Tag("lfo0"), 510, Lfo},
    {Param::Lfo1MidiController, ModuleParameter, 2, 16, 0, LoHi, Plain, Tag("lfo0"), 511, Lfo},
    {Param::Lfo1MidiRange, ModuleParameter, 2, 18, 0, LoHi, Plain, Tag("lfo0"), 512, Lfo},
    {Param::Lfo2Phase, ModuleParameter, 2, 5, 1, LoHi, Tenths, Tag("lfo1"), 501, Lfo},
    {Param::Lfo2OtherOffset, ModuleParameter, 2, 6, 1, LoHi, Plain, Tag("lfo1"), 502, Lfo},
    {Param::Lfo2Offset, ModuleParameter, 2, 7, 1, LoHi, Plain, Tag("lfo1"), 503, Lfo},
    {Param::Lfo2RateMultiplier, ModuleParameter, 2, 8, 1, LoHi, Plain, Tag("lfo1"), 504, Lfo},
    {Param::Lfo2Waveform, ModuleParameter, 2, 9, 1, LoHi, Plain, Tag("lfo1"), 505, Lfo},
    {Param::Lfo2TrapezoidRise, ModuleParameter, 2, 10, 1, LoHi, Plain, Tag("lfo1"), 506, Lfo},
    {Param::Lfo2TrapezoidFall, ModuleParameter, 2, 11, 1, LoHi, Plain, Tag("lfo1"), 507, Lfo},
    {Param::Lfo2Symmetry, ModuleParameter, 2, 12, 1, LoHi, Plain, Tag("lfo1"), 508, Lfo},
    {Param::Lfo2Depth, ModuleParameter, 2, 13, 1, LoHi, Plain, Tag("lfo1"), 509, Lfo},
    {Param::Lfo2Rate, ModuleParameter, 2, 14, 1, LoHi, Plain, Tag("lfo1"), 510, Lfo},
    {Param::Lfo2MidiController, ModuleParameter, 2, 16, 1, LoHi, Plain, Tag("lfo1"), 511, Lfo},
    {Param::Lfo2MidiRange, ModuleParameter, 2, 18, 1, LoHi, Plain, Tag("lfo1"), 512, Lfo},
    {Param::VolumeLevel, ModuleParameter, 3, 0, 0, LoHi, Plain, Tag("volm"), 601, Volume},
    {Param::VolumeCurve, ModuleParameter, 3, 1, 0, LoHi, Plain, Tag("volm"), 602, Volume, Shifted},
    {Param::VolumeHeelDownMute, ModuleParameter, 3, 11, 0, LoHi, Plain, Tag("volm"), 612, Volume},
    {Param::VolumeMidiSwitch, ModuleParameter, 3, 2, 0, LoHi, Plain, Tag("volm"), 603, Volume},
    {Param::VolumeMidiLevel, ModuleParameter, 3, 3, 0, LoHi, Tenths, Tag("volm"), 604, Volume},
    {Param::VolumeEnvelopeAttack, ModuleParameter, 3, 4, 0, LoHi, Hundredths, Tag("volm"), 605, Volume},
    {Param::VolumeEnvelopeDecay, ModuleParameter, 3, 5, 0, LoHi, Hundredths, Tag("volm"), 606, Volume},
    {Param::VolumeEnvelopeSustain, ModuleParameter, 3, 6, 0, LoHi, Plain, Tag("volm"), 607, Volume},
    {Param::VolumeEnvelopeRelease, ModuleParameter, 3, 7, 0, LoHi, Hundredths, Tag("volm"), 608, Volume},
    {Param::VolumeEnvelopeDepth, ModuleParameter, 3, 8, 0, LoHi, Plain, Tag("volm"), 609, Volume},
    {Param::VolumeMidiCc, ModuleParameter, 3, 9, 0, LoHi, Plain, Tag("volm"), 610, Volume},
    {Param::VolumeMidiSustain, ModuleParameter, 3, 10, 0, LoHi, Plain, Tag("volm"), 611, Volume},
    {Param::LimiterThreshold, ModuleParameter, 4, 0, 0, LoHi, Tenths, Tag("limt"), 701, Limiter},
    {Param::LimiterRelease, ModuleParameter, 4, 1, 0, LoHi, Plain, Tag("limt"), 702, Limiter},
    {Param::OutputLevel, GlobalParameter, 0, 0, 0, OneLayer, Plain, Tag("cust"), 1, None},
    {Param::InstrumentType, GlobalParameter, 1, 0, 0, OneLayer, Plain, Tag("cust"), 2, None},
    {Param::InputLevel, GlobalParameter, 2, 0, 0, OneLayer, Plain, Tag("cust"), 3, None},
    {Param::BypassMode, GlobalParameter, 3, 0, 0, OneLayer, Plain, Tag("cust"), 4, None},
    {Param::PedalOnOffMode, GlobalParameter, 4, 0, 0, OneLayer, Plain, Tag("cust"), 5, None},
    {Param::PedalOnOffParam, GlobalParameter, 5, 0, 0, OneLayer, Tenths, Tag("cust"), 6, None},
    {Param::HoldTime, GlobalParameter, 6, 0, 0, OneLayer, Plain, Tag("cust"), 7, None},
    {Param::PedalTravel, GlobalParameter, 7, 0, 0, OneLayer, Plain, Tag("cust"), 8, None},
    {Param::Trails, GlobalParameter, 8, 0, 0, OneLayer, Plain, Tag("cust"), 9, None},
    {Param::MidiChannelIn, GlobalParameter, 9, 0, 0, OneLayer, Plain, Tag("cust"), 10, None},
    {Param::MidiChannelOut, GlobalParameter, 10, 0, 0, OneLayer, Plain, Tag("cust"), 11, None},
    {Param::SendProgramChanges, GlobalParameter, 11, 0, 0, OneLayer, Plain, Tag("cust"), 12, None},
    {Param::ExpressionController, GlobalParameter, 12, 0, 0, OneLayer, Plain, Tag("cust"), 13, None},
    {Param::FootswitchController, GlobalParameter, 13, 0, 0, OneLayer, Plain, Tag("cust"), 14, None},
    {Param::GateEnableController, GlobalParameter, 14, 0, 0, OneLayer, Plain, Tag("cust"), 15, None},
    {Param::CompressorEnableController, GlobalParameter, 15, 0, 0, OneLayer, Plain, Tag("cust"), 16, None},
    {Param::LfoEnableController, GlobalParameter, 16, 0, 0, OneLayer, Plain, Tag("cust"), 17, None},
    {Param::VolumeEnableController, GlobalParameter, 17, 0, 0, OneLayer, Plain, Tag("cust"), 18, None},
    {Param::LimiterEnableController, GlobalParameter, 18, 0, 0, OneLayer, Plain, Tag("cust"), 19, None},
    {Param::TunerController, GlobalParameter, 22, 0, 0, OneLayer, Plain, Tag("cust"), 22, None},
    {Param::MidiThru, GlobalParameter, 19, 0, 0, OneLayer, Plain, Tag("cust"), 20, None},
    {Param::SendLfoMidiClock, GlobalParameter, 25, 0, 0, OneLayer, Plain, Tag("cust"), 26, None},
    {Param::SendOnly7BitController, GlobalParameter, 27, 0, 0, OneLayer, Plain, Tag("cust"), 27, None},
    {Param::SendMidiWhenBypassed, GlobalParameter, 33, 0, 0, OneLayer, Plain, Tag("cust"), 34, None},
    {Param::MidiClockFreerun, GlobalParameter, 26, 0, 0, OneLayer, Plain, Tag("cust"), 28, None},
    {Param::TunerReference, GlobalParameter, 21, 0, 0, OneLayer, Plain, Tag("cust"), 23, None},
    {Param::BypassPreset, GlobalParameter, 20, 0, 0, OneLayer, Plain, Tag("cust"), 21, None},
    {Param::ActiveSetlist, GlobalParameter, 23, 0, 0, OneLayer, Plain, Tag("cust"), 24, None},
    {Param::DisplaySlot, GlobalParameter, 24, 0, 0, OneLayer, Plain, Tag("cust"), 25, None},
    {Param::ExpressionCurve, GlobalParameter, 28, 0, 0, OneLayer, Plain, Tag("cust"), 29, None, Shifted},
    {Param::FootswitchAFunction, GlobalParameter, 29, 0, 0, OneLayer, Plain, Tag("cust"), 30, None},
    {Param::FootswitchBFunction, GlobalParameter, 30, 0, 0, OneLayer, Plain, Tag("cust"), 31, None},
    {Param::FootswitchAController, GlobalParameter, 31, 0, 0, OneLayer, Plain, Tag("cust"), 32, None},
    {Param::FootswitchBController, GlobalParameter, 32, 0, 0, OneLayer, Plain, Tag("cust"), 33, None},
};
// clang-format on
} // namespace settingrows

inline constexpr std::span<const SettingRow> SettingTable = settingrows::Rows;
inline constexpr std::size_t SettingCount = std::size(settingrows::Rows);

namespace settingrows {
constexpr std::uint32_t IdLimit() {
    std::uint32_t limit = 0;
    for (const SettingRow& row : Rows)
        limit = row.Id >= limit ? row.Id + 1 : limit;
    return limit;
}
// The place of each id's row in the table, -1 where an id has none.
inline constexpr auto Places = [] {
    std::array<std::int16_t, IdLimit()> places{};
    places.fill(-1);
    for (std::size_t k = 0; k < SettingCount; ++k)
        places[Rows[k].Id] = static_cast<std::int16_t>(k);
    return places;
}();
} // namespace settingrows

// The row of a setting's own id (not of its Lo or Hi copy); null for an id that is no setting.
constexpr const SettingRow* FindSetting(std::uint32_t id) {
    if (id >= settingrows::Places.size() || settingrows::Places[id] < 0)
        return nullptr;
    return &settingrows::Rows[static_cast<std::size_t>(settingrows::Places[id])];
}

// The setting a file's record stands for in a chunk; 0 when the chunk has no such record.
constexpr std::uint32_t SettingForRecord(std::uint32_t chunk, std::uint32_t record) {
    for (const SettingRow& row : SettingTable)
        if (row.Chunk == chunk && row.Record == record && record != 0)
            return row.Id;
    return 0;
}

// The record id of a setting in a chunk; 0 when the chunk does not hold it.
constexpr std::uint16_t RecordForSetting(std::uint32_t chunk, std::uint32_t id) {
    const SettingRow* row = FindSetting(id);
    return row && row->Chunk == chunk ? row->Record : 0;
}

// How many settings a file chunk holds.
constexpr std::size_t SettingsInChunk(std::uint32_t chunk) {
    std::size_t count = 0;
    for (const SettingRow& row : SettingTable)
        count += row.Chunk == chunk ? 1 : 0;
    return count;
}

// A setting with Lo and Hi copies.
constexpr bool IsLayeredSetting(std::uint32_t id) {
    const SettingRow* row = FindSetting(id);
    return row && row->Layered;
}

// The rows keep to the model's names and its Lo and Hi rule (Param::SplitLayer): one row for
// each setting, in id order; a layered setting lies among the fields that have copies, no
// setting's id is another's copy, and no id or address is used twice.
constexpr bool SettingRowsAreSound() {
    if (SettingCount != LastDeviceParameter - FirstDeviceParameter + 1)
        return false;
    for (std::size_t i = 0; i < SettingCount; ++i) {
        const SettingRow& row = SettingTable[i];
        if (row.Id != FirstDeviceParameter + i)
            return false;
        if (row.Layered && (row.Id < FirstLayeredParameter || row.Id > LastLayeredParameter))
            return false;
        if (Param::SplitLayer(row.Id).Copy != Param::Layer::Plain)
            return false;
        for (std::size_t j = i + 1; j < SettingCount; ++j) {
            const SettingRow& other = SettingTable[j];
            if (other.Id == row.Id)
                return false;
            if (other.Command == row.Command && other.A == row.A && other.B == row.B &&
                other.Flag == row.Flag)
                return false;
            if (other.Chunk == row.Chunk && other.Record == row.Record)
                return false;
        }
    }
    return true;
}
static_assert(SettingRowsAreSound());

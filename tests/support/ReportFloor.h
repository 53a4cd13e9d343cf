#pragma once

// The transactions an operation cannot do without, counted from the protocol: what it must
// read once and write once for its end state, and one status read for each completion it must
// wait for. Each transaction is two reports; each completion wait sleeps 5 ms before its
// status read.

#include <cstdint>
#include <map>

#include "device/PresetFile.h"
#include "simulator/VirtualPedal.h"

namespace reportfloor {

inline constexpr std::uint64_t ParameterRows = SettingCount; // every row of the address table
// The rows a preset change does not touch.
inline constexpr std::uint64_t GlobalRows = SettingsInChunk(presetfile::Tag("cust"));
inline constexpr std::uint64_t PresetRows = ParameterRows - GlobalRows;
inline constexpr std::uint64_t UserSlots = presetfile::UserPresets;
inline constexpr std::uint64_t CompletionSleepMs = 5;

struct Floor {
    std::uint64_t Transactions = 0;
    std::uint64_t Waits = 0; // completion waits
    std::uint64_t Reports() const { return 2 * Transactions; }
};

// What the pedal holds, as far as the counts go.
struct PedalShape {
    std::uint64_t Factory = 0;
    std::uint64_t UsedUser = 0;
    std::uint64_t Setlists = 0;
    std::uint64_t Slots = 0;
};

inline PedalShape ShapeOf(const simulator::VirtualPedal& pedal, const simulator::PedalConfig& config) {
    PedalShape shape;
    shape.Factory = static_cast<std::uint64_t>(config.FactoryPresetCount);
    for (int k = 0; k < static_cast<int>(UserSlots); ++k)
        shape.UsedUser += pedal.UserPreset(k).Used ? 1 : 0;
    shape.Setlists = static_cast<std::uint64_t>(config.SetlistCount);
    shape.Slots = static_cast<std::uint64_t>(config.SlotsPerSetlist);
    return shape;
}

inline std::uint64_t SetlistReads(const PedalShape& shape) {
    return 2 + shape.Setlists * (1 + 2 + 2 * shape.Slots);
}

// A selection and the wait for it, then the values of the preset selected.
inline constexpr std::uint64_t SelectAndRead = 1 + 1 + PresetRows;

// The start: firmware, device id, factory count, name, current preset; each preset's tag and
// name and each user slot's use; the setlists; every parameter with its range.
inline Floor Start(const PedalShape& shape) {
    return {5 + 3 * shape.Factory + UserSlots + 3 * shape.UsedUser + SetlistReads(shape) +
                ParameterRows,
            0};
}

// A preset chosen in the editor: its selection, the wait, every value (a change made on the
// pedal meanwhile may be any of them).
inline Floor PresetChange() { return {1 + 1 + ParameterRows, 1}; }

// A backup: the mode off and back, each used slot selected and read, every slot's use; the
// preset of the start selected and shown again. The globals and setlists are the model's.
inline Floor Backup(const PedalShape& shape) {
    return {2 + shape.UsedUser * SelectAndRead + UserSlots + SelectAndRead, shape.UsedUser + 1};
}

// A restore onto a pedal whose used slots are pedalUsed: the mode off and back, every global
// and setlist slot written, a used block's values written where the edit buffer does not hold
// them already (all of them for the first), stored and waited for; an unused slot asked for
// its use and, where used, deleted and waited for; the preset of the start selected and shown.
inline Floor Restore(const BackupContents& backup, const PedalShape& shape,
                     const bool (&pedalUsed)[UserSlots]) {
    std::uint64_t count = 2 + backup.Globals.size() + 2 * shape.Setlists * shape.Slots;
    std::uint64_t waits = 1;
    std::map<std::uint32_t, std::int16_t> editBuffer;
    bool known = false;
    for (std::size_t i = 0; i < backup.Presets.size(); ++i) {
        const PresetBlock& block = backup.Presets[i];
        if (!block.Identity.InUse) {
            count += 1 + (pedalUsed[i] ? 2 : 0);
            waits += pedalUsed[i] ? 1 : 0;
            continue;
        }
        for (const PresetValue& value : block.Values) {
            const auto held = editBuffer.find(value.Param);
            if (!known || held == editBuffer.end() || held->second != value.Value)
                ++count;
            editBuffer[value.Param] = value.Value;
        }
        known = true;
        count += 2 + 1;
        ++waits;
    }
    return {count + SelectAndRead, waits};
}

} // namespace reportfloor

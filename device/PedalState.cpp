/*
 * Carries out the parts of the pedal's state that take more than an assignment: deep copies,
 * decoding of reply bytes, and text and setlist storage of bounded size. A setlist table is made
 * in ResetSetlists, for a fresh read and for a copy alike, so its bounds hold in both cases.
 * Pointers taken from the table earlier dangle after it is reset or freed.
 */
#include "device/PedalState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

PedalState::PedalState(const PedalState& other)
    : Connected(other.Connected), CurrentPreset(other.CurrentPreset),
      FactoryPresetCount(other.FactoryPresetCount), Offline(other.Offline), Edited(other.Edited) {
    std::memcpy(PresetTag, other.PresetTag, sizeof PresetTag);
    std::memcpy(PresetName, other.PresetName, sizeof PresetName);
    std::memcpy(FirmwareVersion, other.FirmwareVersion, sizeof FirmwareVersion);
    std::memcpy(DeviceId, other.DeviceId, sizeof DeviceId);
    // Counts can be nonzero without a table, as after a reset to 5 setlists of 0 slots, so they
    // are copied by themselves.
    if (!other.Setlists) {
        SetlistCount = other.SetlistCount;
        SlotsPerSetlist = other.SlotsPerSetlist;
        return;
    }
    ResetSetlists(other.SetlistCount, other.SlotsPerSetlist);
    for (std::uint8_t s = 0; s < SetlistCount; ++s) {
        const SetlistEntry& from = other.Setlists[s];
        SetlistEntry& to = Setlists[s];
        to.Flag = from.Flag;
        std::memcpy(to.Name, from.Name, sizeof to.Name);
        // A setlist without slots stays without them in the copy, instead of turning into one full
        // of empty slots.
        if (!from.Slots)
            to.Slots.reset();
        else
            std::memcpy(to.Slots.get(), from.Slots.get(), 2u * SlotsPerSetlist);
    }
}

PedalState& PedalState::operator=(const PedalState& other) {
    if (this != &other)
        *this = PedalState(other);
    return *this;
}

std::uint32_t PedalState::DecodeCurrentPreset(std::uint8_t byte) {
    std::uint32_t number = byte & 0x7F;
    // Held below 100 so that a factory number cannot pass for a user preset: 120 gives 99, or 199
    // with the user bit.
    if (number > 99)
        number = 99;
    return (byte & wire::UserPresetBit) ? 100 + number : number;
}

std::uint8_t PedalState::DecodeFactoryPresetCount(std::uint8_t byte) {
    return byte > MaxFactoryPresets ? MaxFactoryPresets : byte;
}

void PedalState::SetPresetTag(std::string_view tag) {
    // Cleared before the copy, so the view must not point into PresetTag itself.
    std::memset(PresetTag, 0, sizeof PresetTag);
    std::memcpy(PresetTag, tag.data(), std::min(tag.size(), sizeof PresetTag - 1));
}

void PedalState::SetPresetName(std::string_view name) {
    std::memset(PresetName, 0, sizeof PresetName);
    std::memcpy(PresetName, name.data(), std::min(name.size(), sizeof PresetName - 1));
}

void PedalState::SetFirmwareVersion(std::span<const std::uint8_t, 6> bytes) {
    std::memcpy(FirmwareVersion, bytes.data(), sizeof FirmwareVersion);
}

void PedalState::SetDeviceId(std::span<const std::uint8_t, wire::DeviceIdLength> bytes) {
    std::memset(DeviceId, 0, sizeof DeviceId);
    // Each pass writes two digits and a terminator that the next pass overwrites: 0x0A, 0xF3 gives
    // "0AF3".
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::snprintf(DeviceId + 2 * i, 3, "%02X", bytes[i]);
}

void PedalState::FreeSetlists() {
    Setlists.reset();
    SetlistCount = 0;
    SlotsPerSetlist = 0;
}

void PedalState::ResetSetlists(std::uint8_t count, std::uint8_t slots) {
    FreeSetlists();
    if (count > MaxSetlists)
        count = MaxSetlists;
    if (slots > MaxSlotsPerSetlist)
        slots = MaxSlotsPerSetlist;
    SetlistCount = count;
    SlotsPerSetlist = slots;
    if (count == 0 || slots == 0)
        return;
    Setlists = std::make_unique<SetlistEntry[]>(count);
    for (std::uint8_t s = 0; s < count; ++s) {
        Setlists[s].Slots = std::make_unique<std::uint8_t[]>(2u * slots);
        for (std::uint8_t j = 0; j < slots; ++j) {
            // A slot is a pair of bytes, preset then program: slot 3 lies at offsets 6 and 7.
            Setlists[s].Slots[2u * j] = wire::EmptySetlistSlot;
            Setlists[s].Slots[2u * j + 1] = 0;
        }
    }
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One setlist as read from the pedal.
struct SetlistEntry {
    // 2 x SlotsPerSetlist bytes: for slot j, byte 2j the preset number (0..199, 0xFF empty) and
    // byte 2j + 1 the MIDI program byte sent for the slot.
    std::unique_ptr<std::uint8_t[]> Slots;
    std::uint8_t Flag = 0;
    char Name[33] = {};
};

// The setlists as read from the pedal: Count setlists of SlotsPerSetlist slots each; no entries
// before the first read.
struct SetlistsView {
    std::uint8_t Count = 0;
    std::uint8_t SlotsPerSetlist = 0;
    const SetlistEntry* Entries = nullptr;
    const SetlistEntry& operator[](std::size_t setlist) const { return Entries[setlist]; }
};

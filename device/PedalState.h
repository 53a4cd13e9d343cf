#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/WireConstants.h"
#include "device/Setlists.h"

// What the editor knows of the pedal: whether one is connected, the preset it is on with its
// tag and name, its firmware versions, id and factory preset count, its edited and offline
// state, and its setlists. A value: the reads and the page, the files and the backups take it
// as it stands; its setters are what the pedal told. A copy holds setlists of its own.
class PedalState {
public:
    // Counts the pedal reports are held to before anything is sized from them.
    static constexpr std::uint8_t MaxFactoryPresets = 100;
    static constexpr std::uint8_t MaxSetlists = 64;
    static constexpr std::uint8_t MaxSlotsPerSetlist = 50;

    PedalState() = default;
    PedalState(const PedalState& other);
    PedalState& operator=(const PedalState& other);
    PedalState(PedalState&&) noexcept = default;
    PedalState& operator=(PedalState&&) noexcept = default;
    ~PedalState() = default;

    // Reply byte 0 of a CurrentPreset read as a preset number 0..199 (numbers above 99 are 99).
    static std::uint32_t DecodeCurrentPreset(std::uint8_t byte);
    // The factory preset count as the model can hold it: at most 100.
    static std::uint8_t DecodeFactoryPresetCount(std::uint8_t byte);

    // ---- What the model holds of the pedal ----

    // Whether a pedal is open and was read.
    bool IsConnected() const { return Connected != 0; }
    // The preset the pedal is on as the model knows it: factory presets from 0, the user's
    // 100..199.
    std::uint32_t CurrentPresetNumber() const { return CurrentPreset; }
    // The current preset's tag (3 characters) and name (20), as the page shows them.
    struct PresetLabelView {
        const char* Tag;
        const char* Name;
    };
    PresetLabelView PresetLabel() const { return {PresetTag, PresetName}; }
    // The two firmware versions as the pedal gave them (major, minor, patch each); 0xFF unread.
    std::span<const std::uint8_t, 6> FirmwareVersionBytes() const { return FirmwareVersion; }
    // The pedal's id as 24 hexadecimal digits; empty when unread.
    const char* DeviceIdString() const { return DeviceId; }
    // The factory presets the pedal holds (numbers 0 up to it), at most MaxFactoryPresets.
    std::uint8_t NumberOfFactoryPresets() const { return FactoryPresetCount; }
    // The setlists as the last read (and the writes since) left them.
    SetlistsView SetlistTable() const { return {SetlistCount, SlotsPerSetlist, Setlists.get()}; }
    // Whether the pedal's edit buffer differs from the preset it holds, as the last poll saw it.
    bool IsEdited() const { return Edited != 0; }
    // Whether the pedal reported itself offline at the last poll.
    bool IsOffline() const { return Offline != 0; }

    // ---- What the pedal told ----

    // A search opened the pedal (or found none).
    void SetConnected(bool connected) { Connected = connected ? 1 : 0; }
    void SetCurrentPreset(std::uint32_t preset) { CurrentPreset = preset; }
    // The current preset's tag and name as the pedal's lists give them, or as a file the pedal
    // took gives them: as many characters as they hold (at most 3 and 23), the rest zero.
    void SetPresetTag(std::string_view tag);
    void SetPresetName(std::string_view name);
    // The version reply's first six bytes.
    void SetFirmwareVersion(std::span<const std::uint8_t, 6> bytes);
    // The id reply's bytes, kept as upper-case hexadecimal digits.
    void SetDeviceId(std::span<const std::uint8_t, wire::DeviceIdLength> bytes);
    // The factory preset count reply's byte, cut to what the model can hold.
    void SetFactoryPresetCount(std::uint8_t byte) {
        FactoryPresetCount = DecodeFactoryPresetCount(byte);
    }
    // What the status reports: whether the edit buffer differs from the preset the pedal holds,
    // and whether the pedal is offline.
    void SetEdited(bool edited) { Edited = edited ? 1 : 0; }
    void SetOffline(bool offline) { Offline = offline ? 1 : 0; }

    // Frees the setlists and makes room for count setlists of slots each, every slot empty
    // (0xFF, program 0) until it is read. Counts beyond the bounds above are cut to them.
    void ResetSetlists(std::uint8_t count, std::uint8_t slots);
    void FreeSetlists();
    // One setlist made by ResetSetlists, for its read to fill; s below the count.
    SetlistEntry& SetlistToFill(std::uint8_t s) { return Setlists[s]; }
    // A setlist byte the pedal took (a slot's preset or program, at its offset in the slots):
    // the model follows it, so that nothing need be read back. Nothing without that setlist.
    void FollowSetlistWrite(std::uint8_t setlist, std::uint32_t offset, std::uint8_t byte) {
        if (Setlists && setlist < SetlistCount && Setlists[setlist].Slots)
            Setlists[setlist].Slots[offset] = byte;
    }

private:
    std::uint8_t Connected = 0;
    std::uint32_t CurrentPreset = 0;
    std::uint8_t SetlistCount = 0;
    std::uint8_t SlotsPerSetlist = 0;
    std::unique_ptr<SetlistEntry[]> Setlists;
    char PresetTag[4] = {};
    char PresetName[24] = {};
    std::uint8_t FirmwareVersion[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    char DeviceId[32] = {};
    std::uint8_t FactoryPresetCount = 0;
    std::uint8_t Offline = 0;
    std::uint8_t Edited = 0;
};

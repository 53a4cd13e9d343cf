#pragma once

#include <cstdint>
#include <vector>

class CCMenuSelectorEx;
class ControlBridge;
class DevicePage;
class PedalLink;
class PedalState;

// The preset numbers: factory presets from 0, the user's 100..199.
inline constexpr std::uint32_t LastPreset = 199;

// What a preset menu lists and how it labels its items: the factory presets besides the user
// presets; the item's number prefix as its alternate text too, not the tag and name alone; a bank
// letter in the prefix ("P07: ", not "07: "); only the user slots that hold a preset; and whether
// the menu is emptied first.
struct PresetMenuFill {
    bool IncludeFactory = false;
    bool FullAlternate = false;
    bool PrefixBank = false;
    bool OnlyUsedUserSlots = false;
    bool ClearFirst = false;
};

// The pedal's preset lists: the reads of a preset's slot, tag and name, what the last refresh
// read of each preset, whether the lists are to be read again, and the menus they fill (the
// preset selector, the bypass-preset menu, the setlist slots' menus, the store dialog's slots).
class PresetLists {
public:
    // The reads go through the link. The menus are the controls' the bridge finds, filled while
    // the main page exists (page as the model holds it, null while there is none).
    // The pedal's state gives the factory presets it holds.
    PresetLists(PedalLink& link, ControlBridge& controls, DevicePage* const& page,
                const PedalState& pedal)
        : Link(link), Controls(controls), Page(page), Pedal(pedal) {}
    PresetLists(const PresetLists&) = delete;
    PresetLists& operator=(const PresetLists&) = delete;

    // ---- Reads of one preset ----

    // The tag and the name of a preset; false, with out empty (or, for the name, holding what
    // the first part gave), when not connected or a read fails.
    bool ReadPresetTag(std::uint8_t number, bool user, char out[4]);
    bool ReadPresetName(std::uint8_t number, bool user, char out[21]);
    // Whether a user slot holds a preset; false when the read fails, used then false.
    bool ReadUserSlotUsed(std::uint8_t slot, bool& used);
    bool IsUserSlotUsed(std::uint8_t slot);

    // ---- The menus ----

    // Fills a preset menu from the pedal's preset list: the factory presets (when asked) and
    // the user presets in groups of ten, each item labelled with its number, tag and name.
    void FillPresetMenu(CCMenuSelectorEx* menu, PresetMenuFill fill);
    // Every preset read anew and the menus built from it.
    void RefreshPresetLists();
    // The preset menus built again from what is known of each preset, reading only the rest.
    void RebuildPresetMenus();

    // ---- What is known of each preset ----

    // The tag and name of a preset as the preset lists know them; false when they do not.
    bool KnownPresetLabel(std::uint32_t preset, char tag[4], char name[21]) const;
    // A preset about to change (a store, a delete) is read again by the next menu.
    void ForgetKnownPreset(std::uint32_t preset);
    // Nothing is known of any preset until the next menus read it.
    void ForgetKnownPresets();
    // What a restore stored into (or emptied in) a user slot, so that the preset lists are
    // built again without asking the pedal what was just written.
    void SetKnownUserPreset(std::uint8_t slot, bool used, const char tag[4], const char name[21]);

    // ---- Reading the lists again ----

    // The pedal's preset lists changed: what was known of each preset is forgotten, and the
    // lists are read again at the next poll (or the next value read).
    void PresetListsChanged() {
        KnownPresets.clear();
        InvalidatePresetLists();
    }
    // The preset lists are read again at the next poll (or the next value read).
    void InvalidatePresetLists() { PresetListDirty = 1; }
    bool ArePresetListsInvalid() const { return PresetListDirty != 0; }
    // The preset lists were read again.
    void PresetListsRead() { PresetListDirty = 0; }

private:
    // What one refresh of the preset lists read of a preset: its menus share it, so that each
    // preset's slot, tag and name are asked of the pedal once a refresh. A read that failed is
    // asked again by the next menu.
    struct PresetListRead {
        bool UsedRead = false, Used = false;
        bool TagRead = false, NameRead = false;
        char Tag[4] = {};
        char Name[21] = {};
    };

    PedalLink& Link;
    ControlBridge& Controls;
    DevicePage* const& Page;
    const PedalState& Pedal;
    // Set for the time of a refresh; otherwise every menu reads for itself.
    std::vector<PresetListRead>* PresetListReads = nullptr;
    // What the last refresh read of each preset, kept until the preset list changes.
    std::vector<PresetListRead> KnownPresets;
    std::uint8_t PresetListDirty = 0;
};

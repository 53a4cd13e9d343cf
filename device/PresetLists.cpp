// The preset lists: a preset's slot, tag and name read once a refresh, what is known of each
// preset kept until the lists change, and the menus filled from it.

#include "device/PresetLists.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/WireConstants.h"
#include "device/ControlBridge.h"
#include "device/PedalLink.h"
#include "device/PedalState.h"
#include "device/ScopedFlag.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "model/ParameterIndex.h"

namespace {

// Indexed by the tens of a factory number, so preset 37 falls under entry 3, "Effects". Ten
// entries cover numbers 0 to 99, and a larger factory bank would index past the end.
constexpr const char* FactoryBankNames[10] = {
    "Overview",  "Pedal Tremolo", "Envelope Tremolo", "Effects",   "F40 - F49",
    "F50 - F59", "F60 - F69",     "F70 - F79",        "F80 - F89", "F90 - F99"};

// Preset items use the preset number as their id, so this value has to stay outside 0 to
// LastPreset.
constexpr std::uint32_t EmptySlotItemId = 255;

} // namespace

// ---- Reads of one preset ----

bool PresetLists::ReadPresetTag(std::uint8_t number, bool user, char out[4]) {
    // Cleared before the first early return, so a failed read leaves an empty, terminated tag.
    std::memset(out, 0, 4);
    if (!Link.IsConnected())
        return false;
    std::uint8_t reply[wire::PacketSize];
    const std::uint8_t wireNumber =
        static_cast<std::uint8_t>(number + (user ? wire::UserPresetBit : 0));
    if (!Link.ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag, {wireNumber},
                          reply))
        return false;
    // Only the low seven bits of each byte are kept, so 0xC1 becomes 0x41, "A". The terminator
    // comes from the memset and survives only while PresetTagLength is at most 3.
    for (std::size_t i = 0; i < wire::PresetTagLength; ++i)
        out[i] = static_cast<char>(reply[i] & 0x7F);
    return true;
}

bool PresetLists::ReadPresetName(std::uint8_t number, bool user, char out[21]) {
    // The whole buffer, so that a failed second part still leaves a terminated text.
    std::memset(out, 0, wire::PresetNameLength + 1);
    if (!Link.IsConnected())
        return false;
    const std::uint8_t wireNumber =
        static_cast<std::uint8_t>(number + (user ? wire::UserPresetBit : 0));
    std::uint8_t reply[wire::PacketSize];
    if (!Link.ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetPresetName, {wireNumber, 0},
                          reply))
        return false;
    // The 20 characters arrive as two replies, 16 and then 4. The first has to be copied out here
    // because the second read reuses the same reply buffer. If that second read fails, the result
    // is false but out still holds these 16.
    std::memcpy(out, reply, 16);
    if (!Link.ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetPresetName, {wireNumber, 1},
                          reply))
        return false;
    std::memcpy(out + 16, reply, 4);
    out[wire::PresetNameLength] = '\0';
    return true;
}

// The return value says whether the pedal answered, and used says what it answered. Callers that
// must tell an empty slot from a failed read need both.
bool PresetLists::ReadUserSlotUsed(std::uint8_t slot, bool& used) {
    used = false;
    if (!Link.IsConnected() || slot >= 100)
        return false;
    std::uint8_t reply[wire::PacketSize];
    if (!Link.ReadCommand(wire::CategoryPreset, wire::DeviceCommand::IsUserSlotUsed, {slot}, reply))
        return false;
    used = reply[0] != 0;
    return true;
}

// Folds a failed read into "not used"; ReadUserSlotUsed keeps the two apart.
bool PresetLists::IsUserSlotUsed(std::uint8_t slot) {
    bool used = false;
    return ReadUserSlotUsed(slot, used) && used;
}

// ---- The menus ----

void PresetLists::FillPresetMenu(CCMenuSelectorEx* menu, PresetMenuFill fill) {
    if (!menu)
        return;
    // What the menu showed, for the presets whose reads fail now.
    CCMenuSelectorEx previous;
    // Without ClearFirst nothing is copied into previous, so keepPrevious finds no item and a
    // preset whose reads fail has no old label to fall back on.
    if (fill.ClearFirst) {
        previous.CopyItems(menu);
        menu->ClearItems();
    }
    auto keepPrevious = [&](CCMenuSelectorEx* into, std::uint32_t n) {
        const MenuItem* item = previous.FindItem(n);
        if (item && into)
            into->AddItem(item->Label.c_str(), n, MenuItemNormal,
                          item->AlternateText.empty() ? nullptr : item->AlternateText.c_str());
        return item != nullptr;
    };
    // A preset's reads: a refresh's shared ones while a refresh runs, where a read that
    // succeeded for an earlier menu is not asked again.
    auto readsOf = [&](std::uint32_t n, PresetListRead& own) -> PresetListRead& {
        // The result may refer to the caller's own, which therefore has to outlive it. Outside a
        // refresh PresetListReads is null and each menu asks the pedal afresh.
        return PresetListReads && n < PresetListReads->size() ? (*PresetListReads)[n] : own;
    };
    auto readSlotUsed = [&](std::uint32_t n, bool& used) {
        PresetListRead own;
        PresetListRead& read = readsOf(n, own);
        // UsedRead becomes true only on success, so a failed read is tried again for the next menu
        // that is filled.
        if (!read.UsedRead)
            read.UsedRead =
                ReadUserSlotUsed(static_cast<std::uint8_t>(n - FirstUserPreset), read.Used);
        used = read.Used;
        return read.UsedRead;
    };
    auto readLabel = [&](std::uint32_t n) {
        const bool user = n >= FirstUserPreset;
        const auto k = static_cast<std::uint8_t>(user ? n - FirstUserPreset : n);
        PresetListRead own;
        PresetListRead& read = readsOf(n, own);
        // Tag and name are fetched as a pair: if either is missing, both are asked for again.
        if (!read.TagRead || !read.NameRead) {
            read.TagRead = ReadPresetTag(k, user, read.Tag);
            read.NameRead = ReadPresetName(k, user, read.Name);
        }
        // Returned as a copy, since read may refer to the local own.
        return read;
    };
    const std::uint32_t factoryCount = Pedal.NumberOfFactoryPresets();
    CCMenuSelectorEx* bank = nullptr;
    CCMenuSelectorEx* group = nullptr;
    // n runs through both banks and becomes the item id, while k is the number inside the bank.
    for (std::uint32_t n = fill.IncludeFactory ? 0 : FirstUserPreset; n <= LastPreset; ++n) {
        if (n == 0)
            bank = group = menu->AddItem("Factory", 0, MenuItemSubmenu, nullptr);
        else if (n == FirstUserPreset)
            bank = group = menu->AddItem("User", 0, MenuItemSubmenu, nullptr);
        if (!bank)
            continue;
        const bool user = n >= FirstUserPreset;
        const std::uint32_t k = user ? n - FirstUserPreset : n;
        if (!user) {
            // Tested before the group is added, so tens wholly beyond the count get no submenu.
            // With 42 factory presets the last group is "F40 - F49", holding only 40 and 41.
            if (n >= factoryCount)
                continue;
            if (k % 10 == 0)
                group = bank->AddItem(FactoryBankNames[k / 10], 0, MenuItemSubmenu, nullptr);
        } else {
            // The group is added before its slots are checked, so a user group appears even when
            // all ten of its slots are empty. For k = 30 the label is "P30 - P39".
            if (k % 10 == 0) {
                char label[sizeof "P4294967295 - P4294967295"];
                std::snprintf(label, sizeof label, "P%02u - P%02u", k, k + 9);
                group = bank->AddItem(label, 0, MenuItemSubmenu, nullptr);
            }
            bool used = true;
            // used starts as true, so without OnlyUsedUserSlots no read is made and every slot is
            // listed. When the read fails, the slot keeps its old item or, having none, is left
            // out.
            if (fill.OnlyUsedUserSlots && !readSlotUsed(n, used)) {
                keepPrevious(group, n);
                continue;
            }
            if (!used)
                continue;
        }
        if (!group)
            continue;
        const PresetListRead read = readLabel(n);
        const char* tag = read.Tag;
        const char* name = read.Name;
        // With no old item to keep, the preset is still added with whatever was read, so it can be
        // chosen even if its label is just " | ".
        if ((!read.TagRead || !read.NameRead) && keepPrevious(group, n))
            continue;
        const std::string label = std::string(tag) + " | " + name;
        char prefix[16];
        if (fill.PrefixBank)
            std::snprintf(prefix, sizeof prefix, "%s%02u: ", user ? "P" : "F", k);
        else
            std::snprintf(prefix, sizeof prefix, "%02u: ", k);
        const std::string text = prefix + label;
        // User slot 7 with tag "ABC" and name "Slow" reads "P07: ABC | Slow" with PrefixBank and
        // "07: ABC | Slow" without. The alternate text drops the prefix unless FullAlternate is
        // set.
        group->AddItem(text.c_str(), n, MenuItemNormal,
                       fill.FullAlternate ? text.c_str() : label.c_str());
    }
}

// Answers from what is already known, without asking the pedal. On false, tag and name are left
// untouched.
bool PresetLists::KnownPresetLabel(std::uint32_t preset, char tag[4], char name[21]) const {
    if (preset >= KnownPresets.size())
        return false;
    const PresetListRead& read = KnownPresets[preset];
    if (!read.TagRead || !read.NameRead)
        return false;
    std::memcpy(tag, read.Tag, sizeof read.Tag);
    std::memcpy(name, read.Name, sizeof read.Name);
    return true;
}

// The menus keep their items until the next rebuild, which then reads this preset again and reuses
// what is known of the others.
void PresetLists::ForgetKnownPreset(std::uint32_t preset) {
    if (preset < KnownPresets.size())
        KnownPresets[preset] = PresetListRead{};
}

void PresetLists::SetKnownUserPreset(std::uint8_t slot, bool used, const char tag[4],
                                     const char name[21]) {
    const std::uint32_t preset = FirstUserPreset + slot;
    if (preset >= KnownPresets.size())
        return;
    PresetListRead& read = KnownPresets[preset];
    // Starting from a blank entry drops the old label, so for an unused slot KnownPresetLabel
    // gives false.
    read = PresetListRead{};
    read.UsedRead = true;
    read.Used = used;
    if (!used)
        return;
    read.TagRead = read.NameRead = true;
    std::memcpy(read.Tag, tag, sizeof read.Tag);
    // The last byte is overwritten whatever the caller passed, because the menu code reads both
    // texts as C strings.
    read.Tag[sizeof read.Tag - 1] = '\0';
    std::memcpy(read.Name, name, sizeof read.Name);
    read.Name[sizeof read.Name - 1] = '\0';
}

void PresetLists::ForgetKnownPresets() {
    KnownPresets.assign(LastPreset + 1, PresetListRead{});
}

// Forgetting first makes the rebuild ask the pedal for everything; RebuildPresetMenus alone asks
// only for what is not yet known.
void PresetLists::RefreshPresetLists() {
    ForgetKnownPresets();
    RebuildPresetMenus();
}

void PresetLists::RebuildPresetMenus() {
    if (!Page)
        return;
    // Entries are indexed by preset number, so the vector needs its full size before it is shared;
    // readsOf would otherwise fall back to unshared reads.
    if (KnownPresets.size() != LastPreset + 1)
        ForgetKnownPresets();
    // The preset selector and the setlist slots' menus list the same presets: read once.
    ScopedFlag<std::vector<PresetListRead>*> sharing(PresetListReads, &KnownPresets);
    auto* selector =
        dynamic_cast<CCMenuSelectorEx*>(Controls.GetControlForParam(Param::CurrentPreset));
    // The preset selector's list, which the bypass-preset menu shows too.
    constexpr PresetMenuFill presetList{
        .IncludeFactory = true, .OnlyUsedUserSlots = true, .ClearFirst = true};
    FillPresetMenu(selector, presetList);
    if (auto* bypass =
            dynamic_cast<CCMenuSelectorEx*>(Controls.GetControlForParam(Param::BypassPreset))) {
        // The menu edits a parameter of the pedal's and keeps the range the pedal gave it.
        const std::int32_t minimum = bypass->Min;
        const std::int32_t maximum = bypass->Max;
        if (selector) {
            bypass->ClearItems();
            bypass->CopyItems(selector);
        } else {
            FillPresetMenu(bypass, presetList);
        }
        bypass->SetRange(minimum, maximum);
        bypass->Invalidate(false);
    }
    CCMenuSelectorEx* first = nullptr;
    for (std::uint32_t j = 0; j < Param::SetlistSlots; ++j) {
        auto* menu = dynamic_cast<CCMenuSelectorEx*>(
            Controls.GetControlForParam(Param::SetlistSlot1Preset + j));
        if (!menu)
            continue;
        menu->ClearItems();
        // The first slot menu that exists is filled and the rest copy it, so the labels are built
        // once for all slots.
        if (!first) {
            first = menu;
            // Added before the presets so that it comes first, which is why the fill below leaves
            // ClearFirst unset: clearing there would remove this item.
            menu->AddItem("Empty", EmptySlotItemId, MenuItemNormal, nullptr);
            FillPresetMenu(menu, {.IncludeFactory = true,
                                  .FullAlternate = true,
                                  .PrefixBank = true,
                                  .OnlyUsedUserSlots = true});
        } else {
            menu->CopyItems(first);
        }
        menu->Invalidate(false);
    }
    if (selector)
        selector->Invalidate(false);
}

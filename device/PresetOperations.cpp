#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/BriskoProcess.h"
#include "device/DeviceClock.h"
#include "device/ScopedFlag.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"

namespace {

constexpr const char* DiscardQuestion =
    "The current preset has been edited.\n\nDo you want to discard changes and select a new "
    "preset?";
constexpr const char* FactoryResetQuestion = "Are you sure? This will reset all settings on the "
                                             "Brisko. It will not delete your user presets.";

constexpr const char* FactoryBankNames[10] = {
    "Overview",  "Pedal Tremolo", "Envelope Tremolo", "Effects",   "F40 - F49",
    "F50 - F59", "F60 - F69",     "F70 - F79",        "F80 - F89", "F90 - F99"};

constexpr std::uint32_t EmptySlotItemId = 255;
constexpr std::uint32_t SetlistSlots = 20; // slot controls on the setlist tab
constexpr std::uint32_t FactoryResetSettleMs = 200;

bool InRange(std::uint32_t index, std::uint32_t first, std::uint32_t last) {
    return index >= first && index <= last;
}

std::uint8_t WirePreset(std::uint32_t preset) {
    return preset < FirstUserPreset
               ? static_cast<std::uint8_t>(preset)
               : static_cast<std::uint8_t>(wire::UserPresetBit + (preset - FirstUserPreset));
}

// Bytes of a text up to its terminator, at most size of them, the rest of out zero.
void CopyText(std::uint8_t* out, std::size_t size, const char* text, std::size_t limit) {
    std::memset(out, 0, size);
    if (text)
        std::memcpy(out, text, strnlen(text, limit < size ? limit : size));
}

} // namespace

CCPageManager* BriskoProcess::GetEditor() const {
    return dynamic_cast<CCPageManager*>(Root);
}

CCPlatform& BriskoProcess::GetPlatform() {
    if (CCPageManager* editor = GetEditor(); editor && editor->Platform)
        return *editor->Platform;
    if (!OwnPlatform)
        OwnPlatform = std::make_unique<CCPlatform>(nullptr);
    return *OwnPlatform;
}

std::uint32_t BriskoProcess::ParameterPreset() {
    if (!ParameterManager)
        return 0;
    const float value = ParameterManager->GetValue(static_cast<std::int32_t>(Param::CurrentPreset));
    return value > 0.0f ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(value)) : 0;
}

void BriskoProcess::DeviceNameBytes(std::uint8_t out[wire::DeviceNameLength]) {
    char text[wire::DeviceNameLength + 1] = {};
    if (ParameterManager)
        ParameterManager->Format(static_cast<std::int32_t>(Param::DeviceName), text);
    CopyText(out, wire::DeviceNameLength, text, wire::DeviceNameLength);
}

bool BriskoProcess::WriteDeviceName(const std::uint8_t name[wire::DeviceNameLength]) {
    std::uint8_t data[wire::PacketSize] = {};
    std::memcpy(data, name, wire::DeviceNameLength);
    return Link().WriteCommand(wire::CategoryDevice, wire::DeviceCommand::DeviceName, {}, data);
}

void BriskoProcess::SendParameter(std::uint32_t index, float value) {
    if (EchoSuppressed)
        return;
    if (WriteDeviceParameter(index, value))
        return;
    Link().CountParameterWriteFailure(index);
    // The control would show a value the pedal does not hold, and a store or an export would
    // take it for the pedal's: the setting is read back, as a setlist slot and the name are. An
    // operation that gathers its failed writes reads them back itself, and a pedal gone or
    // silent is told as such, by the page and its own message.
    if (!WriteFailuresCollected && !Link().Lost())
        ReadBackSettings({index});
}

void BriskoProcess::RestoreSelectedPreset() {
    if (!ParameterManager)
        return;
    const ScopedFlag selecting(SelectingPreset, true);
    Bridge.SetControlValueNoEcho(Param::CurrentPreset,
                                 static_cast<std::int16_t>(State.CurrentPresetNumber()), false);
}

// ---- Presets ----

bool BriskoProcess::SelectPresetOnDevice(std::uint32_t preset) {
    if (!State.IsConnected())
        return true;
    if (preset > LastPreset)
        return false;
    std::uint8_t data[wire::PacketSize] = {WirePreset(preset)};
    return Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, data);
}

bool BriskoProcess::GetCurrentPreset(std::uint32_t& preset) {
    std::uint8_t reply[wire::PacketSize];
    if (!State.IsConnected() ||
        !Link().ReadCommand(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset, {}, reply))
        return false;
    preset = PedalState::DecodeCurrentPreset(reply[0]);
    return true;
}

bool BriskoProcess::ReadPresetTag(std::uint8_t number, bool user, char out[4]) {
    std::memset(out, 0, 4);
    if (!State.IsConnected())
        return false;
    std::uint8_t reply[wire::PacketSize];
    const std::uint8_t wireNumber =
        static_cast<std::uint8_t>(number + (user ? wire::UserPresetBit : 0));
    if (!Link().ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag, {wireNumber},
                            reply))
        return false;
    for (std::size_t i = 0; i < wire::PresetTagLength; ++i)
        out[i] = static_cast<char>(reply[i] & 0x7F);
    return true;
}

bool BriskoProcess::ReadPresetName(std::uint8_t number, bool user, char out[21]) {
    // The whole buffer, so that a failed second part still leaves a terminated text.
    std::memset(out, 0, wire::PresetNameLength + 1);
    if (!State.IsConnected())
        return false;
    const std::uint8_t wireNumber =
        static_cast<std::uint8_t>(number + (user ? wire::UserPresetBit : 0));
    std::uint8_t reply[wire::PacketSize];
    if (!Link().ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetPresetName,
                            {wireNumber, 0}, reply))
        return false;
    std::memcpy(out, reply, 16);
    if (!Link().ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetPresetName,
                            {wireNumber, 1}, reply))
        return false;
    std::memcpy(out + 16, reply, 4);
    out[wire::PresetNameLength] = '\0';
    return true;
}

bool BriskoProcess::ReadUserSlotUsed(std::uint8_t slot, bool& used) {
    used = false;
    if (!State.IsConnected() || slot >= 100)
        return false;
    std::uint8_t reply[wire::PacketSize];
    if (!Link().ReadCommand(wire::CategoryPreset, wire::DeviceCommand::IsUserSlotUsed, {slot},
                            reply))
        return false;
    used = reply[0] != 0;
    return true;
}

bool BriskoProcess::IsUserSlotUsed(std::uint8_t slot) {
    bool used = false;
    return ReadUserSlotUsed(slot, used) && used;
}

bool BriskoProcess::IsCurrentUserSlotUsed(bool* read) {
    if (read)
        *read = true;
    const std::uint32_t current = ParameterPreset();
    if (!State.IsConnected() || current < FirstUserPreset)
        return false;
    bool used = false;
    const bool answered = ReadUserSlotUsed(static_cast<std::uint8_t>(current - FirstUserPreset), used);
    if (read)
        *read = answered;
    return used;
}

bool BriskoProcess::ConfirmDiscardEdits(const char* question) {
    if (!State.IsEdited())
        return true;
    const bool yes = GetPlatform().AskYesNo(question ? question : DiscardQuestion);
    // The page shows what the discard left only once its end is seen or its values are read
    // back: a selection that follows may not reach the pedal.
    if (yes)
        DiscardEditsAndShow();
    return yes;
}

void BriskoProcess::SelectPreset(std::uint32_t preset) {
    if (preset > LastPreset || !ParameterManager)
        return;
    if (!ConfirmDiscardEdits())
        return;
    ParameterManager->SetValue(static_cast<std::int32_t>(Param::CurrentPreset),
                               static_cast<float>(preset));
    // The selector follows with notification; that move is this selection, already answered,
    // and sends nothing of its own.
    {
        const ScopedFlag selecting(SelectingPreset, true);
        NotifyParameterChanged(Param::CurrentPreset);
        UpdateControls();
    }
    SelectAndShowPreset(ParameterPreset());
}

void BriskoProcess::StepPreset(bool up) {
    if (State.IsOffline() && ParameterManager &&
        ParameterManager->GetIntValue(static_cast<std::int32_t>(Param::ActiveSetlist)) > 0)
        return;
    const std::int32_t current = static_cast<std::int32_t>(ParameterPreset());
    const std::int32_t factory = State.NumberOfFactoryPresets();
    std::int32_t n = 0;
    if (up) {
        if (current >= static_cast<std::int32_t>(LastPreset))
            return;
        n = current + 1;
        if (n >= factory && n < static_cast<std::int32_t>(FirstUserPreset))
            n = FirstUserPreset;
    } else {
        if (current == 0)
            return;
        n = current - 1;
        if (n >= factory && n < static_cast<std::int32_t>(FirstUserPreset))
            n = factory - 1;
        // No factory presets: there is nothing below the first user preset.
        if (n < 0)
            return;
    }
    SelectPreset(static_cast<std::uint32_t>(n));
}

void BriskoProcess::DiscardEdits() {
    if (!State.IsConnected())
        return;
    if (Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::DiscardEdits, {}))
        State.SetEdited(false);
}

bool BriskoProcess::DiscardEditsAndShow() {
    if (!State.IsConnected())
        return true;
    if (!Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::DiscardEdits, {}))
        // A pedal gone or silent is told as such, by the page and its own message.
        return Link().Lost();
    State.SetEdited(false);
    if (WaitDeviceDone()) {
        // The next poll reads what the discard changed, as it does for a done the pedal announces.
        Link().AskReadAll();
        return true;
    }
    if (!Link().Lost())
        SyncFromDevice(false);
    return true;
}

bool BriskoProcess::StorePreset(std::uint8_t slot, const char tag[3], const char name[20]) {
    if (!State.IsConnected() || slot >= 100)
        return false;
    std::uint8_t tagBytes[wire::PresetTagLength];
    std::uint8_t nameBytes[wire::PresetNameLength];
    CopyText(tagBytes, sizeof tagBytes, tag, wire::PresetTagLength);
    CopyText(nameBytes, sizeof nameBytes, name, wire::PresetNameLength);
    std::uint8_t data[wire::PacketSize] = {};
    std::memcpy(data, tagBytes, 3);
    std::memcpy(data + 3, nameBytes, 13);
    ForgetKnownPreset(FirstUserPreset + slot);
    if (!Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::StorePreset, {0, slot},
                             data))
        return false;
    // Bytes 7..15 of the second part still hold the first part's.
    std::memcpy(data, nameBytes + 13, 7);
    return Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::StorePreset, {1, slot},
                               data);
}

BriskoProcess::StoreOutcome BriskoProcess::StoreAndConfirm(std::uint8_t slot, const char tag[3],
                                                          const char name[20]) {
    if (!StorePreset(slot, tag, name))
        return StoreOutcome::NoAnswer;
    // The store's own change of the preset lists is kept with the rest of what the wait sees.
    std::uint8_t seen = 0;
    if (WaitDeviceDone(StatusAnnouncements, &seen)) {
        // The next poll reads what the store changed, as it does for a done the pedal announces.
        Link().AskReadAll();
        return StoreOutcome::Stored;
    }
    if (Link().Lost())
        return StoreOutcome::Untold;
    // The pedal tells its end once: a reply lost on the way may have carried it, or the wait's
    // status reads failed before it came. The pedal is read back: its status, then its preset,
    // tag and name. A store clears the edited flag: one that leaves it set, with no change on
    // the pedal announced that would set it again, was not taken, though a store into the
    // preset in use under its own tag and name leaves nothing else to tell it by.
    const std::uint32_t failedBefore = Link().FailedCommands();
    DeviceStatusReport status;
    const bool statusRead = ReadStatus(status);
    if (statusRead)
        seen |= status.Bytes[0];
    const bool failed = seen & wire::StatusFailed;
    SyncFromDevice(false);
    if (statusRead && status.Edited() && !status.ParametersChanged())
        return StoreOutcome::Refused;
    // A pedal gone or silent is told by the page and its own message, and read in full once it
    // answers.
    if (Link().Lost())
        return StoreOutcome::Untold;
    // A read-back that did not come through proves nothing either way; the polls read the
    // pedal again once it answers.
    if (Link().FailedCommands() != failedBefore)
        return StoreOutcome::NotConfirmed;
    // A store carried out leaves the pedal on the slot stored, under its tag and name; one it
    // says failed is not confirmed even so.
    std::uint8_t tagBytes[wire::PresetTagLength];
    std::uint8_t nameBytes[wire::PresetNameLength];
    CopyText(tagBytes, sizeof tagBytes, tag, wire::PresetTagLength);
    CopyText(nameBytes, sizeof nameBytes, name, wire::PresetNameLength);
    if (State.CurrentPresetNumber() == FirstUserPreset + slot &&
        std::memcmp(State.PresetLabel().Tag, tagBytes, sizeof tagBytes) == 0 &&
        std::memcmp(State.PresetLabel().Name, nameBytes, sizeof nameBytes) == 0)
        return failed ? StoreOutcome::Unconfirmed : StoreOutcome::Stored;
    return failed ? StoreOutcome::Refused : StoreOutcome::NotFinished;
}

void BriskoProcess::DeleteUserPreset(std::uint8_t slot) {
    if (!State.IsConnected() || slot >= 100)
        return;
    ForgetKnownPreset(FirstUserPreset + slot);
    Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::DeleteUserPreset, {slot});
}

void BriskoProcess::DeleteCurrentPreset() {
    const std::uint32_t current = ParameterPreset();
    if (current < FirstUserPreset)
        return;
    const auto slot = static_cast<std::uint8_t>(current - FirstUserPreset);
    DeleteUserPreset(slot);
    const bool deleted = WaitDeviceDone();
    // A read of what the delete changed that did not come through is made again by a later
    // poll, as any such read is: the menus would list a preset without its tag or name.
    const std::uint32_t failedBefore = Link().FailedCommands();
    ReadSetlistsFromDevice();
    // A slot the pedal said it emptied is known empty: a list read that fails then does not
    // keep its old entry in the menus.
    KnownPresets.assign(LastPreset + 1, PresetListRead{});
    if (deleted)
        SetKnownUserPreset(slot, false, "", "");
    RebuildPresetMenus();
    ShowSetlist();
    Link().NoteReadsSince(failedBefore);
}

bool BriskoProcess::SetMode(bool on) {
    if (!State.IsConnected())
        return false;
    std::uint8_t data[wire::PacketSize] = {static_cast<std::uint8_t>(on ? 1 : 0)};
    return Link().WriteCommand(wire::CategoryPreset, wire::DeviceCommand::SetMode, {}, data);
}

void BriskoProcess::FactoryReset() {
    if (!GetPlatform().AskYesNo(FactoryResetQuestion) || !State.IsConnected())
        return;
    std::uint8_t name[wire::DeviceNameLength];
    DeviceNameBytes(name);
    Link().WriteCommand(wire::CategoryDevice, wire::DeviceCommand::FactoryReset,
                        {wire::FactoryResetCode[0], wire::FactoryResetCode[1],
                         wire::FactoryResetCode[2], wire::FactoryResetCode[3]});
    GetDeviceClock().SleepMs(FactoryResetSettleMs);
    // The reset keeps the user's name, and the pedal keeps it only once its settings are stored.
    WriteDeviceName(name);
    Link().WriteCommand(wire::CategoryDevice, wire::DeviceCommand::StoreSettings, {});
    SyncFromDevice(true);
}

bool BriskoProcess::EnterUpdateMode() {
    return Link().WriteCommand(wire::CategoryDevice, wire::DeviceCommand::EnterUpdateMode, {});
}

// ---- Setlists ----

void BriskoProcess::NotifySetlistChanged() {
    Link().WriteCommand(wire::CategorySetlist, wire::DeviceCommand::NotifySetlistChanged, {});
    Bridge.ClearSlotButtons(wire::EmptySetlistSlot);
}

void BriskoProcess::OnSetlistControl(std::uint32_t index, float value) {
    if (!ParameterManager)
        return;
    const std::int32_t active =
        ParameterManager->GetIntValue(static_cast<std::int32_t>(Param::ActiveSetlist));
    if (active <= 0)
        return;
    const std::uint32_t s = static_cast<std::uint32_t>(active - 1);
    const SetlistsView setlists = State.SetlistTable();
    const bool setlistExists = s < setlists.Count && setlists.Entries;
    auto slotExists = [&](std::uint32_t j) {
        return s < setlists.Count && j < setlists.SlotsPerSetlist && j < SetlistSlots;
    };
    const std::uint8_t byte =
        value > 0.0f ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(value)) : 0;

    if (InRange(index, Param::SetlistSlot1Preset, Param::SetlistSlot20Preset) ||
        InRange(index, Param::SetlistSlot1Program, Param::SetlistSlot20Program)) {
        const bool program = index >= Param::SetlistSlot1Program;
        const std::uint32_t j =
            index - (program ? Param::SetlistSlot1Program : Param::SetlistSlot1Preset);
        if (!slotExists(j))
            return;
        SetlistEntry* entry =
            setlistExists ? &State.SetlistToFill(static_cast<std::uint8_t>(s)) : nullptr;
        std::uint8_t* held =
            entry && entry->Slots ? &entry->Slots[2 * j + (program ? 1 : 0)] : nullptr;
        const std::uint8_t before = held ? *held : byte;
        if (held)
            *held = byte;
        std::uint8_t data[wire::PacketSize] = {byte};
        if (!Link().WriteCommand(wire::CategorySetlist,
                                 program ? wire::DeviceCommand::SetlistSlotProgram
                                         : wire::DeviceCommand::SetlistSlotPreset,
                                 {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(j)},
                                 data) &&
            held) {
            // A slot the pedal did not take shows what the pedal still holds.
            *held = before;
            ShowSetlist();
        }
        return;
    }
    if (InRange(index, Param::SetlistSlot1Button, Param::SetlistSlot20Button)) {
        if (value <= 0.0f)
            return;
        const std::uint32_t j = index - Param::SetlistSlot1Button;
        if (slotExists(j) && setlistExists && setlists[s].Slots &&
            setlists[s].Slots[2 * j] != wire::EmptySetlistSlot &&
            setlists[s].Slots[2 * j] <= LastPreset) {
            SelectPreset(setlists[s].Slots[2 * j]);
            Bridge.ClearSlotButtons(static_cast<std::uint8_t>(j));
        } else {
            // An empty slot cannot be pressed.
            Bridge.SetSlotButton(j, 0);
        }
        return;
    }
    if (index == Param::SetlistDescription) {
        char text[wire::SetlistNameLength + 1] = {};
        if (CControl* field = Bridge.GetControlForParam(Param::SetlistDescription))
            field->GetText(text, sizeof text);
        if (s >= setlists.Count)
            return;
        std::uint8_t name[wire::SetlistNameLength];
        CopyText(name, sizeof name, text, wire::SetlistNameLength);
        if (setlistExists) {
            SetlistEntry& entry = State.SetlistToFill(static_cast<std::uint8_t>(s));
            std::memcpy(entry.Name, name, wire::SetlistNameLength);
            entry.Name[wire::SetlistNameLength] = '\0';
        }
        for (std::uint8_t half = 0; half < 2; ++half) {
            std::uint8_t data[wire::PacketSize];
            std::memcpy(data, name + 16 * half, 16);
            Link().WriteCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistName,
                                {static_cast<std::uint8_t>(s), half}, data);
        }
    }
}

void BriskoProcess::ShowSetlist() {
    const SetlistsView setlists = State.SetlistTable();
    if (!GetEditor() || !setlists.Entries || !ParameterManager)
        return;
    const std::int32_t active =
        ParameterManager->GetIntValue(static_cast<std::int32_t>(Param::ActiveSetlist));
    if (active <= 0 || static_cast<std::uint32_t>(active - 1) >= setlists.Count)
        return;
    const SetlistEntry& entry = setlists[static_cast<std::size_t>(active - 1)];
    const std::uint32_t shown =
        setlists.SlotsPerSetlist < SetlistSlots ? setlists.SlotsPerSetlist : SetlistSlots;
    Bridge.ShowSetlistSlots(entry, shown);
    if (Page)
        Page->EnableSlotGrid(entry.Flag == 1);
}

// ---- Preset menus ----

void BriskoProcess::FillPresetMenu(CCMenuSelectorEx* menu, PresetMenuFill fill) {
    if (!menu)
        return;
    // What the menu showed, for the presets whose reads fail now.
    CCMenuSelectorEx previous;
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
        return PresetListReads && n < PresetListReads->size() ? (*PresetListReads)[n] : own;
    };
    auto readSlotUsed = [&](std::uint32_t n, bool& used) {
        PresetListRead own;
        PresetListRead& read = readsOf(n, own);
        if (!read.UsedRead)
            read.UsedRead = ReadUserSlotUsed(static_cast<std::uint8_t>(n - FirstUserPreset),
                                             read.Used);
        used = read.Used;
        return read.UsedRead;
    };
    auto readLabel = [&](std::uint32_t n) {
        const bool user = n >= FirstUserPreset;
        const auto k = static_cast<std::uint8_t>(user ? n - FirstUserPreset : n);
        PresetListRead own;
        PresetListRead& read = readsOf(n, own);
        if (!read.TagRead || !read.NameRead) {
            read.TagRead = ReadPresetTag(k, user, read.Tag);
            read.NameRead = ReadPresetName(k, user, read.Name);
        }
        return read;
    };
    CCMenuSelectorEx* bank = nullptr;
    CCMenuSelectorEx* group = nullptr;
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
            if (n >= State.NumberOfFactoryPresets())
                continue;
            if (k % 10 == 0)
                group = bank->AddItem(FactoryBankNames[k / 10], 0, MenuItemSubmenu, nullptr);
        } else {
            if (k % 10 == 0) {
                char label[sizeof "P4294967295 - P4294967295"];
                std::snprintf(label, sizeof label, "P%02u - P%02u", k, k + 9);
                group = bank->AddItem(label, 0, MenuItemSubmenu, nullptr);
            }
            bool used = true;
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
        if ((!read.TagRead || !read.NameRead) && keepPrevious(group, n))
            continue;
        const std::string label = std::string(tag) + " | " + name;
        char prefix[16];
        if (fill.PrefixBank)
            std::snprintf(prefix, sizeof prefix, "%s%02u: ", user ? "P" : "F", k);
        else
            std::snprintf(prefix, sizeof prefix, "%02u: ", k);
        const std::string text = prefix + label;
        group->AddItem(text.c_str(), n, MenuItemNormal,
                       fill.FullAlternate ? text.c_str() : label.c_str());
    }
}

bool BriskoProcess::KnownPresetLabel(std::uint32_t preset, char tag[4], char name[21]) const {
    if (preset >= KnownPresets.size())
        return false;
    const PresetListRead& read = KnownPresets[preset];
    if (!read.TagRead || !read.NameRead)
        return false;
    std::memcpy(tag, read.Tag, sizeof read.Tag);
    std::memcpy(name, read.Name, sizeof read.Name);
    return true;
}

void BriskoProcess::ForgetKnownPreset(std::uint32_t preset) {
    if (preset < KnownPresets.size())
        KnownPresets[preset] = PresetListRead{};
}

void BriskoProcess::SetKnownUserPreset(std::uint8_t slot, bool used, const char tag[4],
                                       const char name[21]) {
    const std::uint32_t preset = FirstUserPreset + slot;
    if (preset >= KnownPresets.size())
        return;
    PresetListRead& read = KnownPresets[preset];
    read = PresetListRead{};
    read.UsedRead = true;
    read.Used = used;
    if (!used)
        return;
    read.TagRead = read.NameRead = true;
    std::memcpy(read.Tag, tag, sizeof read.Tag);
    read.Tag[sizeof read.Tag - 1] = '\0';
    std::memcpy(read.Name, name, sizeof read.Name);
    read.Name[sizeof read.Name - 1] = '\0';
}

void BriskoProcess::RefreshPresetLists() {
    KnownPresets.assign(LastPreset + 1, PresetListRead{});
    RebuildPresetMenus();
}

void BriskoProcess::RebuildPresetMenus() {
    if (!Page)
        return;
    if (KnownPresets.size() != LastPreset + 1)
        KnownPresets.assign(LastPreset + 1, PresetListRead{});
    // The preset selector and the setlist slots' menus list the same presets: read once.
    ScopedFlag<std::vector<PresetListRead>*> sharing(PresetListReads, &KnownPresets);
    auto* selector =
        dynamic_cast<CCMenuSelectorEx*>(Bridge.GetControlForParam(Param::CurrentPreset));
    // The preset selector's list, which the bypass-preset menu shows too.
    constexpr PresetMenuFill presetList{
        .IncludeFactory = true, .OnlyUsedUserSlots = true, .ClearFirst = true};
    FillPresetMenu(selector, presetList);
    if (auto* bypass =
            dynamic_cast<CCMenuSelectorEx*>(Bridge.GetControlForParam(Param::BypassPreset))) {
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
    for (std::uint32_t j = 0; j < SetlistSlots; ++j) {
        auto* menu = dynamic_cast<CCMenuSelectorEx*>(
            Bridge.GetControlForParam(Param::SetlistSlot1Preset + j));
        if (!menu)
            continue;
        menu->ClearItems();
        if (!first) {
            first = menu;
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

#include <array>
#include <cstring>

#include "device/BriskoProcess.h"
#include "device/DeviceClock.h"
#include "device/ScopedFlag.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"

namespace {

constexpr const char* DiscardQuestion =
    "The current preset has been edited.\n\nDo you want to discard changes and select a new "
    "preset?";
constexpr const char* FactoryResetQuestion = "Are you sure? This will reset all settings on the "
                                             "Brisko. It will not delete your user presets.";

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

bool BriskoProcess::IsCurrentUserSlotUsed(bool* read) {
    if (read)
        *read = true;
    const std::uint32_t current = ParameterPreset();
    if (!State.IsConnected() || current < FirstUserPreset)
        return false;
    bool used = false;
    const bool answered =
        Lists.ReadUserSlotUsed(static_cast<std::uint8_t>(current - FirstUserPreset), used);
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
    Lists.ForgetKnownPreset(FirstUserPreset + slot);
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
    Lists.ForgetKnownPreset(FirstUserPreset + slot);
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
    Lists.ForgetKnownPresets();
    if (deleted)
        Lists.SetKnownUserPreset(slot, false, "", "");
    Lists.RebuildPresetMenus();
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

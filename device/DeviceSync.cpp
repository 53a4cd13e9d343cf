#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "device/BriskoProcess.h"
#include "device/DeferredRedraw.h"
#include "device/ScopedFlag.h"
#include "device/SettingTable.h"
#include "model/ParameterIndex.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/Hid.h"

namespace {

constexpr const char* AccessDeniedMessage =
    "A Brisko is connected, but this user may not open it.\n\n"
    "Install the pedal's udev rule 70-brisko-pedal.rules (\"cmake --install\" puts it in "
    "place), then unplug the Brisko and plug it in again.";

constexpr const char* KernelTooOldMessage =
    "A Brisko is connected, but this system's Linux kernel cannot read the pedal's reports: "
    "that needs Linux 5.11 or later.\n\n"
    "Update the kernel, then start the editor again.";

// Whether the list holds a path that the one shown last did not, which becomes the list shown.
bool NewlyListed(const std::vector<std::string>& now, std::vector<std::string>& shown) {
    bool added = false;
    for (const std::string& path : now)
        added = added || std::find(shown.begin(), shown.end(), path) == shown.end();
    shown = now;
    return added;
}

} // namespace

// ---- Finding the pedal ----

bool BriskoProcess::ScanForDevices() {
    const std::string id = PedalIdText(platform::PedalVendorId(), platform::PedalProductId());
    const HidOpen opened = Link().Open(id.c_str());
    bool result = true;
    if (opened == HidOpen::Kept)
        result = false;
    else
        State.SetConnected(opened == HidOpen::Opened);
    Link().Searched();
    FillDeviceList();
    // The name the list read is the full read's only when that read follows this search.
    if (!result)
        ListedNameRead = false;
    // A pedal that is there but may not be opened is the missing udev rule; it is said once
    // for each pedal that turns up so, not at every search.
    const bool newlyDenied = NewlyListed(HidAccessDeniedPaths, DeniedPathsShown);
    const bool newlyUnsupported = NewlyListed(HidUnsupportedPaths, UnsupportedPathsShown);
    if (newlyDenied && !State.IsConnected())
        GetPlatform().Error(AccessDeniedMessage);
    else if (newlyUnsupported && !State.IsConnected())
        GetPlatform().Error(KernelTooOldMessage);
    return result;
}

void BriskoProcess::FillDeviceList() {
    CCMenuSelectorEx* menu = Bridge.DeviceMenu();
    if (menu)
        menu->ClearItems();
    std::uint32_t selection = 0;
    ListedNameRead = false;
    for (std::size_t i = 0; i < HidDeviceRegistry.size(); ++i) {
        CHidDevice& record = HidDeviceRegistry[i];
        std::uint8_t a[4] = {};
        std::uint8_t reply[wire::PacketSize];
        char label[wire::DeviceNameLength + 1] = {};
        if (!Link().SendCommand(record, wire::CategoryDevice, wire::DeviceCommand::DeviceName, a,
                                wire::DirectionRead, reply)) {
            if (!State.IsConnected() || record.Path != Link().Path())
                continue;
            // The pedal in use keeps its item, by the name the page shows for it: left out, the
            // menu would move to another pedal and switch to it. Its name is read again.
            Link().NoteReadIncomplete();
            std::uint8_t shown[wire::DeviceNameLength];
            DeviceNameBytes(shown);
            std::memcpy(label, shown, wire::DeviceNameLength);
            if (menu)
                menu->AddItem(label, static_cast<std::uint32_t>(i), MenuItemNormal, nullptr);
            selection = static_cast<std::uint32_t>(i);
            continue;
        }
        std::memcpy(label, reply, wire::DeviceNameLength);
        if (menu)
            menu->AddItem(label, static_cast<std::uint32_t>(i), MenuItemNormal, nullptr);
        if (record.Path == Link().Path()) {
            selection = static_cast<std::uint32_t>(i);
            std::memcpy(ListedName, reply, wire::DeviceNameLength);
            ListedNamePath = record.Path;
            ListedNameRead = true;
        }
    }
    Bridge.ShowDeviceSelection(selection);
}

void BriskoProcess::SelectDevice(std::uint32_t position) {
    if (position >= HidDeviceRegistry.size())
        return;
    Link().Take(HidDeviceRegistry[position]);
    OnDeviceConnected(true);
}

void BriskoProcess::OnDeviceConnected(bool full) {
    CCPageManager* editor = GetEditor();
    {
        CCAutoLock lock(editor ? &editor->Lock : nullptr);
        DeferredRedraw deferred(editor);
        if (Page)
            Page->SetConnected(State.IsConnected());
        if (State.IsConnected()) {
            SyncFromDevice(full);
            if (full)
                PutBackLostPedal();
        } else if (Page) {
            if (auto* selector = dynamic_cast<CCMenuSelectorEx*>(
                    Bridge.GetControlForParam(Param::CurrentPreset))) {
                selector->ClearItems();
                selector->Invalidate(false);
            }
        }
        if (editor)
            editor->Invalidate(false);
    }
    if (State.IsConnected() && full)
        PollOfPedal.OfferFirmwareAtNextTick();
}

// ---- Reading the pedal ----

void BriskoProcess::SyncFromDevice(bool full) {
    Synchronise(full ? SyncKind::Full : SyncKind::Values, 0);
}

void BriskoProcess::ShowSelectedPreset(std::uint32_t preset) {
    Synchronise(SyncKind::SelectedPreset, preset);
}

void BriskoProcess::Synchronise(SyncKind kind, std::uint32_t selected) {
    DeferredRedraw deferred(GetEditor());
    ++SyncDepth;
    const std::uint32_t failedBefore = Link().FailedCommands();
    // A change of the preset lists that a read outside the poll saw is read with the rest.
    if (Link().IsKept(wire::StatusPresetListChanged)) {
        Link().DropKept(wire::StatusPresetListChanged);
        Lists.PresetListsChanged();
    }
    if (State.IsConnected()) {
        // A failed read keeps the preset the model holds: taking it as factory preset 0 would
        // move the selector off the pedal's preset. A selection just done is that preset.
        const bool justSelected =
            kind == SyncKind::SelectedPreset || kind == SyncKind::ChosenPreset;
        std::uint32_t current = justSelected ? selected : State.CurrentPresetNumber();
        const bool haveCurrent = justSelected || GetCurrentPreset(current);
        if (kind == SyncKind::Full) {
            std::uint8_t reply[wire::PacketSize];
            if (Link().ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFirmwareVersion,
                                   {}, reply))
                State.SetFirmwareVersion(std::span<const std::uint8_t, 6>(reply, 6));
            if (Link().ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetDeviceId, {},
                                   reply))
                State.SetDeviceId(std::span<const std::uint8_t, wire::DeviceIdLength>(
                    reply + wire::DeviceIdOffset, wire::DeviceIdLength));
            if (Link().ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount,
                                   {}, reply))
                State.SetFactoryPresetCount(reply[0]);
            // The search that led here may have just read the name through this very
            // interface; any other pedal's name, or one read before, is not this pedal's.
            const bool listed = ListedNameRead && ListedNamePath == Link().Path();
            ListedNameRead = false;
            if (listed)
                std::memcpy(reply, ListedName, wire::DeviceNameLength);
            if ((listed || Link().ReadCommand(wire::CategoryDevice, wire::DeviceCommand::DeviceName,
                                              {}, reply)) &&
                ParameterManager)
                ParameterManager->SetData(static_cast<std::int32_t>(Param::DeviceName), reply);
            Lists.RefreshPresetLists();
            // The second pass shows the first pass's replies again, forced: the pedal is not
            // asked twice for what it has just told.
            std::vector<std::pair<std::uint32_t, ParameterReadResponse>> replies;
            ReadAllParams(false, false, &replies);
            for (const auto& [index, reply] : replies)
                Bridge.ShowParameterRead(index, reply, true);
        } else {
            if (Lists.ArePresetListsInvalid())
                Lists.RefreshPresetLists();
            // A selection leaves the global settings as they were.
            if (kind == SyncKind::SelectedPreset)
                ReadPresetValuesFromDevice();
            else
                ReadAllParamsFromDevice(true, false);
        }
        Lists.PresetListsRead();
        if (haveCurrent) {
            State.SetCurrentPreset(current);
            Bridge.SetControlValueNoEcho(Param::CurrentPreset, static_cast<std::int16_t>(current),
                                         false);
        }
        ShowCurrentPresetLabel();
        NotifyParameterChanged(RefreshAll);
        UpdateControls();
        Link().NoteReadsSince(failedBefore);
    }
    --SyncDepth;
    if (Page)
        Page->ShowDeviceInfo();
}

void BriskoProcess::ShowCurrentPresetLabel() {
    const std::uint32_t current = State.CurrentPresetNumber();
    const bool user = current >= FirstUserPreset;
    const auto number = static_cast<std::uint8_t>(current % UserPresetCount);
    // The preset lists hold every preset's tag and name while the list has not changed; a tag
    // or name that cannot be read keeps the one shown.
    char tag[wire::PresetTagLength + 1];
    char name[wire::PresetNameLength + 1];
    if (Lists.KnownPresetLabel(current, tag, name)) {
        State.SetPresetTag({tag, sizeof tag});
        State.SetPresetName({name, sizeof name});
        return;
    }
    if (Lists.ReadPresetTag(number, user, tag))
        State.SetPresetTag({tag, sizeof tag});
    if (Lists.ReadPresetName(number, user, name))
        State.SetPresetName({name, sizeof name});
}

void BriskoProcess::SelectAndShowPreset(std::uint32_t preset) {
    if (!SelectPresetOnDevice(preset)) {
        // The pedal did not take it: the selector goes back to the pedal's preset. Should the
        // pedal have taken it all the same, its done asks the next poll to read every value.
        // A pedal gone or silent is told as such, by the page and its own message; one that
        // answers a probe after its write alone failed past the silence bound only refused it.
        const bool refused = !Link().Lost() || Link().AnswersAfterFailedWrites();
        RestoreSelectedPreset();
        if (refused) {
            char number[16];
            FormatPresetNumber(preset, number);
            char text[sizeof SelectionNotTakenMessage + sizeof number];
            std::snprintf(text, sizeof text, SelectionNotTakenMessage, number);
            GetPlatform().Error(text);
        }
        return;
    }
    if (!State.IsConnected())
        return;
    // A selection changes no preset list: a change of them seen meanwhile is the pedal's own.
    const bool done = WaitDeviceDone(StatusAnnouncements);
    // Every value is read, as the poll reads them once the pedal announces a selection: a
    // change made on the pedal as the selection reached it asks for every value with the bit
    // that also says done, or is named in a changed-parameter bitmap that the pedal may drop
    // when it selects. A bitmap the wait saw announced names only what that read reads: it is
    // fetched first, so that the pedal no longer announces it and the next poll does not read
    // those settings again.
    if (Link().IsKept(wire::StatusParametersChanged)) {
        std::uint8_t reply[wire::PacketSize];
        if (Link().ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters, {},
                               reply))
            Link().DropKept(wire::StatusParametersChanged);
    }
    // A selection the pedal did not finish is read as the tick would read it, its current
    // preset asked; one it finished holds the preset chosen. Either reads every value, which a
    // read asked for before it (a discard's done) needs no more.
    Link().DropKept(wire::StatusDone);
    Synchronise(done ? SyncKind::ChosenPreset : SyncKind::Values, preset);
}

void BriskoProcess::ReadPresetValuesFromDevice() {
    DeferredRedraw deferred(GetEditor());
    PollOfPedal.ForgetModulesToRead();
    for (const DeviceAddressRow& row : DeviceAddressTable) {
        if (row.Command == wire::DeviceCommand::GlobalParameter)
            continue;
        ParameterReadResponse reply;
        if (ReadDeviceParameter(row.ParamIndex, reply))
            Bridge.ShowParameterRead(row.ParamIndex, reply, false);
    }
}

void BriskoProcess::ReadAllParamsFromDevice(bool valuesOnly, bool forced) {
    ReadAllParams(valuesOnly, forced, nullptr);
}

void BriskoProcess::ReadAllParams(
    bool valuesOnly, bool forced,
    std::vector<std::pair<std::uint32_t, ParameterReadResponse>>* replies) {
    // Every module field is read here with its state.
    PollOfPedal.ForgetModulesToRead();
    if (!valuesOnly)
        ReadSetlistsFromDevice();
    for (const DeviceAddressRow& row : DeviceAddressTable) {
        const std::uint32_t index = row.ParamIndex;
        ParameterReadResponse reply;
        if (!ReadDeviceParameter(index, reply))
            continue;
        if (replies)
            replies->emplace_back(index, reply);
        const bool controlled = reply.Controlled();
        // The layer values are the pedal's own, not shifted: the copies of a shifted field take
        // the pedal's range as it is, so that their values and range agree.
        std::int16_t layerMin = reply.Minimum;
        std::int16_t layerMax = reply.Maximum;
        if (IsShiftedParameter(index)) {
            layerMin = static_cast<std::int16_t>(layerMin - CurveShift);
            layerMax = static_cast<std::int16_t>(layerMax - CurveShift);
        }
        if (valuesOnly) {
            Bridge.ShowParameterRead(index, reply, forced);
            continue;
        }
        Bridge.ConfigureParamFromDevice(index, reply.Minimum, reply.Maximum, reply.Value, true,
                                        controlled ? 1 : 0, controlled ? 0 : 1);
        if (IsLayeredSetting(index)) {
            Bridge.ConfigureParamFromDevice(Param::Lo(index), layerMin, layerMax, reply.Lo,
                                            controlled, 2, 0);
            Bridge.ConfigureParamFromDevice(Param::Hi(index), layerMin, layerMax, reply.Hi,
                                            controlled, 4, 0);
            Bridge.NoteFieldControlled(index, controlled);
        }
    }
}

void BriskoProcess::ReadModuleFromDevice(std::uint8_t module) {
    for (const DeviceAddressRow& row : DeviceAddressTable) {
        if (row.Command != wire::DeviceCommand::ModuleParameter || row.A != module)
            continue;
        ParameterReadResponse reply;
        if (ReadDeviceParameter(row.ParamIndex, reply))
            Bridge.ShowParameterRead(row.ParamIndex, reply, false);
    }
}

void BriskoProcess::ReadBackSettings(const std::vector<std::uint32_t>& indices) {
    std::vector<std::uint32_t> fields;
    for (const std::uint32_t index : indices) {
        const std::uint32_t field = Param::SplitLayer(index).Field;
        if (std::find(fields.begin(), fields.end(), field) == fields.end())
            fields.push_back(field);
    }
    for (const std::uint32_t field : fields) {
        ParameterReadResponse reply;
        if (!ReadDeviceParameter(field, reply)) {
            SyncFromDevice(false);
            return;
        }
        Bridge.ShowParameterRead(field, reply, false);
        if (IsSourceField(field))
            if (const DeviceAddressRow* row = FindDeviceAddressRow(field))
                ReadModuleFromDevice(row->A);
    }
    if (!fields.empty())
        UpdateControls();
}

void BriskoProcess::ReadSetlistsFromDevice() {
    State.FreeSetlists();
    std::uint8_t reply[wire::PacketSize];
    std::uint8_t count = 0;
    std::uint8_t slots = 0;
    if (Link().ReadCommand(wire::CategorySetlist, wire::DeviceCommand::GetSetlistCount, {},
                           reply)) {
        count = reply[0];
        if (PARAMETER* active = ParameterManager ? ParameterManager->GetParameter(
                                                       static_cast<std::int32_t>(Param::ActiveSetlist))
                                                 : nullptr) {
            active->IntMin = 0;
            active->IntMax = static_cast<std::int32_t>(count) - 1;
            active->Divisor = static_cast<std::uint8_t>((count - 1) & 0xFF);
        }
    }
    if (Link().ReadCommand(wire::CategorySetlist, wire::DeviceCommand::GetSlotsPerSetlist, {},
                           reply))
        slots = reply[0];
    if (count == 0 || slots == 0)
        return;
    // Every slot starts empty, so that a slot whose reads all fail holds no stray preset.
    State.ResetSetlists(count, slots);
    const SetlistsView setlists = State.SetlistTable();
    for (std::uint8_t s = 0; s < setlists.Count; ++s) {
        SetlistEntry& entry = State.SetlistToFill(s);
        if (Link().ReadCommand(wire::CategorySetlist, wire::DeviceCommand::GetSetlistFlag, {s},
                               reply))
            entry.Flag = reply[0] != 0 ? 1 : 0;
        std::memset(entry.Name, 0, sizeof entry.Name);
        for (std::uint8_t half = 0; half < 2; ++half)
            if (Link().ReadCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistName,
                                   {s, half}, reply))
                std::memcpy(entry.Name + 16 * half, reply, 16);
        for (std::uint8_t j = 0; j < setlists.SlotsPerSetlist; ++j) {
            if (Link().ReadCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset,
                                   {s, j}, reply))
                entry.Slots[2 * j] = reply[0];
            if (Link().ReadCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotProgram,
                                   {s, j}, reply))
                entry.Slots[2 * j + 1] = reply[0];
        }
    }
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/BriskoProcess.h"
#include "device/DeviceClock.h"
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

// Polls in a row whose status read failed before the pedal is closed and searched for again.
constexpr std::uint32_t FailedPollLimit = 3;

// The offline state covers every parameter from the one after the mode flag to the one after
// the last setlist slot button: all that the pedal holds but its mode.
constexpr std::uint32_t FirstOfflineParameter = Param::FirstOfflineId;
constexpr std::uint32_t LastOfflineParameter = Param::LastOfflineId;

// Redraws are collected while the pedal's values reach the screen, and drawn and shown at once
// at the end.
class DeferredRedraw {
public:
    explicit DeferredRedraw(CCPageManager* editor) : Editor(editor) {
        if (Editor) {
            Editor->BeginDeferRedraw();
            Editor->HoldDrawing();
        }
    }
    ~DeferredRedraw() {
        if (Editor) {
            Editor->ReleaseDrawing();
            Editor->EndDeferRedraw();
        }
    }
    DeferredRedraw(const DeferredRedraw&) = delete;
    DeferredRedraw& operator=(const DeferredRedraw&) = delete;

private:
    CCPageManager* Editor;
};

} // namespace

// ---- Finding the pedal ----

bool BriskoProcess::ScanForDevices() {
    const std::string id = PedalIdText(platform::PedalVendorId(), platform::PedalProductId());
    const HidOpen opened = Device.Open(id.c_str());
    bool result = true;
    if (opened == HidOpen::Kept)
        result = false;
    else
        Connected = opened == HidOpen::Opened ? 1 : 0;
    if (opened == HidOpen::Opened) {
        RereadDelayMs = 0;
        RereadsGivenUp = false;
    }
    // A pedal that is there and did not answer its open is searched for again, never given up.
    if (Connected || HidUnopenedPaths.empty()) {
        OpenRetryPending = false;
        OpenFailureTold = false;
        OpenDelayMs = 0;
    } else {
        OpenDelayMs = OpenDelayMs == 0 ? RereadFirstDelayMs
                                       : std::min(2 * OpenDelayMs, RereadLongestDelayMs);
        NextOpenMs = GetDeviceClock().NowMs() + OpenDelayMs;
        OpenRetryPending = true;
    }
    FillDeviceList();
    // The name the list read is the full read's only when that read follows this search.
    if (!result)
        ListedNameRead = false;
    // A pedal that is there but may not be opened is the missing udev rule; it is said once
    // for each pedal that turns up so, not at every search.
    const bool newlyDenied = NewlyListed(HidAccessDeniedPaths, DeniedPathsShown);
    const bool newlyUnsupported = NewlyListed(HidUnsupportedPaths, UnsupportedPathsShown);
    if (newlyDenied && !Connected)
        GetPlatform().Error(AccessDeniedMessage);
    else if (newlyUnsupported && !Connected)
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
        if (!SendCommand(record, wire::CategoryDevice, wire::DeviceCommand::DeviceName, a,
                         wire::DirectionRead, reply)) {
            if (!Connected || record.Path != Device.Path)
                continue;
            // The pedal in use keeps its item, by the name the page shows for it: left out, the
            // menu would move to another pedal and switch to it. Its name is read again.
            NoteReadIncomplete();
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
        if (record.Path == Device.Path) {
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
    Device = HidDeviceRegistry[position];
    OnDeviceConnected(true);
}

void BriskoProcess::OnDeviceConnected(bool full) {
    CCPageManager* editor = GetEditor();
    {
        CCAutoLock lock(editor ? &editor->Lock : nullptr);
        DeferredRedraw deferred(editor);
        if (Page)
            Page->SetConnected(Connected != 0);
        if (Connected) {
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
    if (Connected && full)
        FirmwareCheckPending = 1;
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
    const std::uint32_t failedBefore = Device.FailedCommands();
    // A change of the preset lists that a read outside the poll saw is read with the rest.
    if (KeptStatusBits & wire::StatusPresetListChanged) {
        KeptStatusBits &= static_cast<std::uint8_t>(~wire::StatusPresetListChanged);
        PresetListDirty = 1;
        ForgetKnownPresets();
    }
    if (Connected) {
        // A failed read keeps the preset the model holds: taking it as factory preset 0 would
        // move the selector off the pedal's preset. A selection just done is that preset.
        const bool justSelected =
            kind == SyncKind::SelectedPreset || kind == SyncKind::ChosenPreset;
        std::uint32_t current = justSelected ? selected : CurrentPreset;
        const bool haveCurrent = justSelected || GetCurrentPreset(current);
        if (kind == SyncKind::Full) {
            std::uint8_t reply[wire::PacketSize];
            if (ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFirmwareVersion, {},
                            reply))
                std::memcpy(FirmwareVersion, reply, sizeof FirmwareVersion);
            if (ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetDeviceId, {}, reply)) {
                std::memset(DeviceId, 0, sizeof DeviceId);
                for (std::size_t i = 0; i < wire::DeviceIdLength; ++i)
                    std::snprintf(DeviceId + 2 * i, 3, "%02X", reply[wire::DeviceIdOffset + i]);
            }
            if (ReadCommand(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount, {},
                            reply))
                FactoryPresetCount = DecodeFactoryPresetCount(reply[0]);
            // The search that led here may have just read the name through this very
            // interface; any other pedal's name, or one read before, is not this pedal's.
            const bool listed = ListedNameRead && ListedNamePath == Device.Path;
            ListedNameRead = false;
            if (listed)
                std::memcpy(reply, ListedName, wire::DeviceNameLength);
            if ((listed ||
                 ReadCommand(wire::CategoryDevice, wire::DeviceCommand::DeviceName, {}, reply)) &&
                ParameterManager)
                ParameterManager->SetData(static_cast<std::int32_t>(Param::DeviceName), reply);
            RefreshPresetLists();
            // The second pass shows the first pass's replies again, forced: the pedal is not
            // asked twice for what it has just told.
            std::vector<std::pair<std::uint32_t, ParameterReadResponse>> replies;
            ReadAllParams(false, false, &replies);
            for (const auto& [index, reply] : replies)
                Bridge.ShowParameterRead(index, reply, true);
        } else {
            if (PresetListDirty)
                RefreshPresetLists();
            // A selection leaves the global settings as they were.
            if (kind == SyncKind::SelectedPreset)
                ReadPresetValuesFromDevice();
            else
                ReadAllParamsFromDevice(true, false);
        }
        PresetListDirty = 0;
        if (haveCurrent) {
            CurrentPreset = current;
            Bridge.ShowValue(Param::CurrentPreset, static_cast<std::int16_t>(current), false);
        }
        ShowCurrentPresetLabel();
        NotifyParameterChanged(RefreshAll);
        UpdateControls();
        NoteReadComplete(failedBefore);
    }
    --SyncDepth;
    if (Page)
        Page->ShowDeviceInfo();
}

void BriskoProcess::ShowCurrentPresetLabel() {
    const bool user = CurrentPreset >= FirstUserPreset;
    const auto number = static_cast<std::uint8_t>(CurrentPreset % UserPresetCount);
    // The preset lists hold every preset's tag and name while the list has not changed; a tag
    // or name that cannot be read keeps the one shown.
    char tag[sizeof PresetTag];
    char name[wire::PresetNameLength + 1];
    if (KnownPresetLabel(CurrentPreset, tag, name)) {
        std::memcpy(PresetTag, tag, sizeof tag);
        std::memset(PresetName, 0, sizeof PresetName);
        std::memcpy(PresetName, name, sizeof name);
        return;
    }
    if (ReadPresetTag(number, user, tag))
        std::memcpy(PresetTag, tag, sizeof tag);
    if (ReadPresetName(number, user, name)) {
        std::memset(PresetName, 0, sizeof PresetName);
        std::memcpy(PresetName, name, sizeof name);
    }
}

void BriskoProcess::SelectAndShowPreset(std::uint32_t preset) {
    if (!SelectPresetOnDevice(preset)) {
        // The pedal did not take it: the selector goes back to the pedal's preset. Should the
        // pedal have taken it all the same, its done asks the next poll to read every value.
        RestoreSelectedPreset();
        // A pedal gone or silent is told as such, by the page and its own message.
        if (Connected && !Device.IsGone() && Device.IsAnswering()) {
            char number[16];
            FormatPresetNumber(preset, number);
            char text[sizeof SelectionNotTakenMessage + sizeof number];
            std::snprintf(text, sizeof text, SelectionNotTakenMessage, number);
            GetPlatform().Error(text);
        }
        return;
    }
    if (!Connected)
        return;
    // A selection changes no preset list: a change of them seen meanwhile is the pedal's own.
    const bool done = WaitDeviceDone(StatusAnnouncements);
    // Every value is read, as the poll reads them once the pedal announces a selection: a
    // change made on the pedal as the selection reached it asks for every value with the bit
    // that also says done, or is named in a changed-parameter bitmap that the pedal may drop
    // when it selects. A bitmap the wait saw announced names only what that read reads: it is
    // fetched first, so that the pedal no longer announces it and the next poll does not read
    // those settings again.
    if (KeptStatusBits & wire::StatusParametersChanged) {
        std::uint8_t reply[wire::PacketSize];
        if (ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters, {},
                        reply))
            KeptStatusBits &= static_cast<std::uint8_t>(~wire::StatusParametersChanged);
    }
    // A selection the pedal did not finish is read as the tick would read it, its current
    // preset asked; one it finished holds the preset chosen.
    Synchronise(done ? SyncKind::ChosenPreset : SyncKind::Values, preset);
}

void BriskoProcess::ReadPresetValuesFromDevice() {
    DeferredRedraw deferred(GetEditor());
    ModulesToRead = 0;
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
    ModulesToRead = 0;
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
        Bridge.ConfigureParam(index, reply.Minimum, reply.Maximum, reply.Value, true,
                              controlled ? 1 : 0, controlled ? 0 : 1);
        if (IsLayeredSetting(index)) {
            Bridge.ConfigureParam(Param::Lo(index), layerMin, layerMax, reply.Lo, controlled, 2, 0);
            Bridge.ConfigureParam(Param::Hi(index), layerMin, layerMax, reply.Hi, controlled, 4, 0);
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

bool BriskoProcess::IsSourceField(std::uint32_t index) {
    return index >= Param::GateEnable && index <= Param::LimiterMidiController &&
           (index - Param::GateEnable) % 4 == Param::GateSource - Param::GateEnable;
}

void BriskoProcess::ReadSetlistsFromDevice() {
    FreeSetlists();
    std::uint8_t reply[wire::PacketSize];
    std::uint8_t count = 0;
    std::uint8_t slots = 0;
    if (ReadCommand(wire::CategorySetlist, wire::DeviceCommand::GetSetlistCount, {}, reply)) {
        count = reply[0];
        if (PARAMETER* active = ParameterManager ? ParameterManager->GetParameter(
                                                       static_cast<std::int32_t>(Param::ActiveSetlist))
                                                 : nullptr) {
            active->IntMin = 0;
            active->IntMax = static_cast<std::int32_t>(count) - 1;
            active->Divisor = static_cast<std::uint8_t>((count - 1) & 0xFF);
        }
    }
    if (ReadCommand(wire::CategorySetlist, wire::DeviceCommand::GetSlotsPerSetlist, {}, reply))
        slots = reply[0];
    if (count == 0 || slots == 0)
        return;
    // Every slot starts empty, so that a slot whose reads all fail holds no stray preset.
    ResetSetlists(count, slots);
    for (std::uint8_t s = 0; s < SetlistCount; ++s) {
        SetlistEntry& entry = Setlists[s];
        if (ReadCommand(wire::CategorySetlist, wire::DeviceCommand::GetSetlistFlag, {s}, reply))
            entry.Flag = reply[0] != 0 ? 1 : 0;
        std::memset(entry.Name, 0, sizeof entry.Name);
        for (std::uint8_t half = 0; half < 2; ++half)
            if (ReadCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistName, {s, half},
                            reply))
                std::memcpy(entry.Name + 16 * half, reply, 16);
        for (std::uint8_t j = 0; j < SlotsPerSetlist; ++j) {
            if (ReadCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset, {s, j},
                            reply))
                entry.Slots[2 * j] = reply[0];
            if (ReadCommand(wire::CategorySetlist, wire::DeviceCommand::SetlistSlotProgram,
                            {s, j}, reply))
                entry.Slots[2 * j + 1] = reply[0];
        }
    }
}

// ---- The device tick ----

void BriskoProcess::OnDeviceTimer() {
    if (CloseModalPending) {
        CloseModalPending = 0;
        if (CCPageManager* editor = GetEditor())
            editor->SetModal(nullptr);
    }
    if (FirmwareCheckPending)
        OfferFirmwareUpdate();
    if (ModulesToRead && Connected) {
        CCPageManager* editor = GetEditor();
        DeferredRedraw deferred(editor);
        const std::uint8_t modules = ModulesToRead;
        ModulesToRead = 0;
        for (std::uint8_t module = 0; module < 5; ++module)
            if (modules & (1u << module))
                ReadModuleFromDevice(module);
    }
    PollDevice();
}

void BriskoProcess::NoteReadComplete(std::uint32_t failedBefore) {
    if (Device.FailedCommands() != failedBefore)
        NoteReadIncomplete();
}

void BriskoProcess::NoteReadIncomplete() {
    if (ReadIncomplete || RereadsGivenUp)
        return;
    ReadIncomplete = 1;
    // The first read again comes with the next poll that the pedal answers.
    if (RereadDelayMs == 0)
        NextRereadMs = GetDeviceClock().NowMs();
}

void BriskoProcess::ReadPedalAgain() {
    const bool versionKnown =
        FirmwareVersion[0] != 0xFF || FirmwareVersion[1] != 0xFF || FirmwareVersion[2] != 0xFF;
    const std::uint8_t offerPending = FirmwareCheckPending;
    ReadIncomplete = 0;
    FillDeviceList();
    OnDeviceConnected(true);
    if (versionKnown)
        FirmwareCheckPending = offerPending;
    // A read that fails again is made again later, each time after a longer wait.
    if (ReadIncomplete) {
        if (RereadDelayMs >= RereadLongestDelayMs) {
            // A read that keeps failing while the pedal answers the rest is one it will not
            // give: asking again would only hold the window each time.
            ReadIncomplete = 0;
            RereadsGivenUp = true;
            return;
        }
        RereadDelayMs = RereadDelayMs == 0 ? RereadFirstDelayMs
                                           : std::min(2 * RereadDelayMs, RereadLongestDelayMs);
        NextRereadMs = GetDeviceClock().NowMs() + RereadDelayMs;
    } else {
        RereadDelayMs = 0;
    }
}

void BriskoProcess::RetryUnopenedPedal() {
    if (!OpenRetryPending)
        return;
    if (!OpenFailureTold) {
        // Told before the box opens: the ticks of its loop come back here.
        OpenFailureTold = true;
        GetPlatform().Error(NotAnsweringMessage);
        return;
    }
    if (static_cast<std::int32_t>(GetDeviceClock().NowMs() - NextOpenMs) < 0)
        return;
    OpenRetryPending = false;
    ScanForDevices();
    if (Connected)
        OnDeviceConnected(true);
}

void BriskoProcess::ProbeSilentPedal() {
    DeviceClock& clock = GetDeviceClock();
    if (SilencesTold != Device.Silences()) {
        // Told before the box opens: the ticks of its loop come back here.
        SilencesTold = Device.Silences();
        LastProbeMs = clock.NowMs();
        GetPlatform().Error(NotAnsweringMessage);
        if (!Connected || Device.IsGone() || Device.IsAnswering())
            return;
    }
    if (clock.NowMs() - LastProbeMs < std::max(ProbeIntervalMs, 4 * Device.ProbeTimeout()))
        return;
    LastProbeMs = clock.NowMs();
    DeviceStatusReport status;
    if (!ProbeDeviceStatus(Device, status))
        return;
    FailedPolls = 0;
    RereadDelayMs = 0;
    RereadsGivenUp = false;
    ReadPedalAgain();
}

void BriskoProcess::PollDevice() {
    if (!Connected) {
        RetryUnopenedPedal();
        return;
    }
    if (!Device.IsGone() && !Device.IsAnswering()) {
        ProbeSilentPedal();
        return;
    }
    DeviceStatusReport status;
    const std::uint32_t failedReadsBefore = Device.FailedReads();
    if (!ReadStatus(status)) {
        // A pedal that has just stopped answering, its interface still open, is told and
        // probed from now on; closing it would only wait for it again.
        if (!Device.IsGone() && !Device.IsAnswering()) {
            FailedPolls = 0;
            ProbeSilentPedal();
            return;
        }
        // A pedal that stopped answering may have gone and come back under the same path: its
        // old handle never works again, so it is closed and the pedal searched for anew.
        if (++FailedPolls >= FailedPollLimit) {
            FailedPolls = 0;
            Device.Close();
            ScanForDevices();
            OnDeviceConnected(true);
        }
        return;
    }
    FailedPolls = 0;
    // The pedal tells a selection of its own, a request to read every value and a change of
    // the preset lists once, in the status reply: a reply lost on the way (garbled or cut
    // short) may have carried them, and the attempt after it does not. What they ask for is
    // read.
    if (Device.FailedReads() != failedReadsBefore)
        status.Bytes[0] |= wire::StatusDone | wire::StatusPresetListChanged;
    // What reads outside the poll saw is acted on as this status.
    status.Bytes[0] |= KeptStatusBits;
    KeptStatusBits = 0;
    if (ReadIncomplete && static_cast<std::int32_t>(GetDeviceClock().NowMs() - NextRereadMs) >= 0) {
        // The pedal answers: what it did not give before is read now, as a new connection
        // reads it, and the rest of this status is the next poll's.
        ReadPedalAgain();
        return;
    }
    if (status.PresetListChanged()) {
        PresetListDirty = 1;
        ForgetKnownPresets();
    }
    if (status.ParametersChanged())
        PollChangedParameters();
    if (status.Done()) {
        ResyncRunning = 1;
        SyncFromDevice(false);
        ResyncRunning = 0;
    }
    if (status.Failed())
        SyncFromDevice(false);
    Edited = status.Edited() ? 1 : 0;
    if (PresetListDirty) {
        RefreshPresetLists();
        PresetListDirty = 0;
    }
    SetOfflineState(status.Offline());
    if (Page) {
        Page->SetStatusIndicators(status.Mode(), status.Indicator1(), status.Indicator2(),
                                  Edited != 0);
        Page->SetMeterValues(status.Meter(0), status.Meter(1), status.Meter(2),
                             status.SignedMeter(0), status.SignedMeter(1),
                             status.CurvePosition());
        Page->SetOffline(status.Offline());
    }
    UpdateControls();
}

void BriskoProcess::PollChangedParameters() {
    std::uint8_t reply[wire::PacketSize];
    const std::uint32_t failedReadsBefore = Device.FailedReads();
    const std::uint32_t failedBefore = Device.FailedCommands();
    const bool read =
        Connected &&
        ReadCommand(wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters, {}, reply);
    const bool bitmapLost = Device.FailedReads() != failedReadsBefore;
    if (read) {
        const ChangedParameterBitmap changed = ChangedParameterBitmap::Decode(reply);
        for (const ChangedParameterBitmap::FieldMask& fields : changed.FieldMasks())
            RefreshChangedBits(fields.Mask, fields.Command, fields.A);
        for (std::uint8_t b = 0; b < 32; ++b)
            if (changed.GlobalFields() & (1u << b))
                RefreshParamFromDevice(wire::DeviceCommand::GlobalParameter, b, 0);
    }
    // The pedal forgets the bitmap once it has sent it: a reply lost on the way took the
    // changes it named with it, and a setting whose read failed is not named again. Every
    // value is read at the next poll, as when the pedal asks for it.
    if (Connected && (bitmapLost || Device.FailedCommands() != failedBefore))
        KeptStatusBits |= wire::StatusDone;
    UpdateControls();
}

void BriskoProcess::RefreshChangedBits(std::uint32_t mask, std::uint8_t command, std::uint8_t a) {
    for (std::uint8_t b = 0; b < 32; ++b)
        if (mask & (1u << b))
            RefreshParamFromDevice(command, a, b);
}

void BriskoProcess::RefreshParamFromDevice(std::uint8_t command, std::uint8_t a, std::uint8_t b) {
    if (!GetEditor())
        return;
    for (const DeviceAddressRow* row : FindDeviceAddressRows(command, a, b)) {
        const std::uint32_t index = row->ParamIndex;
        ParameterReadResponse reply;
        if (!ReadDeviceParameter(index, reply))
            continue;
        Bridge.ShowParameterRead(index, reply, false);
        // A source changed on the pedal changes which of its module's fields are controlled,
        // and the pedal names only the source.
        if (IsSourceField(index))
            ReadModuleFromDevice(row->A);
    }
}

void BriskoProcess::SetOfflineState(bool offline) {
    if ((Offline != 0) == offline)
        return;
    Offline = offline ? 1 : 0;
    if (!ParameterManager)
        return;
    for (std::uint32_t index = FirstOfflineParameter; index <= LastOfflineParameter; ++index)
        if (PARAMETER* parameter = ParameterManager->GetParameter(static_cast<std::int32_t>(index)))
            parameter->SetEnabled(offline ? 0 : 1);
}

#include "device/BriskoProcess.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "device/ScopedFlag.h"
#include "device/SettingTable.h"
#include "framework/CCPageObject.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CControl.h"
#include "model/EditorIds.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_GENERIC_BYTEu.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/PARAMETER_SWITCH.h"
#include "model/ParameterIndex.h"

namespace {

// Followed by the name the pedal took.
constexpr char NameNotStoredMessage[] =
    "The Brisko took the name \"%s\" but did not store it: once it is switched off, it has "
    "its old name again.";

} // namespace

BriskoProcess::BriskoProcess() = default;

BriskoProcess::~BriskoProcess() {
    Link().Close();
    // The parameters leave the manager's table before the manager goes.
    Parameters.clear();
    ParameterManager = nullptr;
    Manager.reset();
}

void BriskoProcess::CreateParameters() {
    Manager = std::make_unique<PARAMETER_MANAGER>(static_cast<std::int32_t>(MaxParameters));
    Manager->SetOwner(this);
    ParameterManager = Manager.get();
    PARAMETER_MANAGER* manager = Manager.get();

    Parameters.push_back(std::make_unique<PARAMETER_FIXEDSTRING>(manager));
    Parameters.push_back(
        std::make_unique<PARAMETER_SWITCH>(Param::SelectedDevice, manager, 0.0f, 0, 127, 1, 0));

    auto addByte = [&](std::uint32_t index, std::uint8_t divisor) {
        auto parameter = std::make_unique<PARAMETER_GENERIC_BYTEu>(static_cast<std::int32_t>(index),
                                                                   manager, 0.0f, 0, 0, 1, 0);
        parameter->IntValue = 0;
        parameter->Divisor = divisor;
        Parameters.push_back(std::move(parameter));
    };
    addByte(Param::CurrentPreset, 200);
    Parameters.push_back(
        std::make_unique<PARAMETER_SWITCH>(CmdPresetUp, manager, 0.0f, 0, 1, 1, 0));
    Parameters.push_back(
        std::make_unique<PARAMETER_SWITCH>(CmdPresetDown, manager, 0.0f, 0, 1, 1, 0));
    addByte(Param::ModeFlag, 1);

    auto addInteger = [&](std::uint32_t index, const ParameterDisplayFormat* format) {
        auto parameter = std::make_unique<PARAMETER_GENERIC_INT32s>(
            static_cast<std::int32_t>(index), manager, 0.0f);
        if (format)
            parameter->SetDisplayFormat(format->Scale, format->Format);
        Parameters.push_back(std::move(parameter));
    };
    for (const SettingRow& setting : SettingTable) {
        const ParameterDisplayFormat* format = DisplayFormatFor(setting.Id);
        addInteger(setting.Id, format);
        if (setting.Layered) {
            addInteger(Param::Lo(setting.Id), format);
            addInteger(Param::Hi(setting.Id), format);
        }
    }

    if (manager->MaxParameters > static_cast<std::int32_t>(Param::OutputLevel))
        if (PARAMETER* global = manager->GetParameter(Param::OutputLevel))
            global->DefaultValue = 40.0f;
}

bool BriskoProcess::ReadDeviceParameter(std::uint32_t index, ParameterReadResponse& out) {
    // A read names a setting itself: its reply carries the Lo and Hi copies too.
    std::uint8_t layer = 0;
    const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
    if (!row || layer != 0)
        return false;
    const auto address = ReadAddress(*row);
    std::uint8_t reply[wire::PacketSize] = {};
    if (!Link().SendCommand(wire::CategoryPreset, row->Command, address.data(), wire::DirectionRead,
                            reply, &ParameterReadResponse::IsWellFormed))
        return false;
    ParameterReadResponse response;
    if (!ParameterReadResponse::Decode(reply, response))
        return false;
    if (IsShiftedParameter(index)) {
        // A range that reaches the top of 16 bits cannot take the shift: the reply is not one
        // the pedal can mean, and wrapping it would show a wrong value and an inverted range.
        if (response.Maximum > INT16_MAX - CurveShift)
            return false;
        response.Value = static_cast<std::int16_t>(response.Value + CurveShift);
        response.Minimum = static_cast<std::int16_t>(response.Minimum + CurveShift);
        response.Maximum = static_cast<std::int16_t>(response.Maximum + CurveShift);
    }
    out = response;
    return true;
}

bool BriskoProcess::WriteDeviceParameter(std::uint32_t index, float value) {
    std::uint8_t layer = 0;
    const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
    if (!row)
        return false;
    const auto address = WriteAddress(*row, layer);
    const std::int16_t written = DeviceValueFromFloat(value);
    std::uint8_t data[wire::PacketSize] = {};
    data[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(written) & 0xFF);
    data[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(written) >> 8);
    return Link().SendCommand(wire::CategoryPreset, row->Command, address.data(),
                              wire::DirectionWrite, data);
}

// ---- The dispatcher ----

void BriskoProcess::OnPedalValueShown(std::uint32_t index) {
    if (State.IsConnected() && index == Param::ActiveSetlist)
        ShowActiveSetlist();
}

void BriskoProcess::ShowActiveSetlist() {
    NotifySetlistChanged();
    ShowSetlist();
}

void BriskoProcess::SetParameter(std::uint32_t index, float value) {
    if (!ParameterManager)
        return;
    ParameterManager->SetValue(static_cast<std::int32_t>(index), value);
    const float v = IsShiftedParameter(index) ? value - static_cast<float>(CurveShift) : value;
    if (!State.IsConnected())
        return;
    if (FindDeviceAddressRow(index)) {
        const bool fromUser = !EchoSuppressed;
        SendParameter(index, v);
        // A new source changes which of the module's fields follow it: the next tick reads
        // them with the pedal's answer (a restore's many writes are read once, at its end).
        if (fromUser && IsSourceField(index))
            PollOfPedal.ReadModuleAtNextTick(
                static_cast<std::uint8_t>((index - Param::GateEnable) / 4));
        if (index == Param::ActiveSetlist)
            ShowActiveSetlist();
        return;
    }
    if (index >= Param::SetlistDescription && index <= Param::SetlistSlot20Button) {
        OnSetlistControl(index, v);
        return;
    }
    switch (index) {
    case Param::SelectedDevice:
        SelectDevice(static_cast<std::uint32_t>(
            ParameterManager->GetValue(static_cast<std::int32_t>(Param::SelectedDevice))));
        break;
    case Param::ModeFlag:
        SetMode(v > 0.0f);
        break;
    case Param::CurrentPreset: {
        // A synchronisation that moves the selector only shows the pedal's own preset; sending
        // it back could switch the pedal (and lose its edits) after a failed read.
        if (BackupRunning || ResyncRunning || SyncDepth > 0 || SelectingPreset)
            break;
        const std::uint32_t n = ParameterPreset();
        if (n != State.CurrentPresetNumber() && !ConfirmDiscardEdits()) {
            RestoreSelectedPreset();
            break;
        }
        SelectAndShowPreset(n);
        break;
    }
    case Param::DeviceName: {
        std::uint8_t name[wire::DeviceNameLength];
        DeviceNameBytes(name);
        const bool named = WriteDeviceName(name);
        // The pedal keeps the name through a power-off only once its settings are stored: a
        // store it did not take is sent once more.
        auto storeSettings = [this] {
            return Link().WriteCommand(wire::CategoryDevice, wire::DeviceCommand::StoreSettings,
                                       {});
        };
        const bool stored = storeSettings() || (!Link().Lost() && storeSettings());
        FillDeviceList();
        // Whether the pedal holds the new name, as the list read it back.
        const bool holdsName =
            ListedNameRead ? std::memcmp(ListedName, name, sizeof name) == 0 : named;
        // The field shows the name the list read back: the pedal's, should it not have taken
        // the new one.
        if (ListedNameRead && ParameterManager) {
            ParameterManager->SetData(static_cast<std::int32_t>(Param::DeviceName), ListedName);
            NotifyParameterChanged(Param::DeviceName);
            UpdateControls();
        }
        // No full read follows this list.
        ListedNameRead = false;
        if (Page)
            Page->ShowDeviceInfo();
        // A pedal gone or silent is told as such, by the page and its own message.
        if (!stored && holdsName && !Link().Lost()) {
            char text[sizeof NameNotStoredMessage + wire::DeviceNameLength] = {};
            char shown[wire::DeviceNameLength + 1] = {};
            std::memcpy(shown, name, wire::DeviceNameLength);
            std::snprintf(text, sizeof text, NameNotStoredMessage, shown);
            GetPlatform().Error(text);
        }
        break;
    }
    default:
        break;
    }
}

void BriskoProcess::SetOfflineState(bool offline) {
    if (State.IsOffline() == offline)
        return;
    State.SetOffline(offline);
    if (!ParameterManager)
        return;
    // The offline state covers every parameter from the one after the mode flag to the one
    // after the last setlist slot button: all that the pedal holds but its mode.
    for (std::uint32_t index = Param::FirstOfflineId; index <= Param::LastOfflineId; ++index)
        if (PARAMETER* parameter = ParameterManager->GetParameter(static_cast<std::int32_t>(index)))
            parameter->SetEnabled(offline ? 0 : 1);
}

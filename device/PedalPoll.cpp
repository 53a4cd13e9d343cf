// The device tick and the poll of the pedal: what the pedal announces in its status is read and
// shown, a pedal that stops answering is told and probed, a read that did not come through is
// made again, and a pedal that did not answer its open is searched for again.

#include <cstdint>

#include "device/BriskoProcess.h"
#include "device/DeferredRedraw.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ParameterIndex.h"

namespace {

// The offline state covers every parameter from the one after the mode flag to the one after
// the last setlist slot button: all that the pedal holds but its mode.
constexpr std::uint32_t FirstOfflineParameter = Param::FirstOfflineId;
constexpr std::uint32_t LastOfflineParameter = Param::LastOfflineId;

} // namespace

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

void BriskoProcess::ReadPedalAgain() {
    const bool versionKnown =
        FirmwareVersion[0] != 0xFF || FirmwareVersion[1] != 0xFF || FirmwareVersion[2] != 0xFF;
    const std::uint8_t offerPending = FirmwareCheckPending;
    Link().BeginReread();
    FillDeviceList();
    OnDeviceConnected(true);
    if (versionKnown)
        FirmwareCheckPending = offerPending;
    Link().EndReread();
}

void BriskoProcess::RetryUnopenedPedal() {
    if (Link().TakeUntoldOpenFailure()) {
        // Told before the box opens: the ticks of its loop come back here.
        GetPlatform().Error(NotAnsweringMessage);
        return;
    }
    if (!Link().OpenRetryDue())
        return;
    ScanForDevices();
    if (Connected)
        OnDeviceConnected(true);
}

void BriskoProcess::ProbeSilentPedal() {
    if (Link().TakeUntoldSilence()) {
        // Told before the box opens: the ticks of its loop come back here.
        GetPlatform().Error(NotAnsweringMessage);
        if (!Connected || !Link().Silent())
            return;
    }
    if (!Link().ProbeDue())
        return;
    DeviceStatusReport status;
    if (!Link().Probe(status))
        return;
    Link().AnsweredAgain();
    ReadPedalAgain();
}

void BriskoProcess::PollDevice() {
    if (!Connected) {
        RetryUnopenedPedal();
        return;
    }
    if (Link().Silent()) {
        ProbeSilentPedal();
        return;
    }
    DeviceStatusReport status;
    switch (Link().ReadPollStatus(status)) {
    case PedalLink::PollStatus::Read:
        break;
    case PedalLink::PollStatus::Silent:
        ProbeSilentPedal();
        return;
    case PedalLink::PollStatus::Failed:
        return;
    case PedalLink::PollStatus::SearchAgain:
        // Its old handle is closed and the pedal searched for anew.
        Link().Close();
        ScanForDevices();
        OnDeviceConnected(true);
        return;
    }
    if (Link().RereadDue()) {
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
    const std::uint32_t failedReadsBefore = Link().FailedReads();
    const std::uint32_t failedBefore = Link().FailedCommands();
    const bool read =
        Connected && Link().ReadCommand(wire::CategoryPreset,
                                        wire::DeviceCommand::GetChangedParameters, {}, reply);
    const bool bitmapLost = Link().FailedReads() != failedReadsBefore;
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
    if (Connected && (bitmapLost || Link().FailedCommands() != failedBefore))
        Link().AskReadAll();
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
        ShowParameterRead(index, reply, false);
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

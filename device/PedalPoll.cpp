// The device tick and the poll of the pedal: what the pedal announces in its status is read and
// shown, a pedal that stops answering is told and probed, a read that did not come through is
// made again, and a pedal that did not answer its open is searched for again.

#include "device/PedalPoll.h"

#include <cstdint>

#include "device/ControlBridge.h"
#include "device/DeferredRedraw.h"
#include "device/DeviceAddressTable.h"
#include "device/DevicePage.h"
#include "device/PedalLink.h"
#include "device/PedalState.h"
#include "device/PresetLists.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "model/CVSProcess.h"

void PedalPoll::OnDeviceTimer() {
    if (CloseModalPending) {
        CloseModalPending = 0;
        if (CCPageManager* editor = Model.GetEditor())
            editor->SetModal(nullptr);
    }
    if (FirmwareCheckPending)
        Model.OfferFirmwareUpdate();
    if (ModulesToRead && Pedal.IsConnected()) {
        CCPageManager* editor = Model.GetEditor();
        DeferredRedraw deferred(editor);
        const std::uint8_t modules = ModulesToRead;
        ModulesToRead = 0;
        for (std::uint8_t module = 0; module < 5; ++module)
            if (modules & (1u << module))
                Model.ReadModuleFromDevice(module);
    }
    PollDevice();
}

void PedalPoll::ReadPedalAgain() {
    const auto version = Pedal.FirmwareVersionBytes();
    const bool versionKnown = version[0] != 0xFF || version[1] != 0xFF || version[2] != 0xFF;
    const std::uint8_t offerPending = FirmwareCheckPending;
    Link.BeginReread();
    Model.FillDeviceList();
    Model.OnDeviceConnected(true);
    if (versionKnown)
        FirmwareCheckPending = offerPending;
    Link.EndReread();
}

void PedalPoll::RetryUnopenedPedal() {
    if (Link.TakeUntoldOpenFailure()) {
        // Told before the box opens: the ticks of its loop come back here.
        Model.GetPlatform().Error(NotAnsweringMessage);
        return;
    }
    if (!Link.OpenRetryDue())
        return;
    Model.ScanForDevices();
    if (Pedal.IsConnected())
        Model.OnDeviceConnected(true);
}

void PedalPoll::ProbeSilentPedal() {
    if (Link.TakeUntoldSilence()) {
        // Told before the box opens: the ticks of its loop come back here.
        Model.GetPlatform().Error(NotAnsweringMessage);
        if (!Pedal.IsConnected() || !Link.Silent())
            return;
    }
    if (!Link.ProbeDue())
        return;
    DeviceStatusReport status;
    if (!Link.Probe(status))
        return;
    Link.AnsweredAgain();
    ReadPedalAgain();
}

void PedalPoll::PollDevice() {
    if (!Pedal.IsConnected()) {
        RetryUnopenedPedal();
        return;
    }
    if (Link.Silent()) {
        ProbeSilentPedal();
        return;
    }
    DeviceStatusReport status;
    switch (Link.ReadPollStatus(status)) {
    case PedalLink::PollStatus::Read:
        break;
    case PedalLink::PollStatus::Silent:
        ProbeSilentPedal();
        return;
    case PedalLink::PollStatus::Failed:
        return;
    case PedalLink::PollStatus::SearchAgain:
        // Its old handle is closed and the pedal searched for anew.
        Link.Close();
        Model.ScanForDevices();
        Model.OnDeviceConnected(true);
        return;
    }
    if (Link.RereadDue()) {
        // The pedal answers: what it did not give before is read now, as a new connection
        // reads it, and the rest of this status is the next poll's.
        ReadPedalAgain();
        return;
    }
    if (status.PresetListChanged())
        Lists.PresetListsChanged();
    if (status.ParametersChanged())
        PollChangedParameters();
    if (status.Done())
        Model.ResyncFromDevice();
    if (status.Failed())
        Model.SyncFromDevice(false);
    Pedal.SetEdited(status.Edited());
    if (Lists.ArePresetListsInvalid()) {
        Lists.RefreshPresetLists();
        Lists.PresetListsRead();
    }
    Model.SetOfflineState(status.Offline());
    if (DevicePage* page = Page) {
        page->SetStatusIndicators(status.Mode(), status.Indicator1(), status.Indicator2(),
                                  Pedal.IsEdited());
        page->SetMeterValues(status.Meter(0), status.Meter(1), status.Meter(2),
                             status.SignedMeter(0), status.SignedMeter(1), status.CurvePosition());
        page->SetOffline(status.Offline());
    }
    Parameters.UpdateControls();
}

void PedalPoll::PollChangedParameters() {
    std::uint8_t reply[wire::PacketSize];
    const std::uint32_t failedReadsBefore = Link.FailedReads();
    const std::uint32_t failedBefore = Link.FailedCommands();
    const bool read = Pedal.IsConnected() &&
                      Link.ReadCommand(wire::CategoryPreset,
                                       wire::DeviceCommand::GetChangedParameters, {}, reply);
    const bool bitmapLost = Link.FailedReads() != failedReadsBefore;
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
    if (Pedal.IsConnected() && (bitmapLost || Link.FailedCommands() != failedBefore))
        Link.AskReadAll();
    Parameters.UpdateControls();
}

void PedalPoll::RefreshChangedBits(std::uint32_t mask, std::uint8_t command, std::uint8_t a) {
    for (std::uint8_t b = 0; b < 32; ++b)
        if (mask & (1u << b))
            RefreshParamFromDevice(command, a, b);
}

void PedalPoll::RefreshParamFromDevice(std::uint8_t command, std::uint8_t a, std::uint8_t b) {
    if (!Model.GetEditor())
        return;
    for (const DeviceAddressRow* row : FindDeviceAddressRows(command, a, b)) {
        const std::uint32_t index = row->ParamIndex;
        ParameterReadResponse reply;
        if (!Model.ReadDeviceParameter(index, reply))
            continue;
        Controls.ShowParameterRead(index, reply, false);
        // A source changed on the pedal changes which of its module's fields are controlled,
        // and the pedal names only the source.
        if (IsSourceField(index))
            Model.ReadModuleFromDevice(row->A);
    }
}

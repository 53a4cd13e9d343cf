// The device tick and the poll of the pedal: what the pedal announces in its status is read and
// shown, a pedal that stops answering is told and probed, a read that did not come through is
// made again, and a pedal that did not answer its open is searched for again.

#include "device/PedalPoll.h"

#include <cstdint>

#include "device/BriskoProcess.h"
#include "device/DeferredRedraw.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"

void PedalPoll::OnDeviceTimer() {
    if (CloseModalPending) {
        CloseModalPending = 0;
        if (CCPageManager* editor = Process.GetEditor())
            editor->SetModal(nullptr);
    }
    if (FirmwareCheckPending)
        Process.OfferFirmwareUpdate();
    if (ModulesToRead && Process.Pedal().IsConnected()) {
        CCPageManager* editor = Process.GetEditor();
        DeferredRedraw deferred(editor);
        const std::uint8_t modules = ModulesToRead;
        ModulesToRead = 0;
        for (std::uint8_t module = 0; module < 5; ++module)
            if (modules & (1u << module))
                Process.ReadModuleFromDevice(module);
    }
    PollDevice();
}

void PedalPoll::ReadPedalAgain() {
    const auto version = Process.Pedal().FirmwareVersionBytes();
    const bool versionKnown = version[0] != 0xFF || version[1] != 0xFF || version[2] != 0xFF;
    const std::uint8_t offerPending = FirmwareCheckPending;
    Link.BeginReread();
    Process.FillDeviceList();
    Process.OnDeviceConnected(true);
    if (versionKnown)
        FirmwareCheckPending = offerPending;
    Link.EndReread();
}

void PedalPoll::RetryUnopenedPedal() {
    if (Link.TakeUntoldOpenFailure()) {
        // Told before the box opens: the ticks of its loop come back here.
        Process.GetPlatform().Error(BriskoProcess::NotAnsweringMessage);
        return;
    }
    if (!Link.OpenRetryDue())
        return;
    Process.ScanForDevices();
    if (Process.Pedal().IsConnected())
        Process.OnDeviceConnected(true);
}

void PedalPoll::ProbeSilentPedal() {
    if (Link.TakeUntoldSilence()) {
        // Told before the box opens: the ticks of its loop come back here.
        Process.GetPlatform().Error(BriskoProcess::NotAnsweringMessage);
        if (!Process.Pedal().IsConnected() || !Link.Silent())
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
    if (!Process.Pedal().IsConnected()) {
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
        Process.ScanForDevices();
        Process.OnDeviceConnected(true);
        return;
    }
    if (Link.RereadDue()) {
        // The pedal answers: what it did not give before is read now, as a new connection
        // reads it, and the rest of this status is the next poll's.
        ReadPedalAgain();
        return;
    }
    PresetLists& lists = Process.PresetLists();
    if (status.PresetListChanged())
        lists.PresetListsChanged();
    if (status.ParametersChanged())
        PollChangedParameters();
    if (status.Done())
        Process.ResyncFromDevice();
    if (status.Failed())
        Process.SyncFromDevice(false);
    Process.FollowPedal().SetEdited(status.Edited());
    if (lists.ArePresetListsInvalid()) {
        lists.RefreshPresetLists();
        lists.PresetListsRead();
    }
    Process.SetOfflineState(status.Offline());
    if (DevicePage* page = Process.GetPage()) {
        page->SetStatusIndicators(status.Mode(), status.Indicator1(), status.Indicator2(),
                                  Process.Pedal().IsEdited());
        page->SetMeterValues(status.Meter(0), status.Meter(1), status.Meter(2),
                             status.SignedMeter(0), status.SignedMeter(1), status.CurvePosition());
        page->SetOffline(status.Offline());
    }
    Process.UpdateControls();
}

void PedalPoll::PollChangedParameters() {
    std::uint8_t reply[wire::PacketSize];
    const std::uint32_t failedReadsBefore = Link.FailedReads();
    const std::uint32_t failedBefore = Link.FailedCommands();
    const bool read = Process.Pedal().IsConnected() &&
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
    if (Process.Pedal().IsConnected() && (bitmapLost || Link.FailedCommands() != failedBefore))
        Link.AskReadAll();
    Process.UpdateControls();
}

void PedalPoll::RefreshChangedBits(std::uint32_t mask, std::uint8_t command, std::uint8_t a) {
    for (std::uint8_t b = 0; b < 32; ++b)
        if (mask & (1u << b))
            RefreshParamFromDevice(command, a, b);
}

void PedalPoll::RefreshParamFromDevice(std::uint8_t command, std::uint8_t a, std::uint8_t b) {
    if (!Process.GetEditor())
        return;
    for (const DeviceAddressRow* row : FindDeviceAddressRows(command, a, b)) {
        const std::uint32_t index = row->ParamIndex;
        ParameterReadResponse reply;
        if (!Process.ReadDeviceParameter(index, reply))
            continue;
        Process.Controls().ShowParameterRead(index, reply, false);
        // A source changed on the pedal changes which of its module's fields are controlled,
        // and the pedal names only the source.
        if (BriskoProcess::IsSourceField(index))
            Process.ReadModuleFromDevice(row->A);
    }
}

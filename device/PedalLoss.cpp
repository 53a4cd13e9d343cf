// A pedal that goes away in the middle of a backup or restore: how the operation tells, and how
// the pedal gets its preset and mode back once it returns.

#include "device/BriskoProcess.h"

BriskoProcess::PedalMark BriskoProcess::MarkPedal() const {
    return {Connected != 0, StatusReadFailures, Device.Silences()};
}

bool BriskoProcess::PedalGoneSince(const PedalMark& mark) {
    if (!mark.Connected)
        return false;
    return !Connected || Device.IsGone() || StatusReadFailures != mark.StatusFailures ||
           Device.Silences() != mark.Silences || !Device.IsAnswering();
}

void BriskoProcess::LosePedal(std::uint32_t preset, bool mode) {
    // A pedal that only stopped answering, its interface still open, may answer again at once;
    // if it does not, the polls look for its answer and put it back once it answers.
    if (!Device.IsGone() && Device.IsAnswering() && SelectPresetOnDevice(preset) &&
        (!Connected || SetMode(mode))) {
        SyncFromDevice(false);
        return;
    }
    LostPedal.Pending = true;
    LostPedal.Preset = preset;
    LostPedal.Mode = mode;
    LostPedal.DeviceId = DeviceId;
    LostPedal.Path = Device.Path;
    if (!Device.IsGone())
        return;
    // The interface never works again, even when the pedal is back under the same path.
    Device.Close();
    OnDeviceConnected(ScanForDevices());
}

bool BriskoProcess::PutPedalBack(std::uint32_t preset, bool mode) {
    const bool selected = SelectPresetOnDevice(preset);
    // The operation kept the global settings in step: only the preset's values are read.
    const bool done = selected && Connected && WaitDeviceDone(StatusAnnouncements);
    const bool modeSet = !Connected || SetMode(mode);
    if (done)
        ShowSelectedPreset(preset);
    else
        SyncFromDevice(false);
    return selected && modeSet;
}

void BriskoProcess::PutBackLostPedal() {
    if (!LostPedal.Pending || !Connected)
        return;
    // The same pedal: by its device id, or by its path when the id could not be read.
    const bool same = !LostPedal.DeviceId.empty() ? LostPedal.DeviceId == DeviceId
                                                  : LostPedal.Path == Device.Path;
    if (!same)
        return;
    // Gone again before the selection reached it: the next return tries once more.
    LostPedal.Pending = false;
    if (!PutPedalBack(LostPedal.Preset, LostPedal.Mode) && Device.IsGone())
        LostPedal.Pending = true;
}

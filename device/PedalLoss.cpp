// A pedal that goes away in the middle of a backup or restore: how the operation tells, and how
// the pedal gets its preset and mode back once it returns.

#include "device/BriskoProcess.h"

void BriskoProcess::LosePedal(std::uint32_t preset, bool mode, PutBackParts parts) {
    // A pedal that only stopped answering, its interface still open, may answer again at once.
    // One that takes the put-back, or answers the read after it without going away, is done
    // with: the page shows what it holds, and nothing is kept that a later return could select
    // over what the user chose since.
    if (!Link().IsGone() && Link().IsAnswering()) {
        const PedalMark mark = MarkPedal();
        parts = PutPedalBack(preset, mode, parts);
        if (!parts.Any() || !PedalGoneSince(mark))
            return;
    }
    // If it does not, the polls look for its answer and put it back once it answers.
    LostPedal.Pending = true;
    LostPedal.Parts = parts;
    LostPedal.Preset = preset;
    LostPedal.Mode = mode;
    LostPedal.DeviceId = DeviceId;
    LostPedal.Path = Link().Path();
    if (!Link().IsGone())
        return;
    // The interface never works again, even when the pedal is back under the same path.
    Link().Close();
    OnDeviceConnected(ScanForDevices());
}

BriskoProcess::PutBackParts BriskoProcess::PutPedalBack(std::uint32_t preset, bool mode,
                                                        PutBackParts parts) {
    // Without a pedal there is nothing to put back.
    PutBackParts missed{false, false};
    if (parts.Select) {
        missed.Select = !SelectPresetOnDevice(preset);
        // The operation kept the global settings in step: only the preset's values are read.
        const bool done = !missed.Select && Connected && WaitDeviceDone(StatusAnnouncements);
        missed.Mode = parts.Mode && Connected && !SetMode(mode);
        if (done)
            ShowSelectedPreset(preset);
        else
            SyncFromDevice(false);
        return missed;
    }
    // The mode alone: a pedal that took the selection went away before its mode write. The
    // full read of its return has shown the rest; the polls show the mode.
    missed.Mode = parts.Mode && Connected && !SetMode(mode);
    return missed;
}

void BriskoProcess::PutBackLostPedal() {
    if (!LostPedal.Pending || !Connected)
        return;
    // The same pedal: by its device id, or by its path when the id could not be read.
    const bool same = !LostPedal.DeviceId.empty() ? LostPedal.DeviceId == DeviceId
                                                  : LostPedal.Path == Link().Path();
    if (!same)
        return;
    // Put back once: what it took is done; what it did not take as it went again is kept for
    // the next return, and what it did not take while it stayed is left as it holds it.
    LostPedal.Pending = false;
    const PedalMark mark = MarkPedal();
    const PutBackParts missed = PutPedalBack(LostPedal.Preset, LostPedal.Mode, LostPedal.Parts);
    if (missed.Any() && PedalGoneSince(mark)) {
        LostPedal.Pending = true;
        LostPedal.Parts = missed;
    }
}

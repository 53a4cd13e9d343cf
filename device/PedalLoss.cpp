// A pedal that goes away in the middle of a backup or restore: how the operation tells, and how
// the pedal gets its preset and mode back once it returns.

#include <cstdio>
#include <string>

#include "device/BriskoProcess.h"
#include "framework/CCPlatform.h"
#include "model/SettingValues.h"

namespace {

// Followed by where the pedal should be and where it is: "on preset F05", "with its mode on",
// or both.
constexpr char NotPutBackMessage[] =
    "The Brisko could not be put back %s, as it was before the backup or restore: it is left %s.";

// What of a put-back a pedal that stays did not take, told once: the preset it is on, which the
// failed selection's read showed, and a mode the operation switched off. A preset it holds after
// all, or a mode that was off before, is no failure.
void TellNotPutBack(BriskoProcess& process, std::uint32_t preset, bool mode,
                    BriskoProcess::PutBackParts missed) {
    const std::uint32_t now = process.Pedal().CurrentPresetNumber();
    const bool elsewhere = missed.Select && now != preset;
    const bool modeOff = missed.Mode && mode;
    if (!elsewhere && !modeOff)
        return;
    std::string should, left;
    if (elsewhere) {
        char number[16];
        FormatPresetNumber(preset, number);
        should = std::string("on preset ") + number;
        FormatPresetNumber(now, number);
        left = std::string("on preset ") + number;
    }
    if (modeOff) {
        should += std::string(elsewhere ? " " : "") + "with its mode on";
        left += std::string(elsewhere ? " " : "") + "with its mode off";
    }
    char text[sizeof NotPutBackMessage + 96];
    std::snprintf(text, sizeof text, NotPutBackMessage, should.c_str(), left.c_str());
    process.GetPlatform().Error(text);
}

// Once more what a pedal still there did not take of its put-back, when it answers (or, its
// writes alone failed past the silence bound, answers a probe): what it then does not take while
// it stays is told, and left as it holds it, the page showing that. False when it does not
// answer, or went away meanwhile: parts are then what it did not take.
bool PutBackOnceMore(BriskoProcess& process, std::uint32_t preset, bool mode,
                     BriskoProcess::PutBackParts& parts) {
    if (process.Link().IsGone() ||
        !(process.Link().IsAnswering() || process.Link().AnswersAfterFailedWrites()))
        return false;
    const BriskoProcess::PedalMark mark = process.Link().Mark();
    parts = process.PutPedalBack(preset, mode, parts);
    if (parts.Any() && process.Link().GoneSince(mark))
        return false;
    TellNotPutBack(process, preset, mode, parts);
    return true;
}

} // namespace

void BriskoProcess::LosePedal(std::uint32_t preset, bool mode, PutBackParts parts) {
    // A pedal that only stopped answering, its interface still open, may answer again at once.
    // One that takes the put-back, or answers the read after it without going away, is done
    // with: what it did not take is told, the page shows what it holds, and nothing is kept
    // that a later return could select over what the user chose since.
    if (PutBackOnceMore(*this, preset, mode, parts))
        return;
    // If it does not, the polls look for its answer and put it back once it answers.
    LostPedal.Pending = true;
    LostPedal.Parts = parts;
    LostPedal.Preset = preset;
    LostPedal.Mode = mode;
    LostPedal.DeviceId = State.DeviceIdString();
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
        const bool done =
            !missed.Select && State.IsConnected() && WaitDeviceDone(StatusAnnouncements);
        missed.Mode = parts.Mode && State.IsConnected() && !SetMode(mode);
        if (done)
            ShowSelectedPreset(preset);
        else
            SyncFromDevice(false);
        // A selection whose end was not seen is taken only where the read after it finds the
        // pedal on it; the mode write has no answer, and a pedal that stopped answering, or went
        // away, before that read may have lost it.
        if (!done && (Link().Lost() || State.CurrentPresetNumber() != preset))
            missed.Select = true;
        if (Link().Lost())
            missed.Mode = parts.Mode;
        return missed;
    }
    // The mode alone: a pedal that took the selection went away before its mode write. The
    // full read of its return has shown the rest; the polls show the mode.
    missed.Mode = parts.Mode && State.IsConnected() && !SetMode(mode);
    return missed;
}

void BriskoProcess::PutBackLostPedal() {
    if (!LostPedal.Pending || !State.IsConnected())
        return;
    // The same pedal: by its device id, or by its path when the id could not be read.
    const bool same = !LostPedal.DeviceId.empty() ? LostPedal.DeviceId == State.DeviceIdString()
                                                  : LostPedal.Path == Link().Path();
    if (!same)
        return;
    // Put back once: what it took is done; what it did not take as it went again is kept for
    // the next return, and what it did not take while it stayed is tried once more, then told
    // and left as it holds it.
    LostPedal.Pending = false;
    const PedalMark mark = Link().Mark();
    PutBackParts missed = PutPedalBack(LostPedal.Preset, LostPedal.Mode, LostPedal.Parts);
    if (!missed.Any() || (!Link().GoneSince(mark) &&
                          PutBackOnceMore(*this, LostPedal.Preset, LostPedal.Mode, missed)))
        return;
    LostPedal.Pending = true;
    LostPedal.Parts = missed;
}

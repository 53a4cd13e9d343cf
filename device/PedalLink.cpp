#include "device/PedalLink.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "device/DeviceClock.h"

namespace {

// Polls in a row whose status read failed before the pedal is closed and searched for again.
constexpr std::uint32_t FailedPollLimit = 3;

// What the pedal tells once, in the status reply: a selection of its own or a request to read
// every value (done), and a change of the preset lists. A reply lost on the way (garbled or cut
// short) may have carried them, and the attempt after it does not. (A changed-parameter bitmap
// stays announced until it is read.)
constexpr std::uint8_t OnceTold = wire::StatusDone | wire::StatusPresetListChanged;

std::array<std::uint8_t, 4> AddressBytes(std::initializer_list<std::uint8_t> address) {
    std::array<std::uint8_t, 4> a = {};
    std::size_t i = 0;
    for (std::uint8_t byte : address)
        if (i < a.size())
            a[i++] = byte;
    return a;
}

bool Due(std::uint32_t atMs) {
    return static_cast<std::int32_t>(GetDeviceClock().NowMs() - atMs) >= 0;
}

} // namespace

// ---- The interface ----

HidOpen PedalLink::Open(const char* idText) {
    const HidOpen opened = Device.Open(idText);
    if (opened == HidOpen::Opened) {
        RereadDelayMs = 0;
        RereadsGivenUp = false;
        // A new interface counts its silences from nought: the first is told.
        SilencesTold = Device.Silences();
    }
    return opened;
}

void PedalLink::Searched() {
    if (Pedal.IsConnected() || HidUnopenedPaths.empty()) {
        OpenRetryPending = false;
        OpenFailureTold = false;
        OpenDelayMs = 0;
        return;
    }
    OpenDelayMs = NextDelay(OpenDelayMs);
    NextOpenMs = GetDeviceClock().NowMs() + OpenDelayMs;
    OpenRetryPending = true;
}

// ---- Commands ----

bool PedalLink::SendCommand(CHidDevice& record, std::uint8_t category, std::uint8_t command,
                            const std::uint8_t address[4], std::uint8_t direction,
                            std::uint8_t buffer[wire::PacketSize], DeviceReplyCheck check) {
    if (SendDeviceCommandWithRetry(record, category, command, address, direction, buffer, check))
        return true;
    if (direction == wire::DirectionWrite)
        ++FailedWriteCount;
    return false;
}

bool PedalLink::WriteCommand(std::uint8_t category, std::uint8_t command,
                             std::initializer_list<std::uint8_t> address,
                             const std::uint8_t* data) {
    std::uint8_t packet[wire::PacketSize] = {};
    if (data)
        std::memcpy(packet, data, wire::PacketSize);
    return SendCommand(category, command, AddressBytes(address).data(), wire::DirectionWrite,
                       packet);
}

bool PedalLink::ReadCommand(std::uint8_t category, std::uint8_t command,
                            std::initializer_list<std::uint8_t> address,
                            std::uint8_t reply[wire::PacketSize]) {
    return SendCommand(category, command, AddressBytes(address).data(), wire::DirectionRead, reply);
}

void PedalLink::CountParameterWriteFailure(std::uint32_t index) {
    ++ParameterWriteFailureCount;
    LastFailedParameterIndex = index;
}

// ---- The status ----

bool PedalLink::ReadStatus(DeviceStatusReport& out) {
    if (ReadDeviceStatus(Device, Pedal.IsConnected(), out)) {
        Keep(out.Bytes[0] & StatusAnnouncements);
        return true;
    }
    if (Pedal.IsConnected())
        ++StatusReadFailureCount;
    return false;
}

bool PedalLink::WaitDone(std::uint8_t kept, std::uint8_t* seenBits) {
    bool statusLost = false;
    std::uint8_t seen = 0;
    const std::uint32_t failedReadsBefore = Device.FailedReads();
    const bool done = WaitDeviceDone(Device, Pedal.IsConnected(), &statusLost, &seen);
    // A done is the wait's own; a change of the preset lists a lost reply may have carried is
    // the poll's.
    if (Device.FailedReads() != failedReadsBefore)
        seen |= OnceTold & StatusAnnouncements;
    Keep(seen & kept & StatusAnnouncements);
    if (statusLost)
        ++StatusReadFailureCount;
    if (seenBits)
        *seenBits |= seen;
    return done;
}

PedalLink::PollStatus PedalLink::ReadPollStatus(DeviceStatusReport& out) {
    const std::uint32_t failedReadsBefore = Device.FailedReads();
    if (!ReadStatus(out)) {
        // A pedal that has just stopped answering, its interface still open, is told and
        // probed from now on; closing it would only wait for it again.
        if (Silent()) {
            FailedPolls = 0;
            return PollStatus::Silent;
        }
        // A pedal that stopped answering may have gone and come back under the same path: its
        // old handle never works again.
        if (++FailedPolls < FailedPollLimit)
            return PollStatus::Failed;
        FailedPolls = 0;
        return PollStatus::SearchAgain;
    }
    FailedPolls = 0;
    // What a lost reply may have carried is read.
    if (Device.FailedReads() != failedReadsBefore)
        out.Bytes[0] |= OnceTold;
    // What reads outside the poll saw is acted on as this status.
    out.Bytes[0] |= KeptStatusBits;
    KeptStatusBits = 0;
    return PollStatus::Read;
}

// ---- Why something failed ----

PedalFault PedalLink::Fault() const {
    if (!Pedal.IsConnected())
        return PedalFault::NoPedal;
    if (Device.IsGone())
        return PedalFault::Unplugged;
    return Device.IsAnswering() ? PedalFault::NotTaken : PedalFault::NotAnswering;
}

PedalMark PedalLink::Mark() const {
    return {Pedal.IsConnected(), StatusReadFailureCount, Device.Silences()};
}

bool PedalLink::GoneSince(const PedalMark& mark) const {
    if (!mark.Connected)
        return false;
    return !Pedal.IsConnected() || Device.IsGone() ||
           StatusReadFailureCount != mark.StatusFailures || Device.Silences() != mark.Silences ||
           !Device.IsAnswering();
}

// ---- A pedal that stops answering ----

bool PedalLink::TakeUntoldSilence() {
    if (SilenceLeft || SilencesTold == Device.Silences())
        return false;
    SilencesTold = Device.Silences();
    LastProbeMs = GetDeviceClock().NowMs();
    return true;
}

void PedalLink::SilenceTold() {
    SilencesTold = Device.Silences();
    // Until a search finds the pedal again, or finds nothing of it.
    if (!Pedal.IsConnected() || Device.IsGone())
        OpenFailureTold = true;
}

bool PedalLink::ProbeDue() {
    const std::uint32_t now = GetDeviceClock().NowMs();
    if (now - LastProbeMs < std::max(ProbeIntervalMs, 4 * Device.ProbeTimeout()))
        return false;
    LastProbeMs = now;
    return true;
}

bool PedalLink::AnswersAfterFailedWrites() {
    if (!Pedal.IsConnected() || Device.IsGone() || Device.ReadsFailing())
        return false;
    DeviceStatusReport status;
    if (!Probe(status))
        return false;
    SilenceTold();
    return true;
}

void PedalLink::AnsweredAgain() {
    FailedPolls = 0;
    RereadDelayMs = 0;
    RereadsGivenUp = false;
}

// ---- Reads made again ----

void PedalLink::NoteReadIncomplete() {
    if (ReadIncomplete || RereadsGivenUp)
        return;
    ReadIncomplete = true;
    // The first read again comes with the next poll that the pedal answers.
    if (RereadDelayMs == 0)
        NextRereadMs = GetDeviceClock().NowMs();
}

void PedalLink::NoteReadsSince(std::uint32_t failedBefore) {
    if (Device.FailedCommands() != failedBefore)
        NoteReadIncomplete();
}

bool PedalLink::RereadDue() const {
    return ReadIncomplete && Due(NextRereadMs);
}

void PedalLink::EndReread() {
    // A read that fails again is made again later, each time after a longer wait.
    if (!ReadIncomplete) {
        RereadDelayMs = 0;
        return;
    }
    if (RereadDelayMs >= RereadLongestDelayMs) {
        // A read that keeps failing while the pedal answers the rest is one it will not give:
        // asking again would only hold the window each time.
        ReadIncomplete = false;
        RereadsGivenUp = true;
        return;
    }
    RereadDelayMs = NextDelay(RereadDelayMs);
    NextRereadMs = GetDeviceClock().NowMs() + RereadDelayMs;
}

std::uint32_t PedalLink::NextDelay(std::uint32_t delay) {
    return delay == 0 ? RereadFirstDelayMs : std::min(2 * delay, RereadLongestDelayMs);
}

// ---- A pedal that did not answer its open ----

bool PedalLink::TakeUntoldOpenFailure() {
    if (!OpenRetryPending || OpenFailureTold)
        return false;
    OpenFailureTold = true;
    return true;
}

bool PedalLink::OpenRetryDue() {
    if (!OpenRetryPending || !Due(NextOpenMs))
        return false;
    OpenRetryPending = false;
    return true;
}

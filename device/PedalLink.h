#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "device/PedalState.h"
#include "device/ScopedFlag.h"

// Why what was asked of the pedal last did not come through.
enum class PedalFault {
    NoPedal,      // no pedal is connected
    Unplugged,    // its interface has gone away
    NotAnswering, // it stopped answering
    NotTaken,     // it answers, but did not give or take what was asked
};

// Taken when a backup, restore or full read begins, to tell later whether the pedal went.
struct PedalMark {
    bool Connected = false;
    std::uint32_t StatusFailures = 0;
    std::uint32_t Silences = 0;
};

// The link to the open pedal: its interface's record, the one way a command reaches it, the
// status reads and the completion wait with the announcements they keep for the next poll, a
// pedal that stops answering, the reads made again after one that did not come through whole,
// the searches after a pedal that did not answer its open, and the counts of what failed.
class PedalLink {
public:
    // How often the polls look for an answer of a pedal that is not answering; for a slow
    // pedal, whose probe may take longer, at least four times the bound of a probe's report.
    static constexpr std::uint32_t ProbeIntervalMs = 250;
    // The first and the longest wait before a read that did not come through whole is made
    // again; the wait doubles after each read that fails again, and a read that still fails
    // after the longest is not made again until the pedal is opened anew or answers again
    // after a silence. The searches after a pedal that did not open wait the same.
    static constexpr std::uint32_t RereadFirstDelayMs = 250;
    static constexpr std::uint32_t RereadLongestDelayMs = 8000;

    // The link sends while the pedal's state (which the process's searches set) says connected.
    explicit PedalLink(const PedalState& pedal) : Pedal(pedal) {}
    PedalLink(const PedalLink&) = delete;
    PedalLink& operator=(const PedalLink&) = delete;
    // Whether the pedal's state says a pedal is open and was read.
    bool IsConnected() const { return Pedal.IsConnected(); }

    // ---- The interface ----

    // Searches the pedal's interfaces (CHidDevice::Open). A pedal opened anew gets its reads
    // made again from the first wait on, and its first silence told.
    HidOpen Open(const char* idText);
    // After a search and the connection it set: a pedal that is there and did not answer its
    // open is searched for again later (OpenRetryDue), never given up.
    void Searched();
    // The interface of a found pedal, shared with its record.
    void Take(const CHidDevice& record) { Device = record; }
    void Close() { Device.Close(); }
    bool IsOpen() const { return Device.IsOpen(); }
    const std::string& Path() const { return Device.Path; }
    bool IsGone() const { return Device.IsGone(); }
    bool IsAnswering() const { return Device.IsAnswering(); }
    bool ReadsFailing() const { return Device.ReadsFailing(); }
    // Transactions that failed in all their attempts, and attempts of a read that brought no
    // answer, since the interface was opened (CHidDevice).
    std::uint32_t FailedCommands() const { return Device.FailedCommands(); }
    std::uint32_t FailedReads() const { return Device.FailedReads(); }

    // ---- Commands ----

    // The one way a command reaches a pedal: the transaction with its attempts
    // (SendDeviceCommandWithRetry), through the open pedal's record or, for the device list,
    // through a found pedal's own. A command that fails in all its attempts is counted (in the
    // record's FailedCommands, and a write also in FailedWrites) and gives false, which the
    // caller tells where its operation reports how it went.
    bool SendCommand(CHidDevice& record, std::uint8_t category, std::uint8_t command,
                     const std::uint8_t address[4], std::uint8_t direction,
                     std::uint8_t buffer[wire::PacketSize], DeviceReplyCheck check = nullptr);
    bool SendCommand(std::uint8_t category, std::uint8_t command, const std::uint8_t address[4],
                     std::uint8_t direction, std::uint8_t buffer[wire::PacketSize],
                     DeviceReplyCheck check = nullptr) {
        return SendCommand(Device, category, command, address, direction, buffer, check);
    }
    // The same on the open pedal, the address given byte by byte (the rest 0). A write's data
    // packet is data, zero where there is none.
    bool WriteCommand(std::uint8_t category, std::uint8_t command,
                      std::initializer_list<std::uint8_t> address,
                      const std::uint8_t* data = nullptr);
    bool ReadCommand(std::uint8_t category, std::uint8_t command,
                     std::initializer_list<std::uint8_t> address,
                     std::uint8_t reply[wire::PacketSize]);
    // Writes to the pedal that failed in all their attempts, so that an operation whose writes
    // have no result of their own (those made through the controls) can tell.
    std::uint32_t FailedWrites() const { return FailedWriteCount; }
    // A setting's write the pedal did not take; a restore reports them as a device error. The
    // last one named: a change may send a linked setting's value too.
    void CountParameterWriteFailure(std::uint32_t index);
    std::uint32_t ParameterWriteFailures() const { return ParameterWriteFailureCount; }
    std::uint32_t LastFailedParameter() const { return LastFailedParameterIndex; }

    // ---- The status ----

    // The status report (GetStatus, with retries); false, with out untouched, when not
    // connected or the read fails. What it announces is kept for the next poll.
    bool ReadStatus(DeviceStatusReport& out);
    // Waits for the pedal to finish the command just sent (::WaitDeviceDone). The
    // announcements among kept that its status reads see are kept for the next poll.
    // seenBits, when given, gathers byte 0 of every status read.
    bool WaitDone(std::uint8_t kept, std::uint8_t* seenBits);
    // How the poll's own status read went: read, the pedal silent (just now or before), failed,
    // or failed in a few polls in a row, when the pedal is closed and searched for again (a
    // pedal that came back under the same path is reopened so).
    enum class PollStatus { Read, Silent, Failed, SearchAgain };
    // The status with what reads outside the poll kept for it, and what a status reply lost on
    // the way may have carried; the kept bits are then the poll's.
    PollStatus ReadPollStatus(DeviceStatusReport& out);
    // Asks the next poll to read every value, as when the pedal announces a done.
    void AskReadAll() { Keep(wire::StatusDone); }
    // An announcement a read outside the poll kept, and its taking by whoever acts on it first.
    bool IsKept(std::uint8_t bit) const { return (KeptStatusBits & bit) != 0; }
    void DropKept(std::uint8_t bit) { KeptStatusBits &= static_cast<std::uint8_t>(~bit); }

    // ---- Why something failed ----

    PedalFault Fault() const;
    // Whether the pedal went away or stopped answering: the page and the silence's own
    // message tell that, not the operation.
    bool Lost() const { return Fault() != PedalFault::NotTaken; }
    PedalMark Mark() const;
    // Whether the pedal that was connected at the mark has gone since: its interface closed
    // under it, a status read failed in all its attempts, or it stopped answering.
    bool GoneSince(const PedalMark& mark) const;

    // ---- A pedal that stops answering ----

    // The interface is still open and its reports have found no answer for a while.
    bool Silent() const { return !Device.IsGone() && !Device.IsAnswering(); }
    // True once for each time the pedal stopped answering that nobody told yet; the probes
    // then wait their interval from now.
    bool TakeUntoldSilence();
    // An operation told it itself: the polls do not tell it again, nor, for a pedal gone, that
    // the search after it finds its interface still listed for a moment and not answering.
    void SilenceTold();
    // While the guard lives, an operation that tells a silence itself, with what it was doing,
    // is the one to tell it: the polls meanwhile (in the file dialog it opens) do not, and tell
    // it after it when it told nothing.
    [[nodiscard]] ScopedFlag<std::uint8_t> LeaveSilenceToOperation() { return {SilenceLeft, 1}; }
    // Whether the probe interval has passed since the last probe; when it has, a probe is due
    // and its time is now.
    bool ProbeDue();
    // One quick status read of a pedal that is not answering (ProbeDeviceStatus).
    bool Probe(DeviceStatusReport& status) { return ProbeDeviceStatus(Device, status); }
    // Reports that failed for long enough count as a pedal that stopped answering, though a
    // pedal whose writes alone failed (a machine that stalled inside one) may only have refused
    // them: with its interface still there and no read failing, it is probed. True when it
    // answers: the polls do not tell its silence, and what it did not take is the caller's to
    // tell.
    bool AnswersAfterFailedWrites();
    // A silent pedal answered a probe: the polls count from nought and its reads are made
    // again from the first wait on.
    void AnsweredAgain();

    // ---- Reads made again ----

    // Notes a read of the pedal's name, preset, lists or settings that failed in all its
    // attempts (or any since the count failedBefore): a later poll whose status read succeeds
    // reads the pedal again in full.
    void NoteReadIncomplete();
    void NoteReadsSince(std::uint32_t failedBefore);
    // Whether a read again is due now.
    bool RereadDue() const;
    // Around a read again: whether it failed once more, and the longer wait that then follows
    // (after the longest, no more reads again until the pedal is opened anew or answers again).
    void BeginReread() { ReadIncomplete = false; }
    void EndReread();

    // ---- A pedal that did not answer its open ----

    // Told once, before the first search again.
    bool TakeUntoldOpenFailure();
    // Whether a search again is due now; it is then no longer pending.
    bool OpenRetryDue();

private:
    // The one place where status bits are kept for the next poll: the announcements of a
    // change on the pedal (StatusAnnouncements) and a read of every value (StatusDone).
    static constexpr std::uint8_t KeptStatusMask = StatusAnnouncements | wire::StatusDone;
    void Keep(std::uint8_t bits) { KeptStatusBits |= bits & KeptStatusMask; }
    // The wait after delay (none yet: the first), doubled up to the longest.
    static std::uint32_t NextDelay(std::uint32_t delay);

    const PedalState& Pedal;
    CHidDevice Device;
    std::uint8_t KeptStatusBits = 0;
    std::uint32_t FailedWriteCount = 0;
    // Status reads that failed in all their attempts while connected (a mark holds the count).
    std::uint32_t StatusReadFailureCount = 0;
    std::uint32_t ParameterWriteFailureCount = 0;
    std::uint32_t LastFailedParameterIndex = 0;
    // Consecutive polls whose status read failed.
    std::uint32_t FailedPolls = 0;
    std::uint32_t SilencesTold = 0;
    std::uint32_t LastProbeMs = 0;
    bool ReadIncomplete = false;
    bool RereadsGivenUp = false;
    std::uint32_t NextRereadMs = 0;
    std::uint32_t RereadDelayMs = 0;
    bool OpenRetryPending = false;
    bool OpenFailureTold = false;
    std::uint8_t SilenceLeft = 0;
    std::uint32_t NextOpenMs = 0;
    std::uint32_t OpenDelayMs = 0;
};

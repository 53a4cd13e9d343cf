#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Hid.h"

// What a search left in the record it was made for.
enum class HidOpen {
    NotOpened, // nothing could be opened: the record is closed and empty
    Opened,    // the record holds a newly opened interface
    Kept,      // the interface the record already held is still present: left untouched
};

// The record of one HID interface of the pedal: its path as the system gives it and the open
// interface. A closed record has an empty path and no handle. Copies share the open interface,
// so each copy can be closed on its own and the interface stays open while one copy holds it.
class CHidDevice {
public:
    // How long one output report may take before it is given up.
    static constexpr std::uint32_t WriteTimeoutMs = 2000;
    // An interface whose reports have all failed for longer than this, no reply to any of them,
    // is not answering: its reports fail at once from then on, without a wait, until a probe
    // gets a reply. A slow pedal still answers every status read of a completion wait, and one
    // report held past its bound and then tried again stays within it.
    static constexpr std::uint32_t SilenceLimitMs = 3000;
    // The least bound of each report of a probe: a working pedal answers within a few
    // milliseconds. A slower one gets a bound grown with the time its reports took while it
    // answered (ProbeTimeout), up to WriteTimeoutMs.
    static constexpr std::uint32_t ProbeTimeoutMs = 50;

    CHidDevice() = default;
    CHidDevice(const CHidDevice& other);
    CHidDevice& operator=(const CHidDevice& other);
    ~CHidDevice();

    // Searches every present HID interface whose lower-cased path contains idText, refills
    // HidDeviceRegistry with all of them and makes this record an open match (HidOpen).
    HidOpen Open(const char* idText);

    // One output report: report id 0, then the 16 bytes.
    bool WriteReport(const std::uint8_t data[16]);
    // One input report of id 0; its 16 data bytes go to out, which is untouched on failure.
    bool ReadInputReport(std::uint8_t out[16]);
    // The same two reports for a look at an interface that is not answering: sent even so,
    // each within ProbeTimeout. Answered says the reply answered the probe, which makes the
    // interface count as answering again.
    bool ProbeWriteReport(const std::uint8_t data[16]);
    bool ProbeReadInputReport(std::uint8_t out[16]);
    void Answered();
    // The bound of each report of a probe: ProbeTimeoutMs and twice the time a report
    // typically took while the interface answered, at most WriteTimeoutMs.
    std::uint32_t ProbeTimeout() const;

    // False once the interface has answered nothing for SilenceLimitMs (see above).
    bool IsAnswering() const { return !Answer || !Answer->Unanswered; }
    // Whether an input report failed since the last reply: a pedal whose writes alone failed
    // may have only refused them.
    bool ReadsFailing() const { return Answer && Answer->ReadFailing; }
    // How often the interface was found not answering since it was opened.
    std::uint32_t Silences() const { return Answer ? Answer->Silences : 0; }
    // Transactions that failed in every attempt since the interface was opened, counted by the
    // command protocol so that a reader can tell whether all its reads came through.
    std::uint32_t FailedCommands() const { return Answer ? Answer->FailedCommands : 0; }
    void CountFailedCommand();
    // Attempts of a read that brought no answer, also those that a later attempt mended: a
    // reply lost on the way may have carried an event that the pedal tells only once.
    std::uint32_t FailedReads() const { return Answer ? Answer->FailedReads : 0; }
    void CountFailedRead();

    void Close();
    bool IsOpen() const { return Handle != nullptr; }
    // True when there is no interface, or the one held has gone away (it never works again).
    bool IsGone() const { return !Handle || !Handle->IsConnected(); }

    std::string Path;
    platform::HidHandle Handle;

private:
    // Shared by the copies of a record, as the interface is.
    struct AnswerState {
        bool Failing = false;          // a report failed since the last reply
        std::uint32_t FailingSinceMs = 0;
        bool Unanswered = false;
        bool ReadFailing = false;      // an input report failed since the last reply
        std::uint32_t Silences = 0;
        std::uint32_t FailedCommands = 0;
        std::uint32_t FailedReads = 0;
        // The time a report that came through took, averaged over the last few, in 1/16 ms.
        std::uint32_t ReportTime16 = 0;
    };
    AnswerState& State();
    // Each report's outcome, with the time it began.
    bool Written(bool ok, std::uint32_t startedMs);
    bool Read(bool ok, std::uint32_t startedMs);

    std::shared_ptr<AnswerState> Answer;
};

// Every pedal interface found by the last search, in a stable order: interfaces that were
// known before keep their relative order at the front, new ones follow in enumeration order.
extern std::vector<CHidDevice> HidDeviceRegistry;

// The paths that matched the last search but could not be opened because this user may not
// open them (no udev rule installed), so the editor can say how to fix it.
extern std::vector<std::string> HidAccessDeniedPaths;
// The paths that matched the last search but were not opened because this system cannot read
// the pedal's input reports (a Linux kernel before 5.11).
extern std::vector<std::string> HidUnsupportedPaths;
// The paths that matched the last search and are present but did not open for another
// reason (a pedal that does not answer its open), so the editor can try them again.
extern std::vector<std::string> HidUnopenedPaths;

// The search text for the pedal's ids: "vid_%04x&pid_%04x" in lower case.
std::string PedalIdText(std::uint16_t vendorId, std::uint16_t productId);

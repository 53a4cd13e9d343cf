/*
 * Finds the HID interfaces whose path contains an id text, opens them, and moves 16-byte reports
 * over them while judging from the outcomes whether the pedal still answers. A search rebuilds the
 * global registry and the three lists of paths that did not open, then leaves one match in the
 * record it was called on. Copies of a record share the handle and the answer state, so a silence
 * met through one copy stops ordinary reports through the others. Once silent, only the probe
 * calls still reach the interface, and Answered lifts the silence.
 */
#include "device/CHidDevice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "device/DeviceClock.h"

std::vector<CHidDevice> HidDeviceRegistry;
std::vector<std::string> HidAccessDeniedPaths;
std::vector<std::string> HidUnopenedPaths;
std::vector<std::string> HidUnsupportedPaths;

namespace {
// Paths are compared as the system's detail buffer holds them: cut at 260 characters.
constexpr std::size_t MaxPathLength = 260;

// Keeps at most 259 characters, leaving room for a terminator within the 260. Only the path is
// lowered, so the id searched for must already be lower case.
std::string LowerCaseCopy(const std::string& path) {
    std::string lower = path.substr(0, MaxPathLength - 1);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
} // namespace

CHidDevice::CHidDevice(const CHidDevice& other) {
    *this = other;
}

CHidDevice& CHidDevice::operator=(const CHidDevice& other) {
    if (this == &other)
        return *this;
    // Take the other's handle before closing ours: it may be the same interface.
    platform::HidHandle handle = other.Handle;
    std::shared_ptr<AnswerState> answer = other.Answer;
    std::string path = other.Path;
    Close();
    Handle = std::move(handle);
    Answer = std::move(answer);
    Path = std::move(path);
    return *this;
}

CHidDevice::~CHidDevice() {
    Close();
}

void CHidDevice::Close() {
    Handle.reset();
    Answer.reset();
    Path.clear();
}

// Call it on a record outside HidDeviceRegistry: clearing the registry destroys its elements while
// this record's path and handle are still needed. A null or empty id matches nothing and ends in
// NotOpened.
HidOpen CHidDevice::Open(const char* idText) {
    const std::string id = idText ? idText : "";

    std::vector<std::string> remembered;
    remembered.reserve(HidDeviceRegistry.size());
    for (const CHidDevice& record : HidDeviceRegistry)
        remembered.push_back(record.Path);
    HidDeviceRegistry.clear();
    HidAccessDeniedPaths.clear();
    HidUnopenedPaths.clear();
    HidUnsupportedPaths.clear();

    HidOpen result = HidOpen::NotOpened;
    CHidDevice firstOpened;
    bool haveFirst = false;
    for (const platform::HidInterfaceInfo& info : platform::EnumerateHidInterfaces()) {
        if (id.empty() || LowerCaseCopy(info.Path).find(id) == std::string::npos)
            continue;
        // The interface this record holds, still present. A handle whose interface went away
        // never works again, even when the pedal is back under the same path: it is reopened.
        if (info.Path == Path && Handle && Handle->IsConnected()) {
            // The copy shares the answer state too, so silences and failure counts survive the
            // search.
            HidDeviceRegistry.push_back(*this);
            result = HidOpen::Kept;
            continue;
        }
        platform::HidOpenStatus status = platform::HidOpenStatus::Failed;
        CHidDevice record;
        record.Handle = platform::OpenHidInterface(info.Path, &status);
        if (!record.Handle) {
            // The enumeration's own denial counts even when the open reports another failure. A
            // status outside these cases puts the path in no list.
            if (status == platform::HidOpenStatus::AccessDenied ||
                info.Access == platform::HidAccess::Denied)
                HidAccessDeniedPaths.push_back(info.Path);
            else if (status == platform::HidOpenStatus::Unsupported)
                HidUnsupportedPaths.push_back(info.Path);
            else if (status == platform::HidOpenStatus::Failed)
                HidUnopenedPaths.push_back(info.Path);
            continue;
        }
        record.Path = info.Path;
        record.Answer = std::make_shared<AnswerState>();
        HidDeviceRegistry.push_back(record);
        // The pedal this record held, opened anew, stays the record's choice.
        if (!haveFirst || (!Path.empty() && info.Path == Path)) {
            firstOpened = record;
            haveFirst = true;
        }
        // Kept outranks Opened, whichever interface is enumerated first.
        if (result != HidOpen::Kept)
            result = HidOpen::Opened;
    }

    // Moving the remembered paths to the front from last to first restores their order. With A, B
    // remembered and C, B, A found, B moves first (B, C, A), then A (A, B, C).
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it) {
        auto found = std::find_if(HidDeviceRegistry.begin(), HidDeviceRegistry.end(),
                                  [&](const CHidDevice& record) { return record.Path == *it; });
        if (found != HidDeviceRegistry.end())
            std::rotate(HidDeviceRegistry.begin(), found, found + 1);
    }

    // With nothing opened, firstOpened is an empty record, so this one ends closed.
    if (result != HidOpen::Kept) {
        Close();
        *this = firstOpened;
    }
    return result;
}

// Creates the state on demand, so counting also works on a record that never opened anything.
CHidDevice::AnswerState& CHidDevice::State() {
    if (!Answer)
        Answer = std::make_shared<AnswerState>();
    return *Answer;
}

void CHidDevice::CountFailedCommand() {
    ++State().FailedCommands;
}

void CHidDevice::CountFailedRead() {
    ++State().FailedReads;
}

bool CHidDevice::Written(bool ok, std::uint32_t startedMs) {
    // A report taken says nothing of whether the pedal still answers: a hung pedal's interface
    // may take reports and never answer one. Only a failure counts here.
    if (!ok)
        Read(false, startedMs);
    return ok;
}

bool CHidDevice::Read(bool ok, std::uint32_t startedMs) {
    AnswerState& state = State();
    if (ok) {
        // A report fetched by a probe (startedMs 0) says nothing of the time reports take.
        if (startedMs != 0) {
            // The unsigned difference stays right when the clock wraps. The average settles at 16
            // times the duration: at a steady 8 ms, 128 loses 16 and gains 16.
            const std::uint32_t took = GetDeviceClock().NowMs() - startedMs;
            state.ReportTime16 =
                state.ReportTime16 - state.ReportTime16 / 8 + 2 * std::min(took, WriteTimeoutMs);
        }
        state.Failing = false;
        state.Unanswered = false;
        state.ReadFailing = false;
        return true;
    }
    // The run of failures starts when its first failed report began, so that report's own wait
    // counts. Two writes of 2000 ms each, back to back, give 2000, then 4000, which passes the
    // 3000 limit.
    if (!state.Failing) {
        state.Failing = true;
        state.FailingSinceMs = startedMs;
    }
    // An interface that has gone was unplugged, however long the report that met that took: it
    // is not a pedal that stopped answering.
    if (!state.Unanswered && !IsGone() &&
        GetDeviceClock().NowMs() - state.FailingSinceMs > SilenceLimitMs) {
        // Counted once per silence, since Unanswered stays set until a reply clears it.
        state.Unanswered = true;
        ++state.Silences;
    }
    return false;
}

namespace {
// Byte 0 stays zero as the report id; the data fills bytes 1 to 16.
std::array<std::uint8_t, platform::HidReportSize> OutputReport(const std::uint8_t data[16]) {
    std::array<std::uint8_t, platform::HidReportSize> report{};
    std::memcpy(report.data() + 1, data, 16);
    return report;
}
} // namespace

bool CHidDevice::WriteReport(const std::uint8_t data[16]) {
    if (!IsAnswering())
        return false;
    const std::uint32_t started = GetDeviceClock().NowMs();
    return Written(platform::WriteHidOutputReport(Handle, OutputReport(data),
                                                  std::chrono::milliseconds(WriteTimeoutMs)) ==
                       platform::HidIo::Ok,
                   started);
}

bool CHidDevice::ReadInputReport(std::uint8_t out[16]) {
    if (!IsAnswering())
        return false;
    const std::uint32_t started = GetDeviceClock().NowMs();
    std::array<std::uint8_t, platform::HidReportSize> report{};
    if (!Read(platform::GetHidInputReport(Handle, report), started)) {
        // Set here and not in Read, which failed writes also go through.
        State().ReadFailing = true;
        return false;
    }
    std::memcpy(out, report.data() + 1, 16);
    return true;
}

// A ReportTime16 of 640 means 40 ms and gives 80 ms; without measurements the bound is 50 ms.
std::uint32_t CHidDevice::ProbeTimeout() const {
    const std::uint32_t typical = Answer ? Answer->ReportTime16 / 16 : 0;
    return std::min(WriteTimeoutMs, std::max(ProbeTimeoutMs, 2 * typical));
}

// Bypasses the answer state, so a failed probe neither counts nor prolongs anything.
bool CHidDevice::ProbeWriteReport(const std::uint8_t data[16]) {
    return platform::WriteHidOutputReport(Handle, OutputReport(data),
                                          std::chrono::milliseconds(ProbeTimeout())) ==
           platform::HidIo::Ok;
}

bool CHidDevice::ProbeReadInputReport(std::uint8_t out[16]) {
    std::array<std::uint8_t, platform::HidReportSize> report{};
    if (!platform::GetHidInputReport(Handle, report, std::chrono::milliseconds(ProbeTimeout())))
        return false;
    std::memcpy(out, report.data() + 1, 16);
    return true;
}

// The zero start time keeps the probe out of the average; the silence count stays as it was.
void CHidDevice::Answered() {
    Read(true, 0);
}

// Ids are padded to four digits: 0x12 and 0xab give "vid_0012&pid_00ab", 17 characters that fit
// the buffer with their terminator.
std::string PedalIdText(std::uint16_t vendorId, std::uint16_t productId) {
    char text[24];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendorId, productId);
    return text;
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "simulator/PedalContent.h"

// The pedal's side of the link: it takes output reports, answers input reports, and keeps the
// presets, setlists and settings that the editor reads and writes. The transport around it is
// either a device in this process (InProcessPedal) or a socket (the brisko-virtual-pedal
// program); both hand every report to the same object.
namespace simulator {

struct PedalConfig {
    std::string Name = "Brisko";
    std::uint8_t Versions[6] = {1, 3, 2, 2, 0, 5}; // firmware, then the hardware revision
    std::array<std::uint8_t, 12> DeviceId = {0x4B, 0x53, 0x54, 0x52, 0x00, 0x01,
                                             0x20, 0x24, 0x0C, 0x17, 0x5A, 0x3E};
    int FactoryPresetCount = FactoryPresetCountDefault();
    int SetlistCount = 13; // the demo setlist and setlists A to L
    int SlotsPerSetlist = 20;
    // A select of the preset that is already current reloads it (its edits are lost).
    bool ReloadOnReselect = true;
    // User slots that hold a preset: -1 the few examples of a new pedal, else slots 0..n-1.
    int UsedUserPresets = -1;
    // Every slot of every setlist holds a preset (else the first few of each).
    bool FullSetlists = false;
    // How long every report takes, as on a USB full-speed pedal (about 1000).
    std::uint32_t LatencyUs = 0;
};

// The longest latency per report the control channel takes.
inline constexpr std::uint32_t MaxLatencyUs = 100000;

// The reports of one operation, counted from the last reset: by transaction (category,
// command, direction), and the reads that asked again for what the pedal had already told
// since then with nothing in between that could change it.
struct TrafficCounts {
    std::uint64_t Reports = 0;
    std::uint64_t Transactions = 0;
    std::uint64_t RepeatedReads = 0;
    std::uint32_t ByCommand[8][16][2] = {}; // [category][command][direction]

    std::uint32_t Of(int category, int command, int direction) const {
        return category >= 0 && category < 8 && command >= 0 && command < 16 && direction >= 0 &&
                       direction < 2
                   ? ByCommand[category][command][direction]
                   : 0;
    }
};

// The logs keep the most recent entries only, so that a pedal left running stays small.
inline constexpr std::size_t MaxLoggedReports = 8192;
inline constexpr std::size_t MaxLoggedErrors = 4096;
// The longest a fault may hold a report; the control channel refuses longer delays.
inline constexpr std::uint32_t MaxFaultDelayMs = 60000;

// How the pedal reports the end of a select, discard, store or delete.
enum class Completion { Instant, AfterStatusReads, Never, Error };

// A pedal whose firmware hangs with its interface still open: it takes the output reports and
// never answers one (Replies), or takes nothing at all (Writes); or one hung as a whole, as a
// virtual pedal whose process is stopped: it takes nothing and does not greet an open (Whole).
enum class Freeze { None, Replies, Writes, Whole };

struct LoggedReport {
    bool FromHost = true; // an output report; else an input report the pedal gave
    std::array<std::uint8_t, 17> Bytes{};
};

// What happens to the next report, decided before it is taken.
struct ReportPlan {
    bool Present = true; // false: the pedal is unplugged
    bool Fail = false;   // the report fails at once
    bool Late = false;   // the report is held past the host's bound (and then dropped)
    std::uint32_t DelayMs = 0;
    std::uint32_t LatencyUs = 0; // every report, faults or not
    // The latency is held on the platform's clock (virtual on the headless backend) rather
    // than in real time.
    bool LatencyOnPlatformClock = false;
    // The pedal hangs: an output report is taken without effect (Replies) or not taken
    // (Writes), and no input report is ever answered.
    Freeze Frozen = Freeze::None;
};

// The pedal's state at one moment: its preset, flags, protocol errors, setlist notices and name.
struct PedalState {
    int Preset = 0;
    bool Edited = false;
    bool Offline = false;
    bool Mode = false;
    bool Present = true;
    bool Update = false;
    std::uint64_t Errors = 0;
    int Notices = 0;
    std::string Name;
};

// The protocol errors kept (the most recent) and how many there were in all.
struct ErrorLog {
    std::vector<std::string> Recent;
    std::uint64_t Count = 0;
};

class VirtualPedal {
public:
    explicit VirtualPedal(PedalConfig config = {});

    // Transport. Plan first (faults), then take or give the report.
    ReportPlan PlanOutputReport();
    void TakeOutputReport(const std::uint8_t report[17]);
    ReportPlan PlanInputReport();
    // False when there is no reply to give (no read command came before).
    bool GiveInputReport(std::uint8_t report[17]);

    // Called (outside the pedal's lock) when the pedal unplugs itself or enters update mode.
    void SetUnplugHandler(std::function<void()> handler);

    // One line of the control channel in text (simulator/PedalControlChannel.h): "ok ..." or
    // "error ...".
    std::string Control(const std::string& line);

    // Changes made "on the pedal", as its knobs and footswitches would.
    bool SetValueOnPedal(int command, int a, int b, int flag, int layer, std::int16_t value);
    bool SelectPresetOnPedal(int number);
    // The edit buffer stored into a user slot with the pedal's own buttons; the slot becomes
    // the current preset and the preset lists are announced changed.
    bool StorePresetOnPedal(int slot, const std::string& tag, const std::string& name);
    void SetOffline(bool offline);
    void SetModeOnPedal(bool on);
    void SetIndicators(bool first, bool second);
    // The cable put in (which also ends update mode) or pulled out, which calls the unplug
    // handler; a report half sent is forgotten either way.
    void SetPresent(bool present);

    // Faults. Delays are held to MaxFaultDelayMs.
    void FailOutputReports(int count);
    void LateOutputReport(std::uint32_t delayMs);
    void LoseReplies(int count);
    void LateReply(std::uint32_t delayMs);
    void GarbleReplies(int count);
    // The next count replies are cut short, which the transports refuse as a failed read.
    void ShortReplies(int count);
    // The next count replies to one read command are garbled, or cut short.
    void FaultRepliesTo(std::uint8_t category, std::uint8_t command, int count, bool cutShort);
    // Meters that keep their levels, so that two reads of the pedal look the same.
    void HoldMeters(bool hold);
    void DisconnectAfterReports(int count);
    // Hangs after count more reports (at once for 0) until Thaw; "fault freeze [count]" and
    // "fault freeze-writes [count]" on the control channel, "thaw" to resume.
    void FreezeAfterReports(Freeze kind, int count = 0);
    void Thaw();
    bool Frozen() const;
    void SetCompletion(Completion mode, int statusReads = 0);
    // The next count stores are refused: the slot keeps what it held and the completion says
    // failed ("fault refuse-store [count]").
    void RefuseStores(int count);
    // The next count commands that report their end end as mode says (Error: done and failed,
    // having been carried out; Never: no end is reported), the ones after as SetCompletion says.
    void FaultCompletions(Completion mode, int count);
    // While withheld, an open of the pedal's interface is never answered: an interface that is
    // listed and does not greet the editor, as one just unplugged that the system still lists
    // for a moment ("fault no-greeting", "fault no-greeting 0" to greet again). An interface
    // already open goes on answering.
    void WithholdGreeting(bool withhold);
    // Every reply to a parameter read tells this range in place of the setting's own, the
    // value as the pedal holds it: a reply the pedal cannot mean ("fault range <min> <max>").
    void MisreportRanges(std::int16_t minimum, std::int16_t maximum);
    // Every fault above taken back, and completions instant again.
    void ClearFaults();
    // Called before each report the host tries, outside the pedal's lock, with the number of
    // reports tried before it since the pedal was made (PlannedReports) and whether it is an
    // input report: a test sets off a fault at the very report it is meant for. The hook may
    // call the pedal.
    void OnReportPlanned(std::function<void(std::uint64_t planned, bool input)> hook);
    std::uint64_t PlannedReports() const;
    // The commands that report their end (a select, discard, store, delete and the like)
    // carried out since the pedal was made.
    std::uint64_t CommandsEnded() const;
    // Held to MaxLatencyUs.
    void SetLatencyUs(std::uint32_t latency);
    // The latency held on the platform's clock: a slow pedal in a test on the virtual clock.
    void HoldLatencyOnPlatformClock(bool on);
    // An open of the pedal's interface, asked by its transport: false while the pedal is hung
    // as a whole or withholds its greeting. Each counts in OpensAsked.
    bool GreetsOpen();
    // The opens asked since the pedal was made, greeted or not.
    std::uint64_t OpensAsked() const;
    std::uint32_t LatencyUs() const;

    TrafficCounts Counts() const;
    void ResetCounts();

    // State, for tests and the control channel.
    bool GetValue(int command, int a, int b, int flag, int layer, std::int16_t& value) const;
    int CurrentPreset() const;
    bool Edited() const;
    bool Offline() const;
    bool Mode() const;
    bool Present() const;
    bool InUpdateMode() const;
    std::string Name() const;
    std::string StoredName() const;
    Preset UserPreset(int slot) const;
    Setlist SetlistAt(int s) const;
    int SetlistNotifications() const;
    int FactoryResets() const;
    // The pedal's state as one reading.
    PedalState State() const;

    // The last MaxLoggedReports reports.
    std::vector<LoggedReport> Log() const;
    void ClearLog();
    void SetLogging(bool on);
    // Reports and commands the host should never send: unknown commands, addresses that do
    // not exist, a data packet without its command, an input report without a read command.
    // The last MaxLoggedErrors of them; ProtocolErrorCount counts every one.
    std::vector<std::string> ProtocolErrors() const;
    std::uint64_t ProtocolErrorCount() const;
    // The errors kept and the count of all, as one reading.
    ErrorLog ProtocolErrorLog() const;
    // Every report taken or given since the pedal was made, logged or not.
    std::uint64_t ReportCount() const;
    void ClearProtocolErrors();

private:
    struct PendingStore {
        bool Active = false;
        int Slot = 0;
        std::uint8_t Part0[16] = {};
    };

    void Error(const std::string& text);
    void LogReport(bool fromHost, const std::uint8_t report[17]);
    void Execute(const std::uint8_t command[16], const std::uint8_t* data);
    void Read(std::uint8_t category, std::uint8_t command, const std::uint8_t address[4],
              std::uint8_t reply[16]);
    void Write(std::uint8_t category, std::uint8_t command, const std::uint8_t address[4],
               const std::uint8_t data[16]);
    // One category each; false for a command the category does not know. The Refuse helpers log
    // what the pedal will not do and count the command as handled.
    bool ReadDevice(std::uint8_t command, const std::uint8_t address[4], std::uint8_t reply[16]);
    bool ReadPreset(std::uint8_t command, const std::uint8_t address[4], std::uint8_t reply[16]);
    bool ReadSetlist(std::uint8_t command, const std::uint8_t address[4], std::uint8_t reply[16]);
    bool WriteDevice(std::uint8_t command, const std::uint8_t address[4],
                     const std::uint8_t data[16]);
    bool WritePreset(std::uint8_t command, const std::uint8_t address[4],
                     const std::uint8_t data[16]);
    bool WriteSetlist(std::uint8_t command, const std::uint8_t address[4],
                      const std::uint8_t data[16]);
    bool RefuseRead(const char* what, const std::uint8_t address[4]);
    bool RefuseWrite(const char* what);

    bool ParameterCell(int command, int a, int b, int flag, std::int16_t*& value, Range& range,
                       bool& controlled);
    bool ReadParameter(int command, int a, int b, int flag, std::uint8_t reply[16]);
    bool WriteParameter(int command, int a, int b, int flag, int layer, std::int16_t value,
                        bool fromHost);
    void MarkChanged(int command, int a, int b);
    void CompleteCommand(bool ok);
    void Select(int number);
    const Preset* PresetByNumber(int number) const;
    void FillStatus(std::uint8_t reply[16]);
    void ResetGlobals();
    ReportPlan PlanReport(int& failures, std::uint32_t& lateMs, bool losesReply);
    void CountTransaction(const std::uint8_t command[16]);
    // What the pedal told may have changed: reads of it are no longer repeats.
    void ForgetReads(std::uint8_t category);

    mutable std::mutex Mutex;
    PedalConfig Config;
    std::function<void()> UnplugHandler;

    // Storage.
    std::string DeviceName;
    std::string StoredDeviceName;
    std::vector<Preset> Factory;
    std::vector<Preset> User;
    std::vector<Setlist> Setlists;
    std::int16_t Globals[GlobalFields] = {};
    PresetContent EditBuffer;
    int Current = 0;

    // Status.
    bool EditedFlag = false;
    bool ModeFlag = false;
    bool OfflineFlag = false;
    bool Indicator1 = false;
    bool Indicator2 = false;
    bool DoneEvent = false;
    bool FailedEvent = false;
    bool PresetListEvent = false;
    std::uint32_t ChangedWords[4] = {};
    unsigned MeterPhase = 0;
    bool UpdateMode = false;
    bool UnplugPending = false;
    int Notifications = 0;
    int Resets = 0;

    // Completion of the last command that reports one.
    Completion CompletionMode = Completion::Instant;
    int CompletionReads = 0;
    int CompletionCountdown = -1; // status reads until "done", -1 none pending
    Completion FaultedCompletionMode = Completion::Instant;
    int FaultedCompletions = 0;

    // Framing.
    bool AwaitingData = false;
    std::uint8_t PendingCommand[16] = {};
    bool HaveReply = false;
    std::uint8_t Reply[16] = {};
    std::uint8_t LastCommand[16] = {};
    PendingStore Store;

    // Faults.
    bool PresentFlag = true;
    int FailWrites = 0;
    std::uint32_t LateWriteMs = 0;
    int LostReplies = 0;
    std::uint32_t LateReplyMs = 0;
    int GarbledReplies = 0;
    int ShortReplyCount = 0;
    int TargetedFaults = 0;
    int RefusedStores = 0;
    std::uint8_t TargetCategory = 0;
    std::uint8_t TargetCommand = 0;
    bool TargetShort = false;
    bool MetersHeld = false;
    int DisconnectCountdown = -1;
    Freeze FreezeKind = Freeze::None;
    bool FreezeActive = false;
    int FreezeCountdown = -1;
    bool LatencyOnClock = false;
    bool GreetingWithheld = false;
    std::uint64_t Opens = 0;
    bool RangesMisreported = false;
    Range MisreportedRange;
    std::function<void(std::uint64_t, bool)> PlanHook;
    std::uint64_t PlannedTotal = 0;
    std::uint64_t EndedCommands = 0;

    bool Logging = true;
    std::deque<LoggedReport> Reports;
    std::deque<std::string> Errors;
    std::uint64_t ErrorCount = 0;
    std::uint64_t ReportTotal = 0;
    TrafficCounts Traffic;
    std::set<std::uint64_t> ReadSinceChange;
};

} // namespace simulator

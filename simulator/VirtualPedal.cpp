/*
 * Plays the pedal's side of the report protocol. A transport first plans a report, which applies
 * the faults, then gives the pedal an output report or takes an input report from it. A read
 * command fills Reply for the next input report; a write command waits for a second report with
 * its data. Both end in Execute, which spreads them over the device, preset and setlist handlers.
 * Parameters live in the edit buffer and the globals, and one mutex guards the state; private
 * methods expect it held, and outside handlers are called after it is released.
 */
#include "simulator/VirtualPedal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/WireConstants.h"
#include "simulator/PedalControlChannel.h"

namespace simulator {
namespace {

using namespace wire::DeviceCommand;

// Low byte first: 0x38, 0xFF gives 0xFF38, which is -200 as a signed value.
std::int16_t ReadI16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// The value goes through an unsigned type, so the shift of a negative number brings in no sign
// bits: -200 is written as 0x38, 0xFF.
void WriteI16(std::uint8_t* bytes, std::int16_t value) {
    bytes[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
}

// Built byte by byte, low byte first, so the result does not depend on the byte order of the
// machine.
bool HasMagic(const std::uint8_t* bytes) {
    std::uint32_t magic = 0;
    for (int i = 0; i < 4; ++i)
        magic |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return magic == wire::CommandMagic;
}

// Fills exactly count bytes, with zeros where the text has ended, and from may lie past its end.
// An 18-character name read from 16 with count 4 gives its last two characters and two zeros. A
// text that fills the field gets no terminator.
void CopyText(std::uint8_t* out, const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = from + i < text.size() ? static_cast<std::uint8_t>(text[from + i]) : 0;
}

// Ends at the first zero or after count bytes, so a field filled to its end needs no terminator.
std::string TextOf(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && bytes[i] != 0; ++i)
        text.push_back(static_cast<char>(bytes[i]));
    return text;
}

// The bit of the changed-parameter bitmap that names an address, or false when none does.
bool ChangedBit(int command, int a, int b, int& word, int& bit) {
    // Six bits are set aside for a slot, so slot 2 field 3 is bit 2 * 6 + 3 = 15 and the last one
    // used is bit 29.
    if (command == FxSlotParameter && a < 5 && b < 6) {
        word = 0;
        bit = a * 6 + b;
        return true;
    }
    // Five modules share two words: word 1 holds modules 0, 1 and 4 from bits 0, 10 and 22, word 2
    // holds modules 2 and 3 from bits 0 and 19. The LFO section is no part of the address here, so
    // a field of either section raises the same bit. On false, word and bit may already be set and
    // must not be used; the limits on b keep one module out of the bits of the next.
    if (command == ModuleParameter) {
        switch (a) {
        case 0:
            word = 1;
            bit = b;
            return b < 10;
        case 1:
            word = 1;
            bit = 10 + b;
            return b < 12;
        case 4:
            word = 1;
            bit = 22 + b;
            return b < 10;
        case 2:
            word = 2;
            bit = b;
            return b < 19;
        case 3:
            word = 2;
            bit = 19 + b;
            return b < 13;
        default:
            return false;
        }
    }
    // The word has 32 bits, so global fields from 32 up have none and fall to false.
    if (command == GlobalParameter && a < 32) {
        word = 3;
        bit = a;
        return true;
    }
    return false;
}

// Where a setlist command points: the setlist and the slot in it, and whether each exists.
struct SetlistPlace {
    int Setlist;
    int Slot;
    bool SetlistOk;
    bool SlotOk;
};

// Address bytes are unsigned, so upper bounds are enough. A slot counts as existing only in a
// setlist that exists, so SlotOk alone allows indexing both.
SetlistPlace SetlistPlaceOf(const std::uint8_t address[4], std::size_t setlists,
                            int slotsPerSetlist) {
    const int s = address[0];
    const int j = address[1];
    const bool setlistOk = s < static_cast<int>(setlists);
    return {s, j, setlistOk, setlistOk && j < slotsPerSetlist};
}

// Only the module parameters have layers beyond the first.
bool LayerExists(int command, int layer) {
    // Callers test this before indexing the pointer ParameterCell gives them: beyond layer 0 an
    // effect, global or MIDI value would run into its neighbour.
    return layer >= 0 && layer <= 2 && (layer == 0 || command == ModuleParameter);
}

// The settings and counters that stand alone are each read or set under the one mutex.
// Every pedal starts from the same presets, made once: a pedal is then cheap to make.
const std::vector<Preset>& FactoryContent() {
    // A local static is filled once, by the first caller, even when several threads make pedals
    // together; each pedal then copies from it.
    static const std::vector<Preset> presets = [] {
        std::vector<Preset> made;
        for (int n = 0; n < 100; ++n)
            made.push_back(FactoryPreset(n));
        return made;
    }();
    return presets;
}

const std::vector<Preset>& ExampleUserContent() {
    static const std::vector<Preset> presets = [] {
        std::vector<Preset> made;
        for (int k = 0; k < UserPresets; ++k)
            made.push_back(ExampleUserPreset(k));
        return made;
    }();
    return presets;
}

// Drops the oldest entry to make room for the new one. Takes no lock, so the caller must hold the
// mutex that guards the log.
template <typename T> void PushBounded(std::deque<T>& log, T entry, std::size_t limit) {
    if (log.size() >= limit)
        log.pop_front();
    log.push_back(std::move(entry));
}

// The copy is made while the guard still holds the mutex, so the caller gets a whole value even
// for a string or a table of counts. It suits one field; values that must agree with each other
// need a single lock around them all.
template <typename T> T ReadLocked(std::mutex& mutex, const T& field) {
    std::lock_guard<std::mutex> guard(mutex);
    return field;
}

// Locks for itself, so a method that already holds the mutex must assign directly; std::mutex
// can't be locked twice by one thread.
template <typename T> void WriteLocked(std::mutex& mutex, T& field, const T& value) {
    std::lock_guard<std::mutex> guard(mutex);
    field = value;
}

} // namespace

// Fills the presets and setlists first, since the edit buffer is loaded from them at the end. No
// lock is needed while the object is still being made.
VirtualPedal::VirtualPedal(PedalConfig config) : Config(std::move(config)) {
    if (Config.FactoryPresetCount < 0)
        Config.FactoryPresetCount = 0;
    DeviceName = StoredDeviceName = Config.Name.substr(0, wire::DeviceNameLength);
    // A count above 100 is what a faulty pedal may report; it still holds only 100 factory
    // presets, since the numbers from 100 up are the user presets.
    const std::vector<Preset>& factory = FactoryContent();
    // Config keeps the count as given, because that is what the pedal reports; only the presets
    // held are limited.
    Factory.assign(factory.begin(),
                   factory.begin() + std::min<std::ptrdiff_t>(Config.FactoryPresetCount, 100));
    // A negative count asks for the example presets; zero or more asks for that many used slots,
    // and a count of 100 or above fills them all.
    if (Config.UsedUserPresets < 0) {
        User = ExampleUserContent();
    } else {
        User.assign(UserPresets, Preset{});
        for (int k = 0; k < UserPresets; ++k) {
            Preset& preset = User[static_cast<std::size_t>(k)];
            // These slots keep Used false from the blank Preset and only get the default values.
            if (k >= Config.UsedUserPresets) {
                preset.Content = DefaultContent();
                continue;
            }
            // Steps of 37 spread the factory presets over the slots: slots 0, 1, 2 and 3 take
            // numbers 5, 42, 79 and 16. As 37 and 100 share no factor, no number comes twice in
            // 100 slots.
            preset = FactoryPreset((k * 37 + 5) % 100);
            // Sized for the longest int that could be printed, though slots 0 to 99 give three
            // characters, "U00" to "U99".
            char tag[sizeof "U-2147483648"];
            std::snprintf(tag, sizeof tag, "U%02d", k);
            preset.Tag = tag;
            preset.Name = "User preset " + std::to_string(k);
        }
    }
    Setlists = DefaultSetlists(Config.SetlistCount, Config.SlotsPerSetlist);
    if (Config.FullSetlists)
        for (std::size_t s = 0; s < Setlists.size(); ++s)
            for (std::size_t j = 0; j < Setlists[s].Presets.size(); ++j) {
                // Factory and user presets by turns, each one the pedal has.
                const std::size_t k = s * 7 + j;
                // An empty Factory is tested here so that the remainder by its size below is never
                // taken with zero. With 100 factory presets, setlist 1 starts with k = 7, user
                // preset 107, then k = 8, factory preset 8.
                const bool user = k % 2 == 1 || Factory.empty();
                Setlists[s].Presets[j] = static_cast<std::uint8_t>(
                    user ? 100 + k % UserPresets : k % Factory.size());
            }
    // The same bound that SetLatencyUs applies, so a large value in the configuration can't get
    // around it.
    Config.LatencyUs = std::min(Config.LatencyUs, MaxLatencyUs);
    ResetGlobals();
    // Numbers from 100 up are user presets, so a pedal without factory presets starts on its first
    // user slot.
    Current = Factory.empty() ? 100 : 0;
    if (const Preset* preset = PresetByNumber(Current))
        EditBuffer = preset->Content;
    else
        EditBuffer = DefaultContent();
}

// Takes no lock: the constructor needs none, and the factory reset runs with the mutex held.
void VirtualPedal::ResetGlobals() {
    for (int field = 0; field < GlobalFields; ++field)
        Globals[field] = GlobalDefault(field);
}

// The handler is copied under the lock and run after it, so it may call back into the pedal. A
// copy already taken still runs after a new handler is set here.
void VirtualPedal::SetUnplugHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(Mutex);
    UnplugHandler = std::move(handler);
}

// Needs the mutex held. The count goes on rising after the bounded list has begun to drop its
// oldest texts.
void VirtualPedal::Error(const std::string& text) {
    ++ErrorCount;
    PushBounded(Errors, text, MaxLoggedErrors);
}

// Needs the mutex held. Both totals rise even with logging off; ReportTotal runs on for the
// pedal's life, while Traffic starts again with ResetCounts.
void VirtualPedal::LogReport(bool fromHost, const std::uint8_t report[17]) {
    ++ReportTotal;
    ++Traffic.Reports;
    if (!Logging)
        return;
    LoggedReport entry;
    entry.FromHost = fromHost;
    std::memcpy(entry.Bytes.data(), report, 17);
    PushBounded(Reports, entry, MaxLoggedReports);
}

// Every report first counts down a disconnect asked for; then it fails while failures of its
// kind are left, or else comes late once.
ReportPlan VirtualPedal::PlanReport(int& failures, std::uint32_t& lateMs, bool losesReply) {
    std::function<void(std::uint64_t, bool)> hook;
    std::uint64_t planned = 0;
    {
        // The hook is copied and the report numbered, from 0, in one locked step; the hook then
        // runs unlocked and can call the pedal. A fault it sets there already applies to this
        // report, since the faults are looked at only afterwards.
        std::lock_guard<std::mutex> guard(Mutex);
        hook = PlanHook;
        planned = PlannedTotal++;
    }
    if (hook)
        hook(planned, losesReply);
    ReportPlan plan;
    std::function<void()> unplug;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        const bool wasPresent = PresentFlag;
        // A countdown of 3 drops to 2, 1 and 0 over three reports, and the third one finds the
        // pedal gone. Input and output reports count alike, and -1 stands for no disconnect asked
        // for.
        if (DisconnectCountdown > 0 && --DisconnectCountdown == 0) {
            DisconnectCountdown = -1;
            PresentFlag = false;
        }
        plan.Present = PresentFlag;
        plan.LatencyUs = Config.LatencyUs;
        plan.LatencyOnPlatformClock = LatencyOnClock;
        // Only the step from present to absent takes the handler, so one unplugging is told once.
        if (wasPresent && !PresentFlag)
            unplug = UnplugHandler;
        // This countdown starts at one more than the reports let through, so the report that
        // brings it to 0 is the first to meet the hang. It runs down on an unplugged pedal as
        // well.
        if (FreezeCountdown > 0 && --FreezeCountdown == 0) {
            FreezeCountdown = -1;
            FreezeActive = true;
        }
        // A hang comes before the other faults, so failures and lateness that are still waiting
        // are not used up while the pedal is frozen or absent.
        if (plan.Present && FreezeActive) {
            plan.Frozen = FreezeKind;
            // The reply that was ready when the pedal hung never comes.
            HaveReply = false;
        } else if (plan.Present && failures > 0) {
            --failures;
            plan.Fail = true;
            if (losesReply)
                HaveReply = false; // the reply is gone
        } else if (plan.Present && lateMs > 0) {
            plan.Late = true;
            plan.DelayMs = lateMs;
            lateMs = 0;
        }
    }
    // Runs after the lock is released; a handler that asks the pedal for its state would otherwise
    // block on the mutex.
    if (unplug)
        unplug();
    return plan;
}

// A failed write leaves a prepared reply alone, hence the false. The two fault fields are passed
// by reference and are read and changed only under the lock inside PlanReport.
ReportPlan VirtualPedal::PlanOutputReport() {
    return PlanReport(FailWrites, LateWriteMs, false);
}

// Has its own failure count and delay, so faults set for replies never hit an output report. A
// failure also discards the reply, so asking again doesn't bring it back.
ReportPlan VirtualPedal::PlanInputReport() {
    return PlanReport(LostReplies, LateReplyMs, true);
}

// A small state machine: a read command runs at once, a write command is kept in PendingCommand
// until the next report brings its 16 data bytes. The first byte of a report is its id and the
// packet follows it.
void VirtualPedal::TakeOutputReport(const std::uint8_t report[17]) {
    std::function<void()> unplug;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        LogReport(true, report);
        // A wrong id is logged, but the packet behind it is still carried out.
        if (report[0] != 0)
            Error("output report with id " + std::to_string(report[0]));
        const std::uint8_t* bytes = report + 1;
        // Data is recognised by the lack of the magic number, so this test comes before the one
        // for a command. The flag is cleared first, which makes one command take one data packet.
        if (AwaitingData && !HasMagic(bytes)) {
            AwaitingData = false;
            Execute(PendingCommand, bytes);
        } else if (HasMagic(bytes)) {
            // A command where data was expected: the host gave up on the last transaction and
            // starts again, so the old command is dropped.
            AwaitingData = false;
            HaveReply = false;
            // Kept for the reply faults, which look at the command to choose their target and send
            // it back as garbage.
            std::memcpy(LastCommand, bytes, 16);
            // Counted when the command arrives, so a write whose data never comes is in the counts
            // too.
            CountTransaction(bytes);
            if (bytes[wire::DirectionOffset] == wire::DirectionWrite) {
                std::memcpy(PendingCommand, bytes, 16);
                AwaitingData = true;
            } else if (bytes[wire::DirectionOffset] == wire::DirectionRead) {
                Execute(bytes, nullptr);
            } else {
                Error("command with direction " + std::to_string(bytes[wire::DirectionOffset]));
            }
        } else {
            Error("output report that is neither a command nor its data");
        }
        // A write that enters update mode runs under the lock and can't call the handler itself;
        // it leaves this flag, and the handler is called once the lock is gone.
        if (UnplugPending) {
            UnplugPending = false;
            unplug = UnplugHandler;
        }
    }
    if (unplug)
        unplug();
}

// Hands out the reply of the last read command once; a second request without a new read is logged
// as an error. A false result means no report came, and the buffer must not be used.
bool VirtualPedal::GiveInputReport(std::uint8_t report[17]) {
    std::lock_guard<std::mutex> guard(Mutex);
    if (!HaveReply) {
        Error("input report without a read command");
        return false;
    }
    HaveReply = false;
    report[0] = 0;
    // LastCommand is still the command this reply belongs to, because a new command would have
    // dropped the reply.
    const bool targeted = TargetedFaults > 0 &&
                          LastCommand[wire::CategoryOffset] == TargetCategory &&
                          LastCommand[wire::CommandOffset] == TargetCommand;
    if (targeted)
        --TargetedFaults;
    // Cutting short is tested before garbling, so it wins when both are set. A targeted fault uses
    // up its own count and leaves the general ones as they are.
    if (ShortReplyCount > 0 || (targeted && TargetShort)) {
        // A report cut short: the transports refuse a report of fewer than 17 bytes.
        if (!targeted)
            --ShortReplyCount;
        return false;
    }
    if (GarbledReplies > 0 || targeted) {
        if (!targeted)
            --GarbledReplies;
        // What a confused device gives back: the command packet itself.
        std::memcpy(report + 1, LastCommand, 16);
    } else {
        std::memcpy(report + 1, Reply, 16);
    }
    // Reached only by replies that go out, garbled ones included; a reply cut short is neither
    // logged nor counted.
    LogReport(false, report);
    return true;
}

// First keeps the book of places read since they last changed, then carries out the command. data
// is null for a read, which never touches it. The book is updated before the write is tried, so a
// refused write makes places count as unread as well.
void VirtualPedal::Execute(const std::uint8_t command[16], const std::uint8_t* data) {
    const std::uint8_t category = command[wire::CategoryOffset];
    const std::uint8_t number = command[wire::CommandOffset];
    const std::uint8_t* address = command + wire::AddressOffset;
    const bool parameter = category == wire::CategoryPreset &&
                           (number == FxSlotParameter || number == ModuleParameter ||
                            number == GlobalParameter || number == PresetParameter);
    // A parameter's reply carries all its layers: the layer bits of the address name one place.
    const std::uint64_t key = static_cast<std::uint64_t>(category) << 32 |
                              static_cast<std::uint64_t>(number) << 24 |
                              static_cast<std::uint64_t>(address[0]) << 16 |
                              static_cast<std::uint64_t>(address[1]) << 8 |
                              (parameter ? address[2] & 1 : address[2]);
    // Inserting the key fails if it is already there, which is what makes a read a repeated one.
    // Status and changed parameters are left out, since their replies change with the reading
    // itself.
    if (command[wire::DirectionOffset] == wire::DirectionRead) {
        const bool event = (category == wire::CategoryDevice && number == GetStatus) ||
                           (category == wire::CategoryPreset && number == GetChangedParameters);
        if (!event && !ReadSinceChange.insert(key).second)
            ++Traffic.RepeatedReads;
    } else if (parameter && !(number == FxSlotParameter && address[1] == 1)) {
        ReadSinceChange.erase(key);
    } else if (category == wire::CategorySetlist || parameter ||
               (category == wire::CategoryDevice && number == wire::DeviceCommand::DeviceName)) {
        // A source changes which of its module's fields are controlled, a reply each carries.
        if (parameter)
            ForgetReads(wire::CategoryPreset);
        ReadSinceChange.erase(key);
    } else if (category == wire::CategoryPreset && number != SetMode) {
        ForgetReads(wire::CategoryPreset); // a select, discard, store or delete
    } else if (category == wire::CategoryDevice && number == FactoryReset) {
        ReadSinceChange.clear();
    }
    // The reply is cleared before it is filled, so bytes a handler leaves alone are zero.
    // HaveReply is set even after a refused read: the host then gets 16 zero bytes and not a
    // missing report.
    if (command[wire::DirectionOffset] == wire::DirectionRead) {
        std::memset(Reply, 0, sizeof Reply);
        Read(category, number, address, Reply);
        HaveReply = true;
    } else {
        Write(category, number, address, data);
    }
}

// Null for a number in the gap between the factory presets held and 100, and for those outside 0
// to 199: with 40 factory presets, 40 to 99 do not exist. The pointer leads into the pedal's own
// vectors, so it is for use under the lock.
const Preset* VirtualPedal::PresetByNumber(int number) const {
    if (number >= 0 && number < static_cast<int>(Factory.size()))
        return &Factory[static_cast<std::size_t>(number)];
    if (number >= 100 && number < 200)
        return &User[static_cast<std::size_t>(number - 100)];
    return nullptr;
}

// Reading the status changes it: it moves a pending completion on, uses up the events and advances
// the meters. If the reply is then lost, its events are lost with it.
void VirtualPedal::FillStatus(std::uint8_t reply[16]) {
    std::uint8_t b0 = 0;
    if (Indicator1)
        b0 |= wire::StatusIndicator1;
    if (Indicator2)
        b0 |= wire::StatusIndicator2;
    if (EditedFlag)
        b0 |= wire::StatusEdited;
    // Reading the status leaves the bitmap as it is; a read of the changed parameters clears it.
    if (ChangedWords[0] | ChangedWords[1] | ChangedWords[2] | ChangedWords[3])
        b0 |= wire::StatusParametersChanged;
    // Counted before DoneEvent is tested, so the read that brings the countdown to 0 already
    // carries the done bit: after 3, the third status read tells it.
    if (CompletionCountdown > 0 && --CompletionCountdown == 0) {
        CompletionCountdown = -1;
        DoneEvent = true;
    }
    if (DoneEvent)
        b0 |= wire::StatusDone;
    if (FailedEvent)
        b0 |= wire::StatusFailed;
    if (ModeFlag)
        b0 |= wire::StatusMode;
    if (PresetListEvent)
        b0 |= wire::StatusPresetListChanged;
    // Events are told once; the changed bit stays until the bitmap is read.
    DoneEvent = FailedEvent = PresetListEvent = false;
    reply[0] = b0;
    reply[1] = OfflineFlag ? wire::StatusOffline : 0;
    // Meters: an input level that breathes, two gain reductions that follow it.
    if (!MetersHeld)
        ++MeterPhase;
    // The phase moves with status reads and not with time, so a sequence of reads gives the same
    // values on each run; one swing takes about 42 reads. While the meters are held, the values
    // stand still.
    const double t = MeterPhase * 0.15;
    // Stays between 0.05 and 0.95, so byte 8 runs from about 12 to 242, and the two reductions
    // reach at most about 140 and 90.
    const double level = 0.5 + 0.45 * std::sin(t);
    reply[8] = static_cast<std::uint8_t>(level * 255);
    reply[9] = static_cast<std::uint8_t>(level > 0.6 ? (level - 0.6) * 400 : 0);
    reply[10] = static_cast<std::uint8_t>(level > 0.8 ? (level - 0.8) * 600 : 0);
    // Goes through a signed byte because the value can be negative, down to about -15; converting
    // a negative double straight to an unsigned type is undefined.
    reply[11] = static_cast<std::uint8_t>(static_cast<std::int8_t>(-20 + level * 100));
    reply[12] = static_cast<std::uint8_t>(static_cast<std::int8_t>(40 + level * 20));
    reply[13] =
        EditBuffer.Fx[1][0] ? static_cast<std::uint8_t>(level * 200) : wire::NoCurvePosition;
}

// The one place where an address becomes a value in memory, shared by the reads and writes of the
// host and those made on the pedal. value and range are set only when the result is true. For a
// module, value points to three layers, otherwise to a single number.
bool VirtualPedal::ParameterCell(int command, int a, int b, int flag, std::int16_t*& value,
                                 Range& range, bool& controlled) {
    controlled = false;
    switch (command) {
    case FxSlotParameter:
        if (flag != 0 || !FxFieldExists(a, b))
            return false;
        value = &EditBuffer.Fx[a][b];
        range = FxRange(b);
        return true;
    case ModuleParameter:
        if (!ModuleFieldExists(a, flag, b))
            return false;
        value = EditBuffer.Module[a][flag][b].Layers;
        range = ModuleRange(a, b);
        // The effect slot with the module's own number holds its control source in field 1; zero
        // there means none, and then no field of the module counts as controlled.
        controlled = EditBuffer.Fx[a][1] != 0 && ModuleFieldModulatable(a, b);
        return true;
    case GlobalParameter:
        if (flag != 0 || b != 0 || !GlobalFieldExists(a))
            return false;
        value = &Globals[a];
        range = GlobalRange(a);
        return true;
    case PresetParameter:
        if (flag != 0 || b != 0 || !PresetMidiFieldExists(a))
            return false;
        value = &EditBuffer.Midi[a];
        range = PresetMidiRange(a);
        return true;
    default:
        return false;
    }
}

bool VirtualPedal::ReadParameter(int command, int a, int b, int flag, std::uint8_t reply[16]) {
    std::int16_t* value = nullptr;
    Range range;
    bool controlled = false;
    if (!ParameterCell(command, a, b, flag, value, range, controlled))
        return false;
    // Changes only what the reply says. Writes are still limited by the true range.
    if (RangesMisreported)
        range = MisreportedRange;
    // Value, minimum and maximum fill bytes 0 to 5, the controlled flag byte 6, and a module's
    // other two layers bytes 8 to 11.
    WriteI16(reply, value[0]);
    WriteI16(reply + 2, range.Min);
    WriteI16(reply + 4, range.Max);
    reply[6] = controlled ? wire::ParameterControlled : 0;
    if (command == ModuleParameter) {
        WriteI16(reply + 8, value[1]);
        WriteI16(reply + 10, value[2]);
    }
    return true;
}

// Shared by the host's writes and changes made on the pedal. False means the address or layer does
// not exist, and nothing has changed then.
bool VirtualPedal::WriteParameter(int command, int a, int b, int flag, int layer,
                                  std::int16_t written, bool fromHost) {
    std::int16_t* value = nullptr;
    Range range;
    bool controlled = false;
    if (!ParameterCell(command, a, b, flag, value, range, controlled))
        return false;
    if (!LayerExists(command, layer))
        return false;
    const std::int16_t clamped = Clamp(written, range);
    value[layer] = clamped;
    // Global settings belong to no preset, so changing one does not mark the preset as edited.
    if (command != GlobalParameter)
        EditedFlag = true;
    // A change the host did not make, or a value the pedal would not take as it came, is told
    // back through the bitmap.
    if (!fromHost || clamped != written) {
        int word = 0, bit = 0;
        if (ChangedBit(command, a, b, word, bit))
            ChangedWords[word] |= 1u << bit;
        else if (command != PresetParameter)
            DoneEvent = true; // no bit names it: ask for a full value read
    }
    return true;
}

// Ends the select, discard, store and delete commands by choosing what later status reads will
// say; the work itself is already done or refused by then. Simpler writes, such as a parameter, do
// not come here.
void VirtualPedal::CompleteCommand(bool ok) {
    CompletionCountdown = -1; // a new command ends the wait for the last one
    Completion mode = CompletionMode;
    // A limited number of commands can take another mode, after which the standing one applies
    // again.
    if (FaultedCompletions > 0) {
        --FaultedCompletions;
        mode = FaultedCompletionMode;
    }
    // Counted in each mode, even when the host is never told, so a test can see that the command
    // has ended.
    ++EndedCommands;
    switch (mode) {
    case Completion::Instant:
        // A failure sets the done bit beside the failed bit, so a host that waits for done also
        // sees the failure.
        if (ok)
            DoneEvent = true;
        else
            FailedEvent = DoneEvent = true;
        break;
    case Completion::AfterStatusReads:
        // At least one status read is needed, since a countdown of 0 would never fire. A failure
        // is told on the next status read without this wait.
        if (ok)
            CompletionCountdown = CompletionReads > 0 ? CompletionReads : 1;
        else
            FailedEvent = DoneEvent = true;
        break;
    case Completion::Never:
        break;
    case Completion::Error:
        // Tells a failure even for a command that succeeded: the pedal's content has changed all
        // the same.
        FailedEvent = DoneEvent = true;
        break;
    }
}

void VirtualPedal::Select(int number) {
    // Selecting the current preset again keeps the edits unless the configuration asks for a
    // reload, which throws them away.
    if (number == Current && !Config.ReloadOnReselect) {
        CompleteCommand(true);
        return;
    }
    const Preset* preset = PresetByNumber(number);
    // A preset that does not exist leaves the current one and its edits as they were.
    if (!preset) {
        CompleteCommand(false);
        return;
    }
    Current = number;
    // An empty user slot loads the pedal's defaults.
    EditBuffer = preset->Used ? preset->Content : DefaultContent();
    // The buffer now equals the preset, and bits for values of the old one would name changes that
    // no longer matter.
    EditedFlag = false;
    std::memset(ChangedWords, 0, sizeof ChangedWords);
    CompleteCommand(true);
}

// A read the pedal refuses: logged, and the reply stays zero.
bool VirtualPedal::RefuseRead(const char* what, const std::uint8_t address[4]) {
    Error(std::string("read of ") + what + " at " + std::to_string(address[0]) + "," +
          std::to_string(address[1]) + "," + std::to_string(address[2]));
    // True means that the command itself is known; otherwise Read would log the same request again
    // as unknown.
    return true;
}

// Picks the handler by category. False from it, or a category without one, is logged as unknown,
// and the reply stays zero.
void VirtualPedal::Read(std::uint8_t category, std::uint8_t command, const std::uint8_t address[4],
                        std::uint8_t reply[16]) {
    const bool known = category == wire::CategoryDevice    ? ReadDevice(command, address, reply)
                       : category == wire::CategoryPreset  ? ReadPreset(command, address, reply)
                       : category == wire::CategorySetlist ? ReadSetlist(command, address, reply)
                                                           : false;
    if (!known)
        Error("unknown read: category " + std::to_string(category) + " command " +
              std::to_string(command));
}

bool VirtualPedal::ReadDevice(std::uint8_t command, const std::uint8_t address[4],
                              std::uint8_t reply[16]) {
    (void)address;
    switch (command) {
    case GetFirmwareVersion:
        std::memcpy(reply, Config.Versions, 6);
        return true;
    case GetDeviceId:
        std::memcpy(reply + wire::DeviceIdOffset, Config.DeviceId.data(), wire::DeviceIdLength);
        return true;
    case wire::DeviceCommand::DeviceName:
        CopyText(reply, DeviceName, 0, wire::DeviceNameLength);
        return true;
    case GetStatus:
        FillStatus(reply);
        return true;
    case GetFactoryPresetCount:
        // The configured count and not the size of Factory, so a pedal set up with 120 reports 120
        // while it holds 100.
        reply[0] = static_cast<std::uint8_t>(Config.FactoryPresetCount);
        return true;
    default:
        return false;
    }
}

bool VirtualPedal::ReadPreset(std::uint8_t command, const std::uint8_t address[4],
                              std::uint8_t reply[16]) {
    switch (command) {
    case wire::DeviceCommand::CurrentPreset:
        // User presets are sent as a flag bit plus the slot, so number 103 goes out as the bit
        // with 3.
        reply[0] = Current >= 100 ? static_cast<std::uint8_t>(wire::UserPresetBit | (Current - 100))
                                  : static_cast<std::uint8_t>(Current);
        return true;
    case GetPresetTag:
    case GetPresetName: {
        const int n = address[0] & 0x7F;
        const bool user = address[0] & wire::UserPresetBit;
        const Preset* preset = PresetByNumber(user ? 100 + n : n);
        if (!preset || (user && n >= UserPresets)) {
            RefuseRead("a preset that does not exist", address);
            return true;
        }
        // An empty slot still answers, with "---" as its tag and an empty name, and is not an
        // error.
        if (command == GetPresetTag) {
            CopyText(reply, preset->Used ? preset->Tag : std::string("---"), 0,
                     wire::PresetTagLength);
        } else if (address[1] == 0) {
            CopyText(reply, preset->Used ? preset->Name : std::string(), 0, 16);
        } else if (address[1] == 1) {
            CopyText(reply, preset->Used ? preset->Name : std::string(), 16, 4);
        } else {
            RefuseRead("a preset name part", address);
        }
        return true;
    }
    case FxSlotParameter:
    case ModuleParameter:
    case GlobalParameter:
    case PresetParameter:
        // Layer bits are refused in a read, so only the section flag, 0 or 1, may stand here. The
        // existence check is left to ReadParameter.
        if (address[2] > 1 || !ReadParameter(command, address[0], address[1], address[2], reply))
            RefuseRead("a parameter that does not exist", address);
        return true;
    case GetChangedParameters:
        // Each word goes out low byte first: bit 10 of word 1 lands in byte 5 as its bit 2.
        for (int w = 0; w < 4; ++w)
            for (int i = 0; i < 4; ++i)
                reply[4 * w + i] = static_cast<std::uint8_t>(ChangedWords[w] >> (8 * i));
        // Cleared as soon as the reply is made, so changes are told once, even if this reply never
        // arrives.
        std::memset(ChangedWords, 0, sizeof ChangedWords);
        return true;
    case wire::DeviceCommand::IsUserSlotUsed:
        if (address[0] >= UserPresets) {
            RefuseRead("a user slot", address);
            return true;
        }
        reply[0] = User[address[0]].Used ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool VirtualPedal::ReadSetlist(std::uint8_t command, const std::uint8_t address[4],
                               std::uint8_t reply[16]) {
    // s and j come from the address even when they point nowhere, so each case below tests the
    // flag it needs before it indexes.
    const auto [s, j, setlistOk, slotOk] =
        SetlistPlaceOf(address, Setlists.size(), Config.SlotsPerSetlist);
    switch (command) {
    case GetSetlistCount:
        reply[0] = static_cast<std::uint8_t>(Config.SetlistCount);
        return true;
    case GetSlotsPerSetlist:
        reply[0] = static_cast<std::uint8_t>(Config.SlotsPerSetlist);
        return true;
    case GetSetlistFlag:
        if (!setlistOk)
            return RefuseRead("a setlist", address);
        reply[0] = Setlists[static_cast<std::size_t>(s)].Flag ? 1 : 0;
        return true;
    case SetlistSlotPreset:
    case SetlistSlotProgram:
        if (!slotOk)
            return RefuseRead("a setlist slot", address);
        reply[0] =
            command == SetlistSlotPreset
                ? Setlists[static_cast<std::size_t>(s)].Presets[static_cast<std::size_t>(j)]
                : Setlists[static_cast<std::size_t>(s)].Programs[static_cast<std::size_t>(j)];
        return true;
    case SetlistName:
        // Here the second address byte is the half of the name and not a slot, so it is checked
        // against 1 and not through slotOk. Half 1 starts at byte 16.
        if (!setlistOk || j > 1)
            return RefuseRead("a setlist name", address);
        CopyText(reply, Setlists[static_cast<std::size_t>(s)].Name,
                 static_cast<std::size_t>(j) * 16, 16);
        return true;
    default:
        return false;
    }
}

// A write the pedal refuses: logged, and nothing changes.
bool VirtualPedal::RefuseWrite(const char* what) {
    Error(std::string("write of ") + what);
    // As with a refused read, true keeps Write from logging the same command as unknown.
    return true;
}

// Only reached once the data packet is there, so the handlers can read 16 bytes of it.
void VirtualPedal::Write(std::uint8_t category, std::uint8_t command, const std::uint8_t address[4],
                         const std::uint8_t data[16]) {
    const bool known = category == wire::CategoryDevice    ? WriteDevice(command, address, data)
                       : category == wire::CategoryPreset  ? WritePreset(command, address, data)
                       : category == wire::CategorySetlist ? WriteSetlist(command, address, data)
                                                           : false;
    if (!known)
        Error("unknown write: category " + std::to_string(category) + " command " +
              std::to_string(command));
}

bool VirtualPedal::WriteDevice(std::uint8_t command, const std::uint8_t address[4],
                               const std::uint8_t data[16]) {
    switch (command) {
    case wire::DeviceCommand::DeviceName:
        DeviceName.assign(reinterpret_cast<const char*>(data), wire::DeviceNameLength);
        // Cuts the name at its first zero byte. A name that fills the field has none, and the
        // terminator of the string itself ends it then.
        DeviceName.resize(std::strlen(DeviceName.c_str()));
        return true;
    case EnterUpdateMode:
        // The pedal leaves to start its loader, which is outside this simulation.
        UpdateMode = true;
        PresentFlag = false;
        // The handler can't run here, because the mutex is held; TakeOutputReport calls it after
        // releasing the lock.
        UnplugPending = true;
        return true;
    case StoreSettings:
        // A new name is in use at once, but StoredName shows it only after this command.
        StoredDeviceName = DeviceName;
        return true;
    case FactoryReset:
        // The four address bytes must carry the code, which keeps a stray command from resetting
        // the pedal. Presets, setlists and the edit buffer are left as they are.
        if (std::memcmp(address, wire::FactoryResetCode, 4) != 0)
            return RefuseWrite("a factory reset with a wrong code");
        ResetGlobals();
        DeviceName = StoredDeviceName = Config.Name.substr(0, wire::DeviceNameLength);
        ++Resets;
        return true;
    default:
        return false;
    }
}

bool VirtualPedal::WritePreset(std::uint8_t command, const std::uint8_t address[4],
                               const std::uint8_t data[16]) {
    switch (command) {
    case SetMode:
        ModeFlag = data[0] != 0;
        return true;
    case wire::DeviceCommand::CurrentPreset: {
        const int n = data[0] & 0x7F;
        const bool user = data[0] & wire::UserPresetBit;
        // User and factory numbers have separate limits. A wrong one is both logged and completed
        // as failed, so a host waiting for the end of the command is not left hanging.
        if ((user && n >= UserPresets) || (!user && n >= static_cast<int>(Factory.size()))) {
            RefuseWrite("a selection of a preset that does not exist");
            CompleteCommand(false);
            return true;
        }
        Select(user ? 100 + n : n);
        return true;
    }
    case FxSlotParameter:
    case ModuleParameter:
    case GlobalParameter:
    case PresetParameter:
        // The third address byte carries two things: 5 means flag 1 and layer 5 >> 1 = 2. A layer
        // of 3 or more is refused like a missing address.
        if (!WriteParameter(command, address[0], address[1], address[2] & 1, address[2] >> 1,
                            ReadI16(data), true))
            RefuseWrite("a parameter that does not exist");
        return true;
    case wire::DeviceCommand::DiscardEdits:
        // Loads the stored values again by the rule a select follows: an empty slot gives the
        // defaults.
        if (const Preset* preset = PresetByNumber(Current))
            EditBuffer = preset->Used ? preset->Content : DefaultContent();
        EditedFlag = false;
        std::memset(ChangedWords, 0, sizeof ChangedWords);
        CompleteCommand(true);
        return true;
    case wire::DeviceCommand::StorePreset: {
        const int slot = address[1];
        if (slot >= UserPresets || address[0] > 1)
            return RefuseWrite("a store to a slot that does not exist");
        // A store comes in two writes. The first only keeps the slot and its 16 bytes, and a
        // repeated first part replaces the earlier one; nothing is stored or completed yet.
        if (address[0] == 0) {
            Store.Active = true;
            Store.Slot = slot;
            std::memcpy(Store.Part0, data, 16);
            return true;
        }
        // The second part must name the same slot as the first, or the tag and name of one preset
        // would land in another.
        if (!Store.Active || Store.Slot != slot)
            return RefuseWrite("the second part of a store without its first");
        // Cleared before the refusal below, so a store that was refused must be sent again from
        // its first part.
        Store.Active = false;
        if (RefusedStores > 0) {
            --RefusedStores;
            CompleteCommand(false);
            return true;
        }
        Preset& preset = User[static_cast<std::size_t>(slot)];
        preset.Used = true;
        std::uint8_t tag[3];
        for (int i = 0; i < 3; ++i)
            tag[i] = Store.Part0[i] & 0x7F;
        preset.Tag = TextOf(tag, 3);
        std::uint8_t name[20];
        // The 32 bytes of both parts hold 3 for the tag and 13 + 7 = 20 for the name; the last 9
        // are not used.
        std::memcpy(name, Store.Part0 + 3, 13);
        std::memcpy(name + 13, data, 7);
        preset.Name = TextOf(name, 20);
        // The host sends no values with a store: what is saved is the edit buffer as it stands at
        // the second part.
        preset.Content = EditBuffer;
        // The stored slot becomes the current preset, so after a store to slot 7 the pedal is on
        // number 107.
        Current = 100 + slot;
        EditedFlag = false;
        CompleteCommand(true);
        PresetListEvent = true;
        return true;
    }
    case wire::DeviceCommand::DeleteUserPreset: {
        if (address[0] >= UserPresets)
            return RefuseWrite("a delete of a slot that does not exist");
        // Only the slot is emptied. If it is the current preset, the pedal stays on it and the
        // edit buffer keeps its sound until the next select or discard.
        Preset& preset = User[address[0]];
        preset.Used = false;
        preset.Tag.clear();
        preset.Name.clear();
        preset.Content = DefaultContent();
        CompleteCommand(true);
        PresetListEvent = true;
        return true;
    }
    default:
        return false;
    }
}

bool VirtualPedal::WriteSetlist(std::uint8_t command, const std::uint8_t address[4],
                                const std::uint8_t data[16]) {
    const auto [s, j, setlistOk, slotOk] =
        SetlistPlaceOf(address, Setlists.size(), Config.SlotsPerSetlist);
    switch (command) {
    case SetlistSlotPreset: {
        const int value = data[0];
        // Accepts the mark for an empty slot, the factory presets held and 100 to 199, so a
        // setlist written by the host can't point to a factory preset in the gap below 100.
        const bool valid = value == wire::EmptySetlistSlot ||
                           value < static_cast<int>(Factory.size()) ||
                           (value >= 100 && value < 200);
        if (!slotOk || !valid)
            return RefuseWrite("a setlist slot preset");
        Setlists[static_cast<std::size_t>(s)].Presets[static_cast<std::size_t>(j)] = data[0];
        return true;
    }
    case SetlistSlotProgram:
        if (!slotOk || data[0] > 128)
            return RefuseWrite("a setlist slot program");
        Setlists[static_cast<std::size_t>(s)].Programs[static_cast<std::size_t>(j)] = data[0];
        return true;
    case NotifySetlistChanged:
        ++Notifications;
        return true;
    case SetlistName: {
        if (!setlistOk || j > 1)
            return RefuseWrite("a setlist name");
        std::string& name = Setlists[static_cast<std::size_t>(s)].Name;
        std::uint8_t full[32] = {};
        // The old name is laid out in 32 zero-padded bytes first, so writing one half at 16 * j
        // leaves the other unchanged, in either order.
        CopyText(full, name, 0, 32);
        std::memcpy(full + 16 * j, data, 16);
        // Kept as the 32 bytes the halves carry: a short first half does not cut the second.
        name.assign(reinterpret_cast<const char*>(full), 32);
        return true;
    }
    default:
        return false;
    }
}

// A command outside the table still counts in the total, so the sum over the table can be smaller
// than Transactions. The test also keeps these bytes from indexing past the array.
void VirtualPedal::CountTransaction(const std::uint8_t command[16]) {
    ++Traffic.Transactions;
    const int category = command[wire::CategoryOffset];
    const int number = command[wire::CommandOffset];
    const int direction = command[wire::DirectionOffset];
    if (category < 8 && number < 16 && direction < 2)
        ++Traffic.ByCommand[category][number][direction];
}

// The category stands above bit 32 of a key and the rest fits below it, so one category is an
// unbroken range in the ordered set: from first up to, but not including, first plus 2^32.
void VirtualPedal::ForgetReads(std::uint8_t category) {
    const std::uint64_t first = static_cast<std::uint64_t>(category) << 32;
    ReadSinceChange.erase(ReadSinceChange.lower_bound(first),
                          ReadSinceChange.lower_bound(first + (1ull << 32)));
}

void VirtualPedal::SetLatencyUs(std::uint32_t latency) {
    WriteLocked(Mutex, Config.LatencyUs, std::min(latency, MaxLatencyUs));
}

void VirtualPedal::HoldLatencyOnPlatformClock(bool on) {
    WriteLocked(Mutex, LatencyOnClock, on);
}

// Counts the attempt whether or not it is answered. A hang holds the greeting back only when it is
// of the whole pedal and the pedal is plugged in.
bool VirtualPedal::GreetsOpen() {
    std::lock_guard<std::mutex> guard(Mutex);
    ++Opens;
    return !GreetingWithheld && !(PresentFlag && FreezeActive && FreezeKind == Freeze::Whole);
}

std::uint64_t VirtualPedal::OpensAsked() const {
    return ReadLocked(Mutex, Opens);
}

std::uint32_t VirtualPedal::LatencyUs() const {
    return ReadLocked(Mutex, Config.LatencyUs);
}

TrafficCounts VirtualPedal::Counts() const {
    return ReadLocked(Mutex, Traffic);
}

void VirtualPedal::ResetCounts() {
    std::lock_guard<std::mutex> guard(Mutex);
    Traffic = TrafficCounts{};
    // Forgotten along with the counts, so the first read of a place after the reset is not counted
    // as repeated.
    ReadSinceChange.clear();
}

// Acts like a hand on the pedal: the change is told to the host even if the value stays the same.
// The record of reads is cleared first, since reading again is then justified.
bool VirtualPedal::SetValueOnPedal(int command, int a, int b, int flag, int layer,
                                   std::int16_t value) {
    std::lock_guard<std::mutex> guard(Mutex);
    ReadSinceChange.clear();
    return WriteParameter(command, a, b, flag, layer, value, false);
}

bool VirtualPedal::SelectPresetOnPedal(int number) {
    std::lock_guard<std::mutex> guard(Mutex);
    // Tested first, so a number that does not exist changes nothing and completes no command.
    if (!PresetByNumber(number))
        return false;
    ReadSinceChange.clear();
    Select(number);
    // Set after Select, so it is told whatever completion mode is in force.
    DoneEvent = true; // a change on the pedal asks the editor to read the values again
    return true;
}

// Saves the edit buffer in one step, without the two parts of a host's store, and neither refused
// stores nor the completion mode touch it. Longer tags and names are cut to 3 and 20 characters.
bool VirtualPedal::StorePresetOnPedal(int slot, const std::string& tag, const std::string& name) {
    std::lock_guard<std::mutex> guard(Mutex);
    if (slot < 0 || slot >= UserPresets)
        return false;
    ReadSinceChange.clear();
    Preset& preset = User[static_cast<std::size_t>(slot)];
    preset.Used = true;
    preset.Tag = tag.substr(0, 3);
    preset.Name = name.substr(0, 20);
    preset.Content = EditBuffer;
    Current = 100 + slot;
    EditedFlag = false;
    PresetListEvent = true;
    DoneEvent = true; // the slot is now the current preset: its values are read again
    return true;
}

void VirtualPedal::SetOffline(bool offline) {
    WriteLocked(Mutex, OfflineFlag, offline);
}

void VirtualPedal::SetModeOnPedal(bool on) {
    WriteLocked(Mutex, ModeFlag, on);
}

// Both change under one lock, so no status reply shows one new and one old.
void VirtualPedal::SetIndicators(bool first, bool second) {
    std::lock_guard<std::mutex> guard(Mutex);
    Indicator1 = first;
    Indicator2 = second;
}

// Sets how many of the coming output reports fail; a second call replaces the count rather than
// adding to it, and 0 ends the fault.
void VirtualPedal::FailOutputReports(int count) {
    WriteLocked(Mutex, FailWrites, count);
}

// Applies to one report, after which PlanReport sets it back to 0. Failures still left go first,
// so the delay waits for them.
void VirtualPedal::LateOutputReport(std::uint32_t delayMs) {
    WriteLocked(Mutex, LateWriteMs, std::min(delayMs, MaxFaultDelayMs));
}

void VirtualPedal::LoseReplies(int count) {
    WriteLocked(Mutex, LostReplies, count);
}

void VirtualPedal::LateReply(std::uint32_t delayMs) {
    WriteLocked(Mutex, LateReplyMs, std::min(delayMs, MaxFaultDelayMs));
}

void VirtualPedal::GarbleReplies(int count) {
    WriteLocked(Mutex, GarbledReplies, count);
}

void VirtualPedal::ShortReplies(int count) {
    WriteLocked(Mutex, ShortReplyCount, count);
}

// The general reply faults hit whatever comes next; this one waits for replies to one command. The
// four fields change together, so a reply never meets a half-set target. Without cutShort the
// reply is garbled.
void VirtualPedal::FaultRepliesTo(std::uint8_t category, std::uint8_t command, int count,
                                  bool cutShort) {
    std::lock_guard<std::mutex> guard(Mutex);
    TargetCategory = category;
    TargetCommand = command;
    TargetedFaults = count;
    TargetShort = cutShort;
}

void VirtualPedal::HoldMeters(bool hold) {
    std::lock_guard<std::mutex> guard(Mutex);
    MetersHeld = hold;
}

void VirtualPedal::FreezeAfterReports(Freeze kind, int count) {
    std::lock_guard<std::mutex> guard(Mutex);
    FreezeKind = kind;
    // A count of 0 or less hangs the pedal at once. With 3 the countdown starts at 4: three
    // reports pass and the fourth meets the hang. Freeze::None ends a hang and cancels a pending
    // one.
    FreezeActive = kind != Freeze::None && count <= 0;
    FreezeCountdown = kind != Freeze::None && count > 0 ? count + 1 : -1;
}

// Unlike a freeze set to None, it also drops the open transaction, so the host has to begin with a
// new command.
void VirtualPedal::Thaw() {
    std::lock_guard<std::mutex> guard(Mutex);
    FreezeActive = false;
    FreezeCountdown = -1;
    FreezeKind = Freeze::None;
    // A transaction cut by the hang is not finished after it.
    AwaitingData = HaveReply = false;
}

bool VirtualPedal::Frozen() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return FreezeActive;
}

void VirtualPedal::DisconnectAfterReports(int count) {
    std::lock_guard<std::mutex> guard(Mutex);
    // No one is added here, unlike for a freeze: with 1, the very next report already finds the
    // pedal unplugged. Zero or less cancels the request.
    DisconnectCountdown = count > 0 ? count : -1;
}

void VirtualPedal::RefuseStores(int count) {
    WriteLocked(Mutex, RefusedStores, count);
}

// Overrides the standing mode for the next count commands only, where SetCompletion changes it
// until further notice.
void VirtualPedal::FaultCompletions(Completion mode, int count) {
    std::lock_guard<std::mutex> guard(Mutex);
    FaultedCompletionMode = mode;
    FaultedCompletions = count;
}

// The hook runs in the thread that plans the report and outside the lock. An empty function takes
// it away.
void VirtualPedal::OnReportPlanned(std::function<void(std::uint64_t planned, bool input)> hook) {
    std::lock_guard<std::mutex> guard(Mutex);
    PlanHook = std::move(hook);
}

// Counts reports as they are planned, so those that fail or meet an unplugged pedal are in it,
// unlike in ReportCount.
std::uint64_t VirtualPedal::PlannedReports() const {
    return ReadLocked(Mutex, PlannedTotal);
}

std::uint64_t VirtualPedal::CommandsEnded() const {
    return ReadLocked(Mutex, EndedCommands);
}

// Holds for commands that end from now on; a countdown already running keeps its number.
void VirtualPedal::SetCompletion(Completion mode, int statusReads) {
    std::lock_guard<std::mutex> guard(Mutex);
    CompletionMode = mode;
    CompletionReads = statusReads;
}

bool VirtualPedal::GetValue(int command, int a, int b, int flag, int layer,
                            std::int16_t& value) const {
    std::lock_guard<std::mutex> guard(Mutex);
    std::int16_t* cell = nullptr;
    Range range;
    bool controlled = false;
    // The cast is needed because ParameterCell hands out a pointer for writing; here it is only
    // read from, and the lookup changes nothing in the pedal.
    if (!const_cast<VirtualPedal*>(this)->ParameterCell(command, a, b, flag, cell, range,
                                                        controlled))
        return false;
    if (!LayerExists(command, layer))
        return false;
    value = cell[layer];
    return true;
}

int VirtualPedal::CurrentPreset() const {
    return ReadLocked(Mutex, Current);
}
bool VirtualPedal::Edited() const {
    return ReadLocked(Mutex, EditedFlag);
}
bool VirtualPedal::Offline() const {
    return ReadLocked(Mutex, OfflineFlag);
}
bool VirtualPedal::Mode() const {
    return ReadLocked(Mutex, ModeFlag);
}
// Turns false through SetPresent, a disconnect countdown or the update mode. A frozen pedal still
// counts as present.
bool VirtualPedal::Present() const {
    return ReadLocked(Mutex, PresentFlag);
}
bool VirtualPedal::InUpdateMode() const {
    return ReadLocked(Mutex, UpdateMode);
}
std::string VirtualPedal::Name() const {
    return ReadLocked(Mutex, DeviceName);
}
std::string VirtualPedal::StoredName() const {
    return ReadLocked(Mutex, StoredDeviceName);
}
int VirtualPedal::SetlistNotifications() const {
    return ReadLocked(Mutex, Notifications);
}
int VirtualPedal::FactoryResets() const {
    return ReadLocked(Mutex, Resets);
}

// Returns a copy, so the caller can keep it while the pedal changes. A slot outside 0 to 99 gives
// a blank preset with Used false.
Preset VirtualPedal::UserPreset(int slot) const {
    std::lock_guard<std::mutex> guard(Mutex);
    return slot >= 0 && slot < UserPresets ? User[static_cast<std::size_t>(slot)] : Preset{};
}

Setlist VirtualPedal::SetlistAt(int s) const {
    std::lock_guard<std::mutex> guard(Mutex);
    return s >= 0 && s < static_cast<int>(Setlists.size()) ? Setlists[static_cast<std::size_t>(s)]
                                                           : Setlist{};
}

// Copies the bounded log, oldest report first, so the caller can go through it without the lock.
std::vector<LoggedReport> VirtualPedal::Log() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return {Reports.begin(), Reports.end()};
}

void VirtualPedal::ClearLog() {
    std::lock_guard<std::mutex> guard(Mutex);
    Reports.clear();
}

void VirtualPedal::SetLogging(bool on) {
    WriteLocked(Mutex, Logging, on);
}

std::vector<std::string> VirtualPedal::ProtocolErrors() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return {Errors.begin(), Errors.end()};
}

// Counts reports the pedal took or gave, whether or not logging was on; ClearLog leaves it alone.
std::uint64_t VirtualPedal::ReportCount() const {
    return ReadLocked(Mutex, ReportTotal);
}

std::uint64_t VirtualPedal::ProtocolErrorCount() const {
    return ReadLocked(Mutex, ErrorCount);
}

// List and count are cleared together, since ErrorsText subtracts the shown texts from the count,
// which must never be the smaller.
void VirtualPedal::ClearProtocolErrors() {
    std::lock_guard<std::mutex> guard(Mutex);
    Errors.clear();
    ErrorCount = 0;
}

// One lock around all the fields gives a picture of a single moment, which separate calls of the
// getters could not. The designated fields must stay in the order PedalState declares them.
PedalState VirtualPedal::State() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return {.Preset = Current,
            .Edited = EditedFlag,
            .Offline = OfflineFlag,
            .Mode = ModeFlag,
            .Present = PresentFlag,
            .Update = UpdateMode,
            .Errors = ErrorCount,
            .Notices = Notifications,
            .Name = DeviceName};
}

// Texts and count are taken under the same lock; an error logged between two separate calls would
// make them disagree.
ErrorLog VirtualPedal::ProtocolErrorLog() const {
    std::lock_guard<std::mutex> guard(Mutex);
    return {.Recent = {Errors.begin(), Errors.end()}, .Count = ErrorCount};
}

void VirtualPedal::WithholdGreeting(bool withhold) {
    WriteLocked(Mutex, GreetingWithheld, withhold);
}

// Stays in force for parameter reads until ClearFaults. The two numbers are sent as given, even
// with the minimum above the maximum.
void VirtualPedal::MisreportRanges(std::int16_t minimum, std::int16_t maximum) {
    std::lock_guard<std::mutex> guard(Mutex);
    RangesMisreported = true;
    MisreportedRange = Range{minimum, maximum};
}

// Clears the counts and modes that make faults happen; the target command and the number of status
// reads stay, but have no effect without them. An unplugged pedal is not plugged in again, the
// latency and held meters stay as set, and, unlike with Thaw, an open transaction goes on.
void VirtualPedal::ClearFaults() {
    std::lock_guard<std::mutex> guard(Mutex);
    GreetingWithheld = RangesMisreported = false;
    FailWrites = LostReplies = GarbledReplies = ShortReplyCount = TargetedFaults = 0;
    RefusedStores = FaultedCompletions = 0;
    LateWriteMs = LateReplyMs = 0;
    DisconnectCountdown = -1;
    CompletionMode = Completion::Instant;
    FreezeActive = false;
    FreezeCountdown = -1;
    FreezeKind = Freeze::None;
}

void VirtualPedal::SetPresent(bool present) {
    std::function<void()> unplug;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        const bool was = PresentFlag;
        PresentFlag = present;
        // Plugging the pedal in brings it back from update mode as the ordinary pedal.
        if (present)
            UpdateMode = false;
        // A write without its data or an unread reply does not outlive the change, so the host
        // starts with a new command.
        AwaitingData = HaveReply = false;
        // Unplugging a pedal that is already absent does not call the handler again.
        if (was && !PresentFlag)
            unplug = UnplugHandler;
    }
    if (unplug)
        unplug();
}

// Must not lock: the handlers call the public methods, which lock for themselves, and holding the
// mutex here would block them forever.
std::string VirtualPedal::Control(const std::string& line) {
    return RunPedalControl(*this, line);
}

} // namespace simulator

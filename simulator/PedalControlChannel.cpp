/*
 * Answers one line of text with one string: the first word picks a handler from a table, and the
 * handler reads its arguments from the rest of the same stream and calls the pedal's public
 * methods. Nothing is kept here between two lines. No lock is taken either, because the pedal's
 * methods take its mutex themselves. Missing or out-of-range arguments come back as text that
 * starts with "error" before the pedal is touched.
 */
#include "simulator/PedalControlChannel.h"

#include <cstdint>
#include <iterator>
#include <sstream>

#include "simulator/VirtualPedal.h"

namespace simulator {
namespace {

// The answer to "errors" goes out as one packet of the control channel.
constexpr std::size_t ErrorsAnswerLimit = 4000;
// Fault counts the control channel takes; more would not fit the counters.
constexpr long MaxFaultCount = 1000000;

// False when no number is left or the text is no number; the stream then stays failed, so later
// reads fail too. At the end of the line value keeps what the caller put there, while text such as
// "abc" sets it to 0.
bool ReadNumber(std::istringstream& in, long& value) {
    return static_cast<bool>(in >> value);
}

// The name stands last, since it may contain spaces and would otherwise shift the fields after it
// for a reader that splits at spaces. Flags print as 0 or 1.
std::string StateText(const PedalState& state) {
    std::ostringstream out;
    out << "ok preset " << state.Preset << " edited " << state.Edited << " offline "
        << state.Offline << " mode " << state.Mode << " present " << state.Present << " update "
        << state.Update << " errors " << state.Errors << " notices " << state.Notices << " name "
        << state.Name;
    return out.str();
}

// "ok <count>", then the most recent errors that fit, after a line that says how many earlier
// ones are left out.
std::string ErrorsText(const ErrorLog& log) {
    const std::string head = "ok " + std::to_string(log.Count);
    // The 32 bytes are held back for the line about left-out errors: its line break and 18
    // characters of text leave 13 digits for the number.
    std::size_t bytes = head.size() + 32;
    auto first = log.Recent.end();
    // Walks back from the newest error and stops at the first that would pass the limit, so the
    // shown ones are an unbroken tail of the log. The extra byte is the line break before an
    // entry.
    while (first != log.Recent.begin() &&
           bytes + std::prev(first)->size() + 1 <= ErrorsAnswerLimit) {
        --first;
        bytes += first->size() + 1;
    }
    std::string text = head;
    // Count also covers errors the bounded log has dropped: with 1000 counted and 40 that fit, the
    // line says 960, however many the log still held.
    const std::uint64_t shown = static_cast<std::uint64_t>(log.Recent.end() - first);
    if (shown < log.Count)
        text += "\n" + std::to_string(log.Count - shown) + " earlier not shown";
    for (auto it = first; it != log.Recent.end(); ++it)
        text += "\n" + *it;
    return text;
}

std::string CountsText(const TrafficCounts& traffic) {
    std::ostringstream out;
    out << "ok reports " << traffic.Reports << " transactions " << traffic.Transactions
        << " repeated " << traffic.RepeatedReads;
    // Counters at zero are skipped, so the answer grows with the commands in use and not with the
    // 8 * 16 * 2 = 256 table entries.
    for (int category = 0; category < 8; ++category)
        for (int command = 0; command < 16; ++command)
            for (int direction = 0; direction < 2; ++direction)
                if (const std::uint32_t n = traffic.ByCommand[category][command][direction])
                    out << "\n"
                        << category << ' ' << command << ' ' << (direction ? 'r' : 'w') << ' ' << n;
    return out.str();
}

std::string ControlState(VirtualPedal& pedal, const std::string&, std::istringstream&) {
    return StateText(pedal.State());
}

std::string ControlValue(VirtualPedal& pedal, const std::string& word, std::istringstream& in) {
    auto number = [&](long& value) { return ReadNumber(in, value); };
    long command, a, b, flag, layer, value = 0;
    // The chain stops at the first missing number, so past this test the five address numbers are
    // set. A sixth is read for "set" alone.
    if (!number(command) || !number(a) || !number(b) || !number(flag) || !number(layer) ||
        (word == "set" && !number(value)))
        return "error usage: " + word + " <command> <A> <B> <flag> <layer>" +
               (word == "set" ? " <value>" : "");
    if (word == "set") {
        return pedal.SetValueOnPedal(static_cast<int>(command), static_cast<int>(a),
                                     static_cast<int>(b), static_cast<int>(flag),
                                     static_cast<int>(layer), static_cast<std::int16_t>(value))
                   ? "ok"
                   : "error no such address";
    }
    std::int16_t current = 0;
    if (!pedal.GetValue(static_cast<int>(command), static_cast<int>(a), static_cast<int>(b),
                        static_cast<int>(flag), static_cast<int>(layer), current))
        return "error no such address";
    return "ok " + std::to_string(current);
}

std::string ControlSelect(VirtualPedal& pedal, const std::string&, std::istringstream& in) {
    long n;
    if (!ReadNumber(in, n))
        return "error usage: select <preset 0..199>";
    return pedal.SelectPresetOnPedal(static_cast<int>(n)) ? "ok" : "error no such preset";
}

std::string ControlSwitch(VirtualPedal& pedal, const std::string& word, std::istringstream& in) {
    long on;
    if (!ReadNumber(in, on))
        return "error usage: " + word + " 0|1";
    // Two words of the table share this handler, and whatever is not "offline" switches the mode;
    // a third word pointed here would do so too.
    if (word == "offline")
        pedal.SetOffline(on != 0);
    else
        pedal.SetModeOnPedal(on != 0);
    return "ok";
}

std::string ControlErrors(VirtualPedal& pedal, const std::string&, std::istringstream&) {
    return ErrorsText(pedal.ProtocolErrorLog());
}

std::string ControlFault(VirtualPedal& pedal, const std::string&, std::istringstream& in) {
    std::string kind;
    // A fault named without a number happens once, since a read at the end of the line leaves this
    // 1 in place.
    long amount = 1;
    in >> kind;
    // Handled first because it takes two signed numbers, and the checks below would refuse a
    // negative one. The limits are tested before narrowing to 16 bits: 40000 is refused here and
    // would otherwise arrive as -25536.
    if (kind == "range") {
        long minimum, maximum;
        if (!ReadNumber(in, minimum) || !ReadNumber(in, maximum) || minimum < INT16_MIN ||
            minimum > INT16_MAX || maximum < INT16_MIN || maximum > INT16_MAX)
            return "error usage: fault range <min> <max>, each of 16 bits";
        pedal.MisreportRanges(static_cast<std::int16_t>(minimum),
                              static_cast<std::int16_t>(maximum));
        return "ok";
    }
    ReadNumber(in, amount);
    if (amount < 0)
        return "error negative amount";
    // Here the amount is a time and not a count, so it has a bound of its own; the count bound
    // below applies to it as well.
    if (kind.rfind("late-", 0) == 0 && amount > static_cast<long>(MaxFaultDelayMs))
        return "error delay above " + std::to_string(MaxFaultDelayMs) + " ms";
    if (amount > MaxFaultCount)
        return "error count above " + std::to_string(MaxFaultCount);
    // For the two freeze kinds a missing number means 0, not the default of 1, and in.fail() tells
    // the cases apart: "freeze 3" lets three more reports through, "freeze" alone hangs the pedal
    // at once.
    if (kind == "lose-reply")
        pedal.LoseReplies(static_cast<int>(amount));
    else if (kind == "late-reply")
        pedal.LateReply(static_cast<std::uint32_t>(amount));
    else if (kind == "garbage")
        pedal.GarbleReplies(static_cast<int>(amount));
    else if (kind == "short")
        pedal.ShortReplies(static_cast<int>(amount));
    else if (kind == "fail-write")
        pedal.FailOutputReports(static_cast<int>(amount));
    else if (kind == "late-write")
        pedal.LateOutputReport(static_cast<std::uint32_t>(amount));
    else if (kind == "disconnect")
        pedal.DisconnectAfterReports(static_cast<int>(amount));
    else if (kind == "freeze")
        pedal.FreezeAfterReports(Freeze::Replies, in.fail() ? 0 : static_cast<int>(amount));
    else if (kind == "freeze-writes")
        pedal.FreezeAfterReports(Freeze::Writes, in.fail() ? 0 : static_cast<int>(amount));
    else if (kind == "slow-completion")
        pedal.SetCompletion(Completion::AfterStatusReads, static_cast<int>(amount));
    else if (kind == "no-completion")
        pedal.SetCompletion(Completion::Never);
    else if (kind == "completion-error")
        pedal.SetCompletion(Completion::Error);
    else if (kind == "refuse-store")
        pedal.RefuseStores(static_cast<int>(amount));
    else if (kind == "no-greeting")
        pedal.WithholdGreeting(amount != 0);
    else if (kind == "none")
        pedal.ClearFaults();
    else
        return "error unknown fault " + kind;
    return "ok";
}

std::string ControlLatency(VirtualPedal& pedal, const std::string&, std::istringstream& in) {
    long latency;
    if (!ReadNumber(in, latency) || latency < 0)
        return "error usage: latency <microseconds a report>";
    // Compared as long, before the cast to 32 unsigned bits could wrap a large number into a small
    // one.
    if (latency > static_cast<long>(MaxLatencyUs))
        return "error latency above " + std::to_string(MaxLatencyUs) + " us";
    pedal.SetLatencyUs(static_cast<std::uint32_t>(latency));
    return "ok";
}

// "ok reports R transactions T repeated N", then one line "<category> <command> <r|w> <count>"
// for each command sent since the reset; "counts reset" starts them again.
std::string ControlCounts(VirtualPedal& pedal, const std::string&, std::istringstream& in) {
    std::string how;
    in >> how;
    if (how == "reset") {
        pedal.ResetCounts();
        return "ok";
    }
    // "counts" alone leaves the word empty and gets the listing; a misspelt "reset" gets the usage
    // text, so it can't pass for a reset.
    if (!how.empty())
        return "error usage: counts [reset]";
    return CountsText(pedal.Counts());
}

std::string ControlMeters(VirtualPedal& pedal, const std::string&, std::istringstream& in) {
    std::string how;
    in >> how;
    if (how != "hold" && how != "run")
        return "error usage: meters hold|run";
    pedal.HoldMeters(how == "hold");
    return "ok";
}

std::string ControlThaw(VirtualPedal& pedal, const std::string&, std::istringstream&) {
    pedal.Thaw();
    return "ok";
}

std::string ControlPlug(VirtualPedal& pedal, const std::string& word, std::istringstream&) {
    pedal.SetPresent(word == "plug");
    return "ok";
}

// The control channel's words, each with what it does; a handler reads its arguments from in.
struct ControlWord {
    const char* Word;
    // The word is handed on so that one handler can serve two entries, as with "get" and "set".
    std::string (*Run)(VirtualPedal& pedal, const std::string& word, std::istringstream& in);
};

constexpr ControlWord ControlWords[] = {
    {"state", ControlState},   {"get", ControlValue},      {"set", ControlValue},
    {"select", ControlSelect}, {"offline", ControlSwitch}, {"mode", ControlSwitch},
    {"errors", ControlErrors}, {"fault", ControlFault},    {"unplug", ControlPlug},
    {"plug", ControlPlug},     {"meters", ControlMeters},  {"latency", ControlLatency},
    {"counts", ControlCounts}, {"thaw", ControlThaw},
};

} // namespace

std::string RunPedalControl(VirtualPedal& pedal, const std::string& line) {
    // The handler goes on reading where the word ended. An empty line gives an empty word, which
    // matches no entry and ends in the error.
    std::istringstream in(line);
    std::string word;
    in >> word;
    for (const ControlWord& entry : ControlWords)
        if (word == entry.Word)
            return entry.Run(pedal, word, in);
    return "error unknown command " + word;
}

} // namespace simulator

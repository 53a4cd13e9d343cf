#pragma once

// The fault sweep: an operation of the editor run with one of the pedal's faults at one report
// of it, or with a second fault at a report of what the first set off, then the program left to
// settle, and what must always hold checked against the same operation without the faults and
// against a fresh start on the pedal as it is then.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "simulator/PedalContent.h"
#include "tests/editor/ContentFixture.h"
#include "tests/editor/WindowDescription.h"

namespace sweep {

namespace headless = platform::headless;

// The editor over its pedal for one case: the editor's fixture, set up and torn down with the
// case, so that each case has a backend, a settings folder and a pedal of its own.
class World : public contenttest::Content {
public:
    World() {
        SetUp();
        Pedal().HoldMeters(true);
        // A late reply is held on the virtual clock, as the pedal's latency is.
        Pedal().HoldLatencyOnPlatformClock(true);
    }
    ~World() override {
        Pedal().OnReportPlanned(nullptr);
        TearDown();
    }
    void TestBody() override {}

    std::string FilePath(const std::string& name) const { return (*Files / name).string(); }
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(*Files))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder Files;
};

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the pedal holds, one line a thing, so that the first line two pedals differ in names
// what differs.
inline std::vector<std::string> PedalLines(const simulator::VirtualPedal& pedal) {
    std::vector<std::string> lines;
    std::ostringstream out;
    auto line = [&] {
        lines.push_back(out.str());
        out.str({});
    };
    out << "name '" << pedal.Name() << "' stored '" << pedal.StoredName() << "'";
    line();
    out << "current preset " << pedal.CurrentPreset() << " edited " << pedal.Edited() << " mode "
        << pedal.Mode() << " offline " << pedal.Offline();
    line();
    for (const simulator::SettingAddress& a : simulator::SettingAddresses())
        for (int layer = 0; layer < 3; ++layer) {
            std::int16_t value = 0;
            if (!pedal.GetValue(a.Command, a.A, a.B, a.Flag, layer, value))
                continue;
            out << "setting " << a.Command << '/' << a.A << '/' << a.B << '/' << a.Flag << " layer "
                << layer << " = " << value;
            line();
        }
    for (int slot = 0; slot < simulator::UserPresets; ++slot) {
        const simulator::Preset preset = pedal.UserPreset(slot);
        out << "user preset P" << slot << " used " << preset.Used;
        if (preset.Used) {
            out << " '" << preset.Tag << "|" << preset.Name << "' content";
            const auto* bytes = reinterpret_cast<const unsigned char*>(&preset.Content);
            std::uint64_t hash = 1469598103934665603ull;
            for (std::size_t i = 0; i < sizeof preset.Content; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
            out << ' ' << std::hex << hash << std::dec;
        }
        line();
    }
    for (int s = 0; s < 64; ++s) {
        const simulator::Setlist setlist = pedal.SetlistAt(s);
        if (setlist.Presets.empty())
            break;
        out << "setlist " << s << " '" << setlist.Name << "' flag " << setlist.Flag << ':';
        for (std::size_t i = 0; i < setlist.Presets.size(); ++i)
            out << ' ' << int(setlist.Presets[i]) << '/'
                << (i < setlist.Programs.size() ? int(setlist.Programs[i]) : -1);
        line();
    }
    out << "factory resets " << pedal.FactoryResets();
    line();
    return lines;
}

// The page in words: every object of every tab (alpha left out: the fades run on a thread of
// their own, in real time) and the model's value of every setting.
inline std::vector<std::string> PageLines(World& w) {
    CCAutoLock lock(w.Editor->Lock);
    std::vector<std::string> lines = windowdescription::DescribeObjects(*w.Editor, false);
    PARAMETER_MANAGER* manager = w.Model->ParameterManager;
    for (std::uint32_t i = FirstDeviceParameter; i <= LastLayerParameter; ++i) {
        std::ostringstream out;
        out << "model " << i << ' ' << manager->GetName(static_cast<std::int32_t>(i)) << " = "
            << manager->GetValue(static_cast<std::int32_t>(i));
        lines.push_back(out.str());
    }
    return lines;
}

// The first line two descriptions differ in, both ways; empty when they are the same.
inline std::string FirstDifference(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, const char* aName,
                                   const char* bName) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string left = i < a.size() ? a[i] : "(none)";
        const std::string right = i < b.size() ? b[i] : "(none)";
        if (left != right)
            return std::string(aName) + ": " + left + "\n      " + bName + ": " + right;
    }
    return {};
}

// The boxes of one list that the other does not hold, counted as a multiset.
inline std::vector<std::string> BoxesBeyond(std::vector<std::string> boxes,
                                            std::vector<std::string> others) {
    std::vector<std::string> beyond;
    for (const std::string& box : boxes) {
        auto found = std::find(others.begin(), others.end(), box);
        if (found != others.end())
            others.erase(found);
        else
            beyond.push_back(box);
    }
    return beyond;
}

// An operation: the pedal's preset when the editor starts, what is done before it (not swept),
// and the operation itself, from the user's action to the last tick it needs.
enum class FirstFaults { None, Every, Last };

struct Operation {
    const char* Name;
    int StartPreset;
    std::function<void(World&)> Prepare;
    std::function<void(World&)> Act;
    const char* File = nullptr; // the file it writes, in the case's folder
    // After it, the user chooses a preset and edits it, and the pedal goes away and comes back:
    // what a cut backup or restore would put back must not win over the user's choice.
    bool UserStepAfter = false;
    // Exemptions, each argued where MakeOperations sets it.
    bool WriteUnchecked = false;       // a write of it that failed is not told
    bool UnplugShownByThePage = false; // an unplug during it is told by the page, not a box
    bool ConfirmedByARead = false;     // writes without reply, confirmed by one read after them
    // Swept with one fault; and where the sweep of two faults strikes its first one: at every
    // report the one-fault sweep strikes, or at the last reports only (a long operation's
    // put-back), or not at all.
    bool OneFault = true;
    FirstFaults Pairs = FirstFaults::None;
};

const std::vector<Operation>& Operations();

enum class Then { Nothing, Thaw, Replug, Ends };

// The reports at which a fault is its own case: a fault set off at an output report that spoils
// the next reply is the same case as one at that reply, and one that waits for the next store
// or completion the same at every report up to it.
enum class Applies { AnyReport, InputReport, OutputReport, NextCommandEnd };

struct Fault {
    const char* Name;
    std::function<void(World&)> Set; // at the report swept
    Applies At = Applies::AnyReport;
    Then After = Then::Nothing;
    // What the fault may add to the operation's time in virtual time.
    std::uint32_t AllowanceMs = 0;
    // The user changed the pedal: the outcome need not be the fault-free one.
    bool ChangesPedal = false;
    // The pedal itself says the command failed, or never says it ended: its completion is its
    // only word on a store or selection (the protocol has no other reply to them), so a box
    // that tells the user the pedal did not confirm it is true even where the pedal carried it
    // out after all.
    bool PedalDeniesTheEnd = false;
    // In a short operation the fault meets every report it can, or every Density-th (a fault
    // whose effect on the wire is another's: a garbled, short or late reply fails the read as
    // a lost one does), staggered by the fault's place in the table.
    std::uint64_t Density = 1;
    // A second fault, struck while the program recovers from a first.
    bool Second = false;
};

const std::vector<Fault>& Faults();
const Fault* FaultNamed(const std::string& name);

// A fault and the report it strikes: the first fault's counted from the operation's first
// report, a second's from the report the first struck.
struct Strike {
    const Fault* With;
    std::uint64_t K;
};

// The reports planned from the first fault's report on, in a run with that fault alone: of
// each, whether it is an input report, and its step: 0 for the operation's, then one a tick or
// search after it; and of the operation's, their bytes as one number each.
struct Aftermath {
    std::vector<bool> Input;
    std::vector<std::uint32_t> Step;
    std::vector<std::uint64_t> Signature;
};

// What one run left.
struct Outcome {
    std::vector<std::string> Pedal; // once settled, before the user's step after it
    std::string File;
    bool FileThere = false;
    std::vector<std::string> Folder;
    std::vector<std::string> Boxes; // from the operation on
    std::uint32_t ActMs = 0;
    std::uint64_t Reports = 0; // tried during the operation
    int PresetBefore = 0;
    // Of each report tried: whether it was an input report, and the commands ended before it.
    std::vector<bool> Input;
    std::vector<std::uint64_t> EndedBefore;
    // And its bytes as one number (Aftermath).
    std::vector<std::uint64_t> Signature;
    // Of each strike, whether it met its report, and the step and direction of that report.
    std::vector<bool> Fired;
    std::vector<std::uint32_t> FiredStep;
    std::vector<bool> FiredInput;
};

// Runs the operation with the strikes (none: without a fault), lets the program settle, and
// checks the page against a fresh start. Failures go to failed; what followed the first
// strike's report goes to aftermath when one is given.
Outcome RunCase(const Operation& op, const std::vector<Strike>& strikes,
                std::vector<std::string>& failed, Aftermath* aftermath = nullptr);

struct Reference {
    Outcome Result;
    std::vector<std::string> Failed;
};

// The operation without a fault, run once a process.
const Reference& ReferenceOf(const Operation& op);

// What must hold of a run with the faults against the run without them (a is checked in
// RunCase).
void Check(const Operation& op, const std::vector<const Fault*>& faults, const Outcome& ref,
           const Outcome& run, std::vector<std::string>& failed);

// The reports of the operation at which the fault is swept alone; place staggers the strides.
// The reports of a long operation's put-back of the selection, at which the fault is a case of
// its own: from a few before its last command's end to a few after it.
std::vector<std::uint64_t> PutBackReports(const Outcome& ref, const Fault& fault);
std::vector<std::uint64_t> ReportsToSweep(const Outcome& ref, const Fault& fault,
                                          std::uint64_t place);
// The candidates among them, every one at which the fault is a case of its own.
std::vector<std::uint64_t> CandidateReports(const Outcome& ref, const Fault& fault);

// An operation of more reports than this is a long one: a fault meets every LongStride()-th of
// its reports, and its first and last few.
inline constexpr std::uint64_t ShortOperation = 250;
std::uint64_t LongStride();
// How many of the first and last reports are always met (BRISKO_SWEEP_ENDS, 8).
std::uint64_t EndReports();
// Every step-th of the candidates, from a place staggered by place, and the first and last
// EndReports() of them besides: an operation's setting up and putting back.
std::vector<std::uint64_t> EveryStepAndEnds(const std::vector<std::uint64_t>& candidates,
                                            std::uint64_t step, std::uint64_t place);

// A whole number from the environment, at least 1, or otherwise when it is not set.
std::uint64_t StrideSetting(const char* name, std::uint64_t otherwise);
// Whether BRISKO_SWEEP_FAULTS (names with commas between) leaves the fault in the sweep.
bool FaultSwept(const Fault& fault);

// Faults the sweep finds that are known and not mended yet: a failure of this operation, these
// faults and this invariant is printed, not failed, unless BRISKO_SWEEP_STRICT is set. Each
// names its cause.
struct KnownFault {
    const char* Operation;
    const char* Fault;
    char Invariant;
    const char* Cause;
    const char* Text = "";        // what the failure says, when only such failures are known
    const char* Second = nullptr; // the second fault, in the sweep of two ("*" any)
};

const KnownFault* Known(std::span<const KnownFault> table, const Operation& op, const Fault& fault,
                        const Fault* second, const std::string& failure);

} // namespace sweep

// The sweep with two faults: each short operation of the editor with a first fault at each report
// the one-fault sweep strikes, then a second fault (a lost reply, a failed write, a freeze, an
// unplug, a change on the pedal) at the reports of what the first set off: its retries,
// read-backs and waits, the operation's last reports, and every tick or search after it that
// sends more than the poll's status read. The long operations meet their first fault only where
// they put back the pedal's preset and mode at their end. The same invariants as the sweep of
// one fault, once the program has settled after the operation, the thaw and the replug. One test
// per operation; BRISKO_PAIR_SWEEP_FIRST_STRIDE and BRISKO_PAIR_SWEEP_STRIDE thin the first
// faults and the pairs (1 for all, full-pair-sweep).

#include "tests/sweep/Sweep.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace sweep {
namespace {

// Failures of two faults that are known and not mended yet (printed, not failed, unless
// BRISKO_SWEEP_STRICT is set), each with its cause. A first fault "*" is any: the second is
// the cause alone.
constexpr char CutRestore[] = "a restore cut after its last change is told as cut";
// The restore cut after its last change, by either fault, whatever the other.
const KnownFault KnownPairFaults[] = {
    {"Restore", "*", 'b', CutRestore,
     "hold what the operation promised: \"The Brisko stopped answering during the restore, after ",
     "*"},
    {"Restore", "*", 'b', CutRestore,
     "hold what the operation promised: \"The Brisko was disconnected during the restore, after ",
     "*"},
};

// The strides of the suite: every FirstStride-th report of a first fault, and every
// PairStride-th pair after it (BRISKO_PAIR_SWEEP_FIRST_STRIDE and BRISKO_PAIR_SWEEP_STRIDE, 1
// for all).
constexpr std::uint64_t FirstStride = 10;
constexpr std::uint64_t PairStride = 35;

// The reports of a long operation that meet the first fault: those of its put-back of the
// selection (PutBackReports), and its last ones, where it puts back the mode and shows what the
// pedal holds.
constexpr std::size_t LastReports = 12;

// BRISKO_PAIR_SWEEP_PART=i/n keeps the i-th of every n of the first reports (from 0), so that
// full-pair-sweep runs one operation and first fault in parts side by side.
std::vector<std::uint64_t> PartOf(const std::vector<std::uint64_t>& ks) {
    const char* part = std::getenv("BRISKO_PAIR_SWEEP_PART");
    unsigned index = 0;
    unsigned parts = 1;
    if (!part || std::sscanf(part, "%u/%u", &index, &parts) != 2 || parts == 0)
        return ks;
    std::vector<std::uint64_t> kept;
    for (std::size_t i = index; i < ks.size(); i += parts)
        kept.push_back(ks[i]);
    return kept;
}

// The reports the first fault strikes: those the one-fault sweep strikes, or a long operation's
// last ones; of them every BRISKO_PAIR_SWEEP_FIRST_STRIDE-th, but all the few of a fault that
// waits for the next command's end in a short operation (the one-fault sweep's stride for those
// narrows them).
std::vector<std::uint64_t> FirstReports(const Operation& op, const Outcome& ref, const Fault& fault,
                                        std::uint64_t place) {
    std::vector<std::uint64_t> ks;
    if (op.Pairs == FirstFaults::Last) {
        const std::vector<std::uint64_t> candidates = CandidateReports(ref, fault);
        ks = PutBackReports(ref, fault);
        for (std::size_t i = candidates.size() > LastReports ? candidates.size() - LastReports : 0;
             i < candidates.size(); ++i)
            if (std::find(ks.begin(), ks.end(), candidates[i]) == ks.end())
                ks.push_back(candidates[i]);
        std::sort(ks.begin(), ks.end());
        if (const char* only = std::getenv("BRISKO_SWEEP_REPORT")) {
            const std::uint64_t k = std::strtoull(only, nullptr, 10);
            ks.assign(std::find(ks.begin(), ks.end(), k) != ks.end() ? 1 : 0, k);
        }
    } else {
        ks = ReportsToSweep(ref, fault, place);
        if (fault.At == Applies::NextCommandEnd)
            return PartOf(ks);
    }
    // A case looked at alone is not strided away.
    if (std::getenv("BRISKO_SWEEP_REPORT"))
        return ks;
    const std::uint64_t stride = StrideSetting("BRISKO_PAIR_SWEEP_FIRST_STRIDE", FirstStride);
    std::vector<std::uint64_t> chosen;
    for (std::size_t i = place % stride; i < ks.size(); i += stride)
        chosen.push_back(ks[i]);
    return PartOf(chosen);
}

// What a tick of the poll sends when nothing has changed: the status read, a report out and
// its reply.
constexpr std::size_t StatusReadReports = 2;

// Of the operation's reports from the first fault's on, those the fault-free run from the same
// report does not make as they stand (its longest common run of reports left out): what the
// fault set off, its retries, read-backs and waits, and replies that say otherwise.
std::vector<bool> SetOff(const std::vector<std::uint64_t>& run,
                         const std::vector<std::uint64_t>& reference) {
    const std::size_t n = run.size();
    const std::size_t m = reference.size();
    // common[i][j]: the longest common run of run[i..] and reference[j..].
    std::vector<std::vector<std::uint32_t>> common(n + 1, std::vector<std::uint32_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = run[i] == reference[j] ? common[i + 1][j + 1] + 1
                                                  : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<bool> setOff(n, true);
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (run[i] == reference[j]) {
            setOff[i++] = false;
            ++j;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return setOff;
}

// The reports after the first fault's at which the second strikes, counted from the first
// fault's report. Of the operation's: what the first set off and the few reports after it,
// where the operation takes up its course again, and the operation's last few. After it: every
// report of each tick or search that sends more than the poll's status read, and of a long one
// (a full read of the pedal) the stride of a long operation and its first and last few.
std::vector<std::uint64_t> SecondReports(const Aftermath& after, const Outcome& ref,
                                         std::uint64_t k1, const Fault& fault,
                                         std::uint64_t place) {
    const std::uint64_t ends = EndReports();
    std::map<std::uint32_t, std::size_t> reportsOf;
    for (const std::uint32_t step : after.Step)
        ++reportsOf[step];
    const std::size_t act = reportsOf[0];
    const std::vector<bool> setOff =
        SetOff(after.Signature,
               std::vector<std::uint64_t>(ref.Signature.begin() + static_cast<std::ptrdiff_t>(k1),
                                          ref.Signature.end()));
    // A first fault that set off nothing in the operation waits unseen (a completion to come, a
    // stall past the silence bound): whatever the operation does next may meet it.
    const auto actEnd = setOff.begin() + static_cast<std::ptrdiff_t>(std::min(act, setOff.size()));
    const bool unseen = std::none_of(setOff.begin(), actEnd, [](bool set) { return set; });
    // The reports met, in groups: each run of the operation's, and each tick or search after it.
    std::vector<std::vector<std::uint64_t>> groups;
    std::uint64_t sinceSetOff = ends + 1;
    for (std::size_t j = 0; j < act && j < setOff.size(); ++j) {
        sinceSetOff = setOff[j] ? 0 : sinceSetOff + 1;
        if (!unseen && sinceSetOff > ends && j + ends < act)
            continue;
        if (groups.empty() || groups.back().back() + 1 != j)
            groups.emplace_back();
        groups.back().push_back(j);
    }
    for (std::size_t j = act; j < after.Step.size(); ++j) {
        if (reportsOf[after.Step[j]] <= StatusReadReports)
            continue;
        if (j == act || after.Step[j] != after.Step[j - 1] || groups.empty())
            groups.emplace_back();
        groups.back().push_back(j);
    }
    // A long group (a full read of the pedal) is met as a long operation is.
    std::vector<bool> met(after.Step.size(), false);
    for (const std::vector<std::uint64_t>& group : groups)
        for (const std::uint64_t j :
             group.size() > ShortOperation ? EveryStepAndEnds(group, LongStride(), place) : group)
            met[j] = true;
    if (std::getenv("BRISKO_SWEEP_DEBUG")) {
        std::printf("act %zu of %zu reports after the first; set off:", act, after.Step.size());
        for (std::size_t j = 0; j < act && j < setOff.size(); ++j)
            std::printf("%s", setOff[j] ? "x" : ".");
        std::printf("\nmet:");
        for (std::size_t j = 0; j < met.size(); ++j)
            std::printf("%s", met[j] ? "x" : ".");
        std::printf("\n");
    }
    // A fault of any report meets every Density-th of them, as in the sweep of one fault,
    // staggered by the first fault's report, so that each still meets it after several.
    std::vector<std::uint64_t> ks;
    std::uint64_t candidate = 0;
    for (std::size_t j = 1; j < met.size(); ++j)
        if (met[j] &&
            (fault.At == Applies::AnyReport ||
             after.Input[j] == (fault.At == Applies::InputReport)) &&
            (candidate++ + k1 + place) % fault.Density == 0)
            ks.push_back(j);
    if (const char* only = std::getenv("BRISKO_PAIR_SWEEP_SECOND")) {
        const std::uint64_t k = std::strtoull(only, nullptr, 10);
        ks.assign(std::find(ks.begin(), ks.end(), k) != ks.end() ? 1 : 0, k);
    }
    return ks;
}

// What one pair came to: a failure not known, a known one.
struct PairResult {
    bool Failed = false;
    bool Known = false;
};

// The first few failures of each two faults say enough: the rest are counted, not told.
constexpr int FailuresTold = 3;

// One pair: the operation with the first fault at k1 and the second at k2 after it, checked;
// the failures told when told is below FailuresTold.
PairResult RunPair(const Operation& op, const Outcome& reference, const Fault& first,
                   std::uint64_t k1, const Fault& second, std::uint64_t k2, const Aftermath& after,
                   const PairResult& told) {
    std::vector<std::string> failed;
    const Outcome run = RunCase(op, {{&first, k1}, {&second, k2}}, failed);
    // Up to the second fault, the run is the run with the first alone.
    if (!run.Fired[1] || run.FiredStep[1] != after.Step[k2] || run.FiredInput[1] != after.Input[k2])
        failed.emplace_back("the second fault did not meet the report it was meant for: the run "
                            "went otherwise than with the first fault alone");
    Check(op, {&first, &second}, reference, run, failed);
    std::ostringstream what;
    what << op.Name << ", " << first.Name << " at report " << k1 << " of " << reference.Reports
         << ", then " << second.Name << " at report " << k2 << " after it ("
         << (after.Step[k2] == 0 ? "in the operation" : "in a tick or search after it") << ")";
    PairResult result;
    for (const std::string& failure : failed) {
        if (const KnownFault* known = Known(KnownPairFaults, op, first, &second, failure)) {
            if (told.Known)
                std::printf("known (%s): %s: %s\n", known->Cause, what.str().c_str(),
                            failure.c_str());
            result.Known = true;
            continue;
        }
        if (told.Failed)
            ADD_FAILURE() << what.str() << ": " << failure;
        result.Failed = true;
    }
    return result;
}

class PairSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PairSweep, EverySecondFaultHoldsTheInvariants) {
    const Operation& op = Operations()[GetParam()];
    const Reference& reference = ReferenceOf(op);
    for (const std::string& failure : reference.Failed)
        ADD_FAILURE() << op.Name << " without a fault: " << failure;
    ASSERT_GT(reference.Result.Reports, 0u) << op.Name;
    // Every stride-th pair, each operation's from another place.
    const std::uint64_t stride =
        std::getenv("BRISKO_SWEEP_REPORT") || std::getenv("BRISKO_PAIR_SWEEP_SECOND")
            ? 1
            : StrideSetting("BRISKO_PAIR_SWEEP_STRIDE", PairStride);
    const bool planOnly = std::getenv("BRISKO_SWEEP_PLAN") != nullptr;
    std::uint64_t pairs = 0;
    std::uint64_t swept = 0;
    for (std::size_t f = 0; f < Faults().size(); ++f) {
        const Fault& first = Faults()[f];
        // BRISKO_SWEEP_FAULTS narrows the first faults, as it narrows the one-fault sweep.
        if (first.After == Then::Ends || !FaultSwept(first))
            continue;
        const std::uint64_t pairsBefore = pairs;
        const std::uint64_t sweptBefore = swept;
        // Of each second fault, the pairs that failed and those whose failure is known.
        std::map<const Fault*, std::pair<int, int>> failing;
        const std::vector<std::uint64_t> firsts =
            FirstReports(op, reference.Result, first, f + GetParam());
        for (const std::uint64_t k1 : firsts) {
            std::vector<std::string> ignored; // the sweep of one fault holds these
            Aftermath after;
            if (!RunCase(op, {{&first, k1}}, ignored, &after).Fired[0])
                continue;
            for (const Fault& second : Faults()) {
                if (!second.Second)
                    continue;
                for (const std::uint64_t k2 :
                     SecondReports(after, reference.Result, k1, second, f + GetParam())) {
                    if (pairs++ % stride != GetParam() % stride)
                        continue;
                    ++swept;
                    if (planOnly)
                        continue;
                    auto& [failed, known] = failing[&second];
                    const PairResult result =
                        RunPair(op, reference.Result, first, k1, second, k2, after,
                                {failed < FailuresTold, known < FailuresTold});
                    failed += result.Failed;
                    known += result.Known;
                }
            }
        }
        // The counts, one line each, which full-pair-sweep adds up.
        for (const auto& [second, counts] : failing) {
            if (counts.first > 0)
                std::printf("pairs failed: %s, %s then %s: %d\n", op.Name, first.Name, second->Name,
                            counts.first);
            if (counts.second > 0)
                std::printf("pairs known: %s, %s then %s: %d\n", op.Name, first.Name, second->Name,
                            counts.second);
            if (counts.first > FailuresTold)
                ADD_FAILURE() << op.Name << ", " << first.Name << " then " << second->Name << ": "
                              << counts.first << " pairs failed, the first " << FailuresTold
                              << " told above";
        }
        std::printf("%s, %s then a second fault: %llu of %llu pairs swept, after %zu reports\n",
                    op.Name, first.Name, static_cast<unsigned long long>(swept - sweptBefore),
                    static_cast<unsigned long long>(pairs - pairsBefore), firsts.size());
    }
    std::printf("%s: %llu of %llu pairs swept\n", op.Name, static_cast<unsigned long long>(swept),
                static_cast<unsigned long long>(pairs));
}

std::vector<std::size_t> PairOperations() {
    std::vector<std::size_t> operations;
    for (std::size_t o = 0; o < Operations().size(); ++o)
        if (Operations()[o].Pairs != FirstFaults::None)
            operations.push_back(o);
    return operations;
}

INSTANTIATE_TEST_SUITE_P(TwoFaults, PairSweep, ::testing::ValuesIn(PairOperations()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(Operations()[info.param].Name);
                         });

} // namespace
} // namespace sweep

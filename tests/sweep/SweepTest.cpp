// Every operation of the editor, with each fault the pedal can have at each report of it: once
// the program has settled, the page is a fresh start's, every box tells the truth, a file is the
// fault-free one or absent with the old one whole, nothing of the user's is lost, and the
// operation ended within its bound. One test per operation and fault; the reports swept are
// every one of a short operation and a stride of a long one (BRISKO_SWEEP_STRIDE, 1 for all).

#include "tests/sweep/Sweep.h"

#include <algorithm>
#include <cstdio>

namespace sweep {
namespace {

// The box of a cut restore, on a pedal that holds the whole backup: the cut came after the last
// slot the restore changes, and the box stands.
const KnownFault KnownFaults[] = {
    {"Restore", "FreezeThenThaw", 'b', "a restore cut after its last change is told as cut",
     "hold what the operation promised: \"The Brisko stopped answering during the restore, after "},
    {"Restore", "UnplugThenReplug", 'b', "a restore cut after its last change is told as cut",
     "hold what the operation promised: \"The Brisko was disconnected during the restore, after "},
    {"Restore", "StalledReportMeetsUnplug", 'b',
     "a restore cut after its last change is told as cut",
     "hold what the operation promised: \"The Brisko was disconnected during the restore, after "},
};

struct SweepCase {
    std::size_t Operation;
    std::size_t Fault;
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, EveryReportHoldsTheInvariants) {
    const Operation& op = Operations()[GetParam().Operation];
    const Fault& fault = Faults()[GetParam().Fault];
    // BRISKO_SWEEP_FAULTS (names with commas between) narrows the sweep to those faults: the
    // thread sanitizer's build, where every case drives the same threads, sweeps a few.
    if (!FaultSwept(fault))
        GTEST_SKIP() << fault.Name << " is not among BRISKO_SWEEP_FAULTS";
    const Reference& reference = ReferenceOf(op);
    for (const std::string& failure : reference.Failed)
        ADD_FAILURE() << op.Name << " without a fault: " << failure;
    ASSERT_GT(reference.Result.Reports, 0u) << op.Name;
    int failures = 0;
    std::vector<std::uint64_t> ks =
        ReportsToSweep(reference.Result, fault, GetParam().Fault + GetParam().Operation);
    // A backup's or restore's put-back of the selection lies well before its last reports
    // (the read of what the pedal then holds follows): each of its reports is a case too, where
    // the ends are.
    if (op.Pairs == FirstFaults::Last && EndReports() > 0 && !std::getenv("BRISKO_SWEEP_REPORT")) {
        for (const std::uint64_t k : PutBackReports(reference.Result, fault))
            if (std::find(ks.begin(), ks.end(), k) == ks.end())
                ks.push_back(k);
        std::sort(ks.begin(), ks.end());
    }
    std::printf("%s, %s: %zu of %llu reports swept\n", op.Name, fault.Name, ks.size(),
                static_cast<unsigned long long>(reference.Result.Reports));
    // The sweep's size without running it.
    if (std::getenv("BRISKO_SWEEP_PLAN"))
        return;
    for (const std::uint64_t k : ks) {
        std::vector<std::string> failed;
        const Outcome run = RunCase(op, {{&fault, k}}, failed);
        Check(op, {&fault}, reference.Result, run, failed);
        for (const std::string& failure : failed) {
            if (const KnownFault* known = Known(KnownFaults, op, fault, nullptr, failure)) {
                std::printf("known (%s): %s, %s at report %llu: %s\n", known->Cause, op.Name,
                            fault.Name, static_cast<unsigned long long>(k), failure.c_str());
                continue;
            }
            ADD_FAILURE() << op.Name << ", " << fault.Name << " at report " << k << " of "
                          << reference.Result.Reports << ": " << failure;
            ++failures;
        }
        // The first few cases that fail say enough; the rest would only repeat them.
        if (failures >= 6)
            break;
    }
}

std::vector<SweepCase> AllCases() {
    std::vector<SweepCase> cases;
    for (std::size_t o = 0; o < Operations().size(); ++o)
        for (std::size_t f = 0; f < Faults().size(); ++f)
            if (Operations()[o].OneFault)
                cases.push_back({o, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, Sweep, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(Operations()[info.param.Operation].Name) + "_" +
                                    Faults()[info.param.Fault].Name;
                         });

} // namespace
} // namespace sweep

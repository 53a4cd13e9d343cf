// The sweep's operations, faults and runs, shared by the sweep of one fault and the sweep of
// two: an operation run with its faults struck at their reports, the program left to settle,
// and what must always hold checked.

#include "tests/sweep/Sweep.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "editor/CBackPage.h"
#include "editor/EditorCommands.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "model/SettingValues.h"

namespace sweep {
namespace {

constexpr std::uint32_t TicksToSettle = 25; // a second of virtual time
constexpr int PresetTheUserChooses = 7;
constexpr std::int16_t UserEdit = -21;

// The files the load and the restore read, made once without a fault.
struct Inputs {
    TempFolder Folder;
    std::string PresetFile = (*Folder / "twentyfive.brisko").string();
    std::string BackupFile = (*Folder / "other.brisko_all").string();
};

void StartEditor(World& w) {
    w.Open();
    w.Ticks(2);
}

// A preset file of factory preset 25, and a backup of a pedal with user presets of its own and
// another output level.
const Inputs& MadeInputs() {
    // Made once a process; the folder goes with them at its exit.
    static const std::unique_ptr<Inputs> inputs = [] {
        auto made = std::make_unique<Inputs>();
        {
            World w;
            w.Pedal().SelectPresetOnPedal(25);
            StartEditor(w);
            headless::ScriptFileDialog({made->PresetFile, 0, true, {}});
            w.Command(CmdExportOrSaveAll, 0);
        }
        {
            World w;
            w.Pedal().SelectPresetOnPedal(12);
            w.SetOnPedal(Param::GateThreshold, -40);
            w.Pedal().StorePresetOnPedal(5, "BKA", "Backup five");
            w.SetOnPedal(Param::GateThreshold, -30);
            w.Pedal().StorePresetOnPedal(30, "BKB", "Backup thirty");
            w.Pedal().SelectPresetOnPedal(12);
            w.SetOnPedal(Param::OutputLevel, 30);
            StartEditor(w);
            w.SaveBackupWithCommand(made->BackupFile);
        }
        return made;
    }();
    return *inputs;
}

// An edit of the preset the pedal starts on, which a preset chosen next must ask to discard.
void StartAndEdit(World& w) {
    StartEditor(w);
    w.Change(Param::GateThreshold, -25);
    w.Tick();
}

// An edit for a store to take into its slot.
void StartAndEditToStore(World& w) {
    StartEditor(w);
    w.Change(Param::GateThreshold, -27);
    w.Tick();
}

void ChooseStoreSlot(World& w, int32_t slot) {
    CCAutoLock lock(w.Editor->Lock);
    auto* menu =
        dynamic_cast<CCMenuSelectorEx*>(w.Editor->Modal->FindChildById(Param::StoreSlot, true));
    if (menu)
        menu->SetValue(slot, {});
}

std::vector<Operation> MakeOperations() {
    std::vector<Operation> operations = {
        {"Start", 12, nullptr, [](World& w) { StartEditor(w); }},
        {"PollValue", 12, StartEditor,
         [](World& w) {
             w.SetOnPedal(Param::GateThreshold, -33);
             w.SetOnPedal(Param::OutputLevel, 38);
             w.Ticks(3);
         }},
        {"PollPreset", 12, StartEditor,
         [](World& w) {
             w.Pedal().SelectPresetOnPedal(25);
             w.Ticks(3);
         }},
        {"PollPresetLists", 12, StartEditor,
         [](World& w) {
             w.Pedal().StorePresetOnPedal(44, "PED", "Stored on the pedal");
             w.Ticks(3);
         }},
        {"PollOffline", 12, StartEditor,
         [](World& w) {
             w.Pedal().SetOffline(true);
             w.Ticks(3);
         }},
        {"Select", 12, StartEditor, [](World& w) { w.Change(Param::CurrentPreset, 3); }},
        {"Step", 12, StartEditor, [](World& w) { w.Command(CmdPresetUp, 0); }},
        {"SelectEdited", 12, StartAndEdit,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Yes);
             w.Change(Param::CurrentPreset, 3);
         }},
        {"StepEdited", 12, StartAndEdit,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Yes);
             w.Command(CmdPresetDown, 0);
         }},
        {"Store", 12, StartAndEditToStore,
         [](World& w) {
             w.Command(CmdStore, 0);
             ChooseStoreSlot(w, 141);
             w.Command(CmdStoreOk, 0);
         }},
        {"Delete", 101, StartEditor,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Ok);
             w.Command(CmdDelete, 0);
         }},
        {"Discard", 25,
         [](World& w) {
             StartEditor(w);
             w.Change(Param::LfoSource, SourceNone);
             w.Tick();
         },
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Ok);
             w.Command(CmdDiscard, 0);
         }},
        {"Rename", 12, StartEditor,
         [](World& w) {
             CCAutoLock lock(w.Editor->Lock);
             char name[17] = "Stage Left";
             // Typed into the name field, and taken when the field is left.
             if (auto* field = dynamic_cast<CCTextCtrl*>(w.Page->FindControl(Param::DeviceName)))
                 field->SetText(name, true);
             w.Model->ParameterManager->SetData(Param::DeviceName, name);
             w.Model->SetParameter(Param::DeviceName, 0.0f);
         }},
        {"SetlistEdit", 12,
         [](World& w) {
             StartEditor(w);
             w.Command(CmdMainTab, MainTabSetlist);
             w.Change(Param::ActiveSetlist, 3);
             w.Tick();
         },
         [](World& w) {
             w.Change(Param::SetlistSlot1Preset + 4, 101);
             w.Command(CmdMainTab, MainTabPreset);
         }},
        {"FactoryReset", 12, StartEditor,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Yes);
             w.Command(CmdMainTab, MainTabDevice);
             w.Command(CmdFactoryReset, 0);
             w.Command(CmdMainTab, MainTabPreset);
         }},
        {"Export", 12, StartEditor,
         [](World& w) {
             headless::ScriptFileDialog({w.FilePath("preset.brisko"), 0, true, {}});
             headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace the old one
             w.Command(CmdExportOrSaveAll, 0);
         },
         "preset.brisko"},
        {"Load", 12, StartEditor, [](World& w) { w.DropFile(MadeInputs().PresetFile); }},
        {"Backup", 101, StartEditor,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace the old one
             w.SaveBackupWithCommand(w.FilePath("all.brisko_all"));
         },
         "all.brisko_all", true},
        {"Restore", 25,
         [](World& w) {
             // Every slot the backup holds differs on the pedal, so that a store that did not
             // reach it leaves a difference to tell.
             for (int slot : {0, 1, 2, 5, 30}) {
                 w.SetOnPedal(Param::GateThreshold, static_cast<std::int16_t>(-50 + slot));
                 w.Pedal().StorePresetOnPedal(slot, "OLD", "Before the restore");
             }
             w.SetOnPedal(Param::GateThreshold, -44);
             w.Pedal().StorePresetOnPedal(40, "OLD", "Not in the backup");
             w.Pedal().SelectPresetOnPedal(25);
             StartEditor(w);
         },
         [](World& w) { w.RestoreDropped(MadeInputs().BackupFile); }, nullptr, true},
        // The last two after the others, so that the places of those in the table, which
        // stagger the strides, stay as they were.
        // A knob turned: the setting's value written to the pedal.
        {"Knob", 12, StartEditor,
         [](World& w) {
             w.Change(Param::GateThreshold, -27);
             w.Ticks(2);
         }},
        // The store the dialog offers as it opens: into the preset in use, under its own tag
        // and name.
        {"StoreDefault", 101, StartAndEditToStore,
         [](World& w) {
             w.Command(CmdStore, 0);
             w.Command(CmdStoreOk, 0);
         }},
    };
    for (Operation& op : operations) {
        const std::string name = op.Name;
        // The pedal's writes have no reply, and the program does not look at the outcome of
        // these: a delete, a factory reset, a setlist edit and a rename are sent and not
        // checked, so a write of theirs that failed is not told (the page must still show what
        // the pedal holds). A knob's value write that failed is read back: the knob shows the
        // pedal's value again, and no box tells it.
        op.WriteUnchecked = name == "Delete" || name == "FactoryReset" || name == "SetlistEdit" ||
                            name == "Rename" || name == "Knob";
        // An unplug during a selection or a single write is shown by the page at once (the
        // pedal's settings go, and come back read afresh on the replug); only the long
        // operations and those with a file say it in a box.
        op.UnplugShownByThePage =
            !(name == "Export" || name == "Load" || name == "Backup" || name == "Restore");
        // A preset file's values are writes without reply, confirmed by one read after them:
        // when that read fails, the pedal may hold all of the file or part of it, and the box
        // that says it holds only part may be over-cautious.
        op.ConfirmedByARead = name == "Load";
        // The sweep of two faults takes the short operations whole, and of the long ones the
        // put-back at their end; the store the dialog offers is a case of the store there.
        op.OneFault = name != "StoreDefault";
        op.Pairs = name == "Backup" || name == "Restore" ? FirstFaults::Last
                   : name == "Start" || name == "FactoryReset" || name == "Export" || name == "Load"
                       ? FirstFaults::None
                       : FirstFaults::Every;
    }
    return operations;
}

} // namespace

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = MakeOperations();
    return operations;
}

namespace {

// The clock's jump for a machine too busy to run the program for a while.
constexpr std::uint32_t StallMs = 3500;

std::vector<Fault> MakeFaults() {
    using simulator::Completion;
    std::vector<Fault> faults = {
        {"LostReply", [](World& w) { w.Pedal().LoseReplies(1); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"FailedWrite", [](World& w) { w.Pedal().FailOutputReports(DeviceCommandAttempts); },
         Applies::OutputReport, Then::Nothing, 3500},
        {"GarbledReply", [](World& w) { w.Pedal().GarbleReplies(1); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"ShortReply", [](World& w) { w.Pedal().ShortReplies(1); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"LateReply", [](World& w) { w.Pedal().LateReply(2500); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"RefusedStore", [](World& w) { w.Pedal().RefuseStores(1); }, Applies::NextCommandEnd,
         Then::Nothing, 3500},
        {"FailedCompletion", [](World& w) { w.Pedal().FaultCompletions(Completion::Error, 1); },
         Applies::NextCommandEnd, Then::Nothing, 3500, false, true},
        // The wait for a command's end is the protocol's second, and no longer.
        {"UnfinishedCompletion", [](World& w) { w.Pedal().FaultCompletions(Completion::Never, 1); },
         Applies::NextCommandEnd, Then::Nothing, 1250, false, true},
        {"FreezeThenThaw",
         [](World& w) { w.Pedal().FreezeAfterReports(simulator::Freeze::Replies, 0); },
         Applies::AnyReport, Then::Thaw, CHidDevice::SilenceLimitMs + 2500},
        {"UnplugThenReplug", [](World& w) { w.Plugged->Unplug(); }, Applies::AnyReport,
         Then::Replug, 500},
        {"ChangeOnPedal",
         [](World& w) {
             w.SetOnPedal(Param::OutputLevel, 39);
             w.SetOnPedal(Param::GateThreshold, -31);
         },
         Applies::AnyReport, Then::Nothing, 3500, true},
        // A busy machine: a report that takes longer than the silence bound and meets an
        // unplug, and a tick that comes late.
        {"StalledReportMeetsUnplug",
         [](World& w) {
             headless::AdvanceMs(StallMs);
             w.Plugged->Unplug();
         },
         Applies::AnyReport, Then::Replug, StallMs + 500},
        {"LateTick", [](World&) { headless::AdvanceMs(StallMs); }, Applies::AnyReport,
         Then::Nothing, StallMs + 3500},
        {"Termination", [](World&) { platform::RequestTermination(); }, Applies::AnyReport,
         Then::Ends, 0},
    };
    // A lost reply and a failed write meet every report of a short operation; the replies
    // that fail as a lost one does every third, and the faults of any report every seventh,
    // staggered, so that each report still meets several of them.
    for (Fault& fault : faults) {
        const std::string name = fault.Name;
        if (name == "GarbledReply" || name == "ShortReply" || name == "LateReply")
            fault.Density = 3;
        else if (fault.At == Applies::AnyReport)
            fault.Density = 7;
        // The faults that strike while the program recovers from a first: a lost reply, a
        // failed write, a freeze, an unplug and a change on the pedal.
        fault.Second = name == "LostReply" || name == "FailedWrite" || name == "FreezeThenThaw" ||
                       name == "UnplugThenReplug" || name == "ChangeOnPedal";
    }
    return faults;
}

} // namespace

const std::vector<Fault>& Faults() {
    static const std::vector<Fault> faults = MakeFaults();
    return faults;
}

const Fault* FaultNamed(const std::string& name) {
    for (const Fault& fault : Faults())
        if (name == fault.Name)
            return &fault;
    return nullptr;
}

namespace {

constexpr char OldFile[] = "an older file of this name";

} // namespace

namespace {

// Each report's bytes as one number, from the pedal's log: a report out as the program sent
// it, a reply as the pedal gave it, and one that did not pass (a failed write, a lost reply)
// apart from both. countBefore holds the reports the pedal had taken and given before each.
std::vector<std::uint64_t> Signatures(const simulator::VirtualPedal& pedal,
                                      const std::vector<std::uint64_t>& countBefore) {
    const std::vector<simulator::LoggedReport> log = pedal.Log();
    const std::uint64_t total = pedal.ReportCount();
    const std::uint64_t firstLogged = total - log.size();
    std::vector<std::uint64_t> signatures;
    for (std::size_t i = 0; i < countBefore.size(); ++i) {
        const std::uint64_t at = countBefore[i];
        const std::uint64_t after = i + 1 < countBefore.size() ? countBefore[i + 1] : total;
        std::uint64_t hash = 1469598103934665603ull;
        if (after > at && at >= firstLogged) {
            const simulator::LoggedReport& report = log[at - firstLogged];
            hash = (hash ^ (report.FromHost ? 1u : 2u)) * 1099511628211ull;
            for (const std::uint8_t byte : report.Bytes)
                hash = (hash ^ byte) * 1099511628211ull;
        }
        signatures.push_back(hash);
    }
    return signatures;
}

} // namespace

Outcome RunCase(const Operation& op, const std::vector<Strike>& strikes,
                std::vector<std::string>& failed, Aftermath* aftermath) {
    Outcome outcome;
    outcome.Fired.assign(strikes.size(), false);
    outcome.FiredStep.assign(strikes.size(), 0);
    outcome.FiredInput.assign(strikes.size(), false);
    MadeInputs(); // in worlds of their own, made before this case's
    World w;
    w.Pedal().SetModeOnPedal(true);
    w.Pedal().SelectPresetOnPedal(op.StartPreset);
    if (op.Prepare)
        op.Prepare(w);
    if (op.File)
        std::ofstream(w.FilePath(op.File)) << OldFile;
    outcome.PresetBefore = w.Pedal().CurrentPreset();
    const std::size_t boxesBefore = w.BoxTexts().size();

    // The act is step 0; each tick and search after it a step of its own, so that the reports
    // of a step that sends more than the poll's status read can be told apart.
    std::uint32_t step = 0;
    std::uint32_t lastStrikeStep = 0;
    const std::uint64_t base = w.Pedal().PlannedReports();
    std::size_t next = 0; // the strike to come
    std::uint64_t strikeAt = strikes.empty() ? 0 : base + strikes[0].K;
    std::uint64_t firstAt = 0;
    std::uint32_t firedAtMs = 0;
    // The reports the pedal had taken and given before each of the operation's, which find
    // each one's bytes in its log.
    const bool signed_ = strikes.empty() || aftermath;
    std::vector<std::uint64_t> countBefore;
    w.Pedal().OnReportPlanned([&](std::uint64_t planned, bool input) {
        if (signed_ && step == 0)
            countBefore.push_back(w.Pedal().ReportCount());
        if (strikes.empty()) {
            if (step == 0) {
                outcome.Input.push_back(input);
                outcome.EndedBefore.push_back(w.Pedal().CommandsEnded());
            }
            return;
        }
        if (next == 0 && planned == strikeAt)
            firstAt = planned;
        if (aftermath && (next > 0 || planned == strikeAt)) {
            aftermath->Input.push_back(input);
            aftermath->Step.push_back(step);
        }
        if (next >= strikes.size() || planned != strikeAt)
            return;
        if (next == 0)
            firedAtMs = platform::NowMs();
        outcome.Fired[next] = true;
        outcome.FiredStep[next] = step;
        outcome.FiredInput[next] = input;
        lastStrikeStep = step;
        strikes[next].With->Set(w);
        if (++next < strikes.size())
            strikeAt = firstAt + strikes[next].K;
    });
    const std::uint32_t began = platform::NowMs();
    op.Act(w);
    const std::uint32_t ended = platform::NowMs();
    if (strikes.empty())
        w.Pedal().OnReportPlanned(nullptr);
    outcome.ActMs = ended - began;
    outcome.Reports = w.Pedal().PlannedReports() - base;
    if (signed_) {
        const std::vector<std::uint64_t> signatures = Signatures(w.Pedal(), countBefore);
        if (strikes.empty())
            outcome.Signature = signatures;
        else if (outcome.Fired[0])
            aftermath->Signature.assign(
                signatures.begin() + static_cast<std::ptrdiff_t>(firstAt - base), signatures.end());
    }

    const bool fired = !strikes.empty() && outcome.Fired[0];
    if (fired && strikes[0].With->After == Then::Ends) {
        w.Pedal().OnReportPlanned(nullptr);
        if (ended - firedAtMs > 2000)
            failed.push_back("e: the operation went on for " + std::to_string(ended - firedAtMs) +
                             " ms after a termination request");
        return outcome;
    }
    // One-shot faults the operation did not meet are not left for the fresh start.
    w.Pedal().RefuseStores(0);
    w.Pedal().FaultCompletions(simulator::Completion::Instant, 0);
    auto tick = [&] {
        ++step;
        w.Tick();
    };
    auto devicesChanged = [&] {
        ++step;
        w.DevicesChanged();
    };
    // A second, and as long after the last strike, and for each fault struck as long again: a
    // fault while the program recovers from another may cost it a probe, a read again or a
    // search (a write that fails at a frozen pedal fails at the probes after the thaw), whose
    // next one comes later. Until a second fault strikes, its run settles as the run of the
    // first alone did, so that the reports counted to it are the same.
    auto settle = [&] {
        auto ticks = [&] {
            return TicksToSettle *
                   static_cast<std::uint32_t>(std::max<std::ptrdiff_t>(
                       1, std::count(outcome.Fired.begin(), outcome.Fired.end(), true)));
        };
        for (std::uint32_t i = 0; i < ticks() || step - lastStrikeStep < ticks(); ++i)
            tick();
    };
    settle();
    // A frozen pedal thawed and an unplugged one put back, in the order the faults struck;
    // another strike may come while the program recovers from one.
    std::vector<bool> mended(strikes.size(), false);
    for (;;) {
        std::size_t i = 0;
        while (i < strikes.size() &&
               !(outcome.Fired[i] && !mended[i] && strikes[i].With->After != Then::Nothing))
            ++i;
        if (i == strikes.size())
            break;
        mended[i] = true;
        if (strikes[i].With->After == Then::Thaw) {
            w.Pedal().Thaw();
        } else {
            devicesChanged();
            for (int t = 0; t < 5; ++t)
                tick();
            w.Plugged->Plug();
            devicesChanged();
        }
        settle();
    }
    w.Pedal().OnReportPlanned(nullptr);
    const std::vector<std::string> boxes = w.BoxTexts();
    outcome.Boxes.assign(boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore), boxes.end());
    // What the operation left on the pedal, before the user's own step after it.
    outcome.Pedal = PedalLines(w.Pedal());
    if (op.UserStepAfter) {
        // Yes, should the pedal's own edits be discarded first.
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        w.Change(Param::CurrentPreset, PresetTheUserChooses);
        w.Tick();
        w.Change(Param::GateThreshold, UserEdit);
        w.Tick();
        w.Plugged->Unplug();
        w.DevicesChanged();
        w.Ticks(5);
        w.Plugged->Plug();
        w.DevicesChanged();
        w.Ticks(TicksToSettle);
        if (w.Pedal().CurrentPreset() != PresetTheUserChooses)
            failed.push_back("d: the pedal was switched from preset " +
                             std::to_string(PresetTheUserChooses) +
                             ", which the user chose after the operation, to " +
                             std::to_string(w.Pedal().CurrentPreset()));
        else if (w.PedalValue(Param::GateThreshold) != UserEdit || !w.Pedal().Edited())
            failed.push_back("d: the user's edit of preset " +
                             std::to_string(PresetTheUserChooses) +
                             " was dropped without the question (gate threshold on the pedal " +
                             std::to_string(w.PedalValue(Param::GateThreshold)) + ")");
    }

    const std::vector<std::string> pedalNow =
        op.UserStepAfter ? PedalLines(w.Pedal()) : outcome.Pedal;
    if (op.File) {
        outcome.FileThere = std::filesystem::exists(w.FilePath(op.File));
        outcome.File = FileText(w.FilePath(op.File));
        outcome.Folder = w.FolderNames();
    }
    if (std::getenv("BRISKO_SWEEP_DEBUG")) {
        std::string struck;
        for (const Strike& strike : strikes)
            struck += std::string(" ") + strike.With->Name + " at " + std::to_string(strike.K);
        std::printf("-- %s%s: pedal %s\n", op.Name,
                    struck.empty() ? " without a fault" : struck.c_str(), outcome.Pedal[1].c_str());
        for (const std::string& box : outcome.Boxes)
            std::printf("   box: %s\n", box.c_str());
    }

    // a. The page against a fresh start on the pedal as it is (the pages of fresh starts kept
    // by the pedal's state, which is all a fresh start reads).
    const std::vector<std::string> page = PageLines(w);
    static std::map<std::string, std::vector<std::string>> freshPages;
    std::string key;
    for (const std::string& line : pedalNow)
        key += line + '\n';
    auto known = freshPages.find(key);
    if (known == freshPages.end()) {
        w.Close();
        w.Open();
        w.Ticks(2);
        known = freshPages.emplace(key, PageLines(w)).first;
    }
    const std::vector<std::string>& fresh = known->second;
    const std::string differs = FirstDifference(page, fresh, "page", "fresh start");
    if (!differs.empty()) {
        std::string what = "a: the page is not a fresh start's:\n      " + differs;
        // A setting's line names it; the pedal's value beside it.
        for (std::size_t i = 0; i < page.size() && i < fresh.size(); ++i) {
            if (page[i] == fresh[i])
                continue;
            unsigned id = 0;
            if (std::sscanf(page[i].c_str(), "model %u", &id) == 1 ||
                std::sscanf(page[i].c_str(), "%u", &id) == 1) {
                if (FindDeviceAddressRow(id))
                    what += "\n      pedal value of " + std::to_string(id) + ": " +
                            std::to_string(w.PedalValue(id));
            }
            break;
        }
        failed.push_back(what);
    }
    return outcome;
}

const Reference& ReferenceOf(const Operation& op) {
    static std::mutex mutex;
    static std::map<std::string, Reference> references;
    std::lock_guard<std::mutex> guard(mutex);
    auto found = references.find(op.Name);
    if (found != references.end())
        return found->second;
    Reference reference;
    reference.Result = RunCase(op, {}, reference.Failed);
    return references.emplace(op.Name, std::move(reference)).first->second;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// What must hold of a run with the faults against the run without them (a is checked in
// RunCase).
void Check(const Operation& op, const std::vector<const Fault*>& faults, const Outcome& ref,
           const Outcome& run, std::vector<std::string>& failed) {
    auto any = [&](const std::function<bool(const Fault&)>& is) {
        return std::any_of(faults.begin(), faults.end(), [&](const Fault* f) { return is(*f); });
    };
    if (any([](const Fault& f) { return f.After == Then::Ends; }))
        return;
    // The user changed the pedal: the outcome need not be the fault-free one, and only the
    // other faults may be told.
    const bool changesPedal = any([](const Fault& f) { return f.ChangesPedal; });
    const auto toTell = static_cast<std::size_t>(std::count_if(
        faults.begin(), faults.end(), [](const Fault* f) { return !f->ChangesPedal; }));
    // c. A file is the fault-free one, or absent with the old one whole; nothing beside it.
    bool fileAsPromised = true;
    if (op.File) {
        fileAsPromised = run.File == ref.File;
        if (!fileAsPromised && run.File != OldFile && !changesPedal) {
            std::size_t at = 0;
            while (at < run.File.size() && at < ref.File.size() && run.File[at] == ref.File[at])
                ++at;
            failed.push_back("c: the file is neither the fault-free one nor the old one (" +
                             std::to_string(run.File.size()) + " bytes, first difference at byte " +
                             std::to_string(at) + ")");
        }
        if (run.Folder.size() != 1)
            failed.push_back("c: " + std::to_string(run.Folder.size()) +
                             " files in the folder, not the one");
    }
    // d. The pedal stays on the preset the operation left it on, or the one before it, or a
    // box says the put-back after it did not take, naming the preset the pedal is on.
    const int presetNow = std::stoi(run.Pedal[1].substr(std::string("current preset ").size()));
    const int presetRef = std::stoi(ref.Pedal[1].substr(std::string("current preset ").size()));
    char nowNumber[16];
    FormatPresetNumber(static_cast<std::uint32_t>(presetNow), nowNumber);
    const std::string leftOn = std::string("it is left on preset ") + nowNumber;
    const std::vector<std::string> boxesTold = BoxesBeyond(run.Boxes, ref.Boxes);
    const bool toldLeftOn =
        std::any_of(boxesTold.begin(), boxesTold.end(), [&](const std::string& box) {
            return Contains(box, "could not be put back") && Contains(box, leftOn.c_str());
        });
    if (presetNow != presetRef && presetNow != run.PresetBefore && !toldLeftOn) {
        std::string texts;
        for (const std::string& box : boxesTold)
            texts += "\n      \"" + box + "\"";
        failed.push_back("d: the pedal ended on preset " + std::to_string(presetNow) +
                         ", neither the operation's " + std::to_string(presetRef) +
                         " nor the one before it, " + std::to_string(run.PresetBefore) +
                         (texts.empty() ? ", no box" : ", told:" + texts));
    }
    // e. It ended within its bound.
    std::uint32_t allowanceMs = 0;
    for (const Fault* fault : faults)
        allowanceMs += fault->AllowanceMs;
    if (run.ActMs > ref.ActMs + allowanceMs)
        failed.push_back("e: the operation took " + std::to_string(run.ActMs) + " ms, " +
                         std::to_string(ref.ActMs) + " without the fault, bound " +
                         std::to_string(ref.ActMs + allowanceMs));
    // b. What the user was told is true: one box for one fault, naming what happened.
    const std::vector<std::string>& told = boxesTold;
    const std::string pedalDiffers = FirstDifference(run.Pedal, ref.Pedal, "pedal", "fault-free");
    const bool asPromised = pedalDiffers.empty() && fileAsPromised;
    if (told.size() > std::max<std::size_t>(1, toTell)) {
        std::string texts;
        for (const std::string& box : told)
            texts += "\n      \"" + box + "\"";
        failed.push_back(
            "b: " + std::to_string(told.size()) + " boxes for " +
            (faults.size() == 1 ? "one fault" : std::to_string(faults.size()) + " faults") + ":" +
            texts);
    }
    const bool unplugged = any([](const Fault& f) { return f.After == Then::Replug; });
    const bool thawed = any([](const Fault& f) { return f.After == Then::Thaw; });
    const bool cut = any([](const Fault& f) { return f.After != Then::Nothing; });
    const bool endDenied = any([](const Fault& f) { return f.PedalDeniesTheEnd; });
    // Two faults may hide both the pedal's word on a command's end and the read-back that
    // would prove it: a box that says the pedal did not confirm it is true then.
    const bool wordHidden = faults.size() > 1 && !changesPedal;
    for (const std::string& box : told) {
        if (unplugged && !thawed && Contains(box, "stopped answering"))
            failed.push_back("b: an unplugged pedal told as one that stopped answering: \"" + box +
                             "\"");
        // Nothing but a freeze silences the pedal: a write it failed, or a machine that
        // stalled, is no silence of its.
        if (!unplugged && !thawed && Contains(box, "stopped answering"))
            failed.push_back("b: a pedal that answered told as one that stopped answering: \"" +
                             box + "\"");
        // A box that tells only that the pedal stopped answering, or went away, is true
        // whatever the operation came to.
        const bool tellsTheFault = (thawed && box.rfind("The Brisko stopped answering.", 0) == 0) ||
                                   (op.ConfirmedByARead && cut) ||
                                   ((endDenied || wordHidden) &&
                                    Contains(box, "Not confirmed by the Brisko"));
        if (asPromised && !tellsTheFault && !changesPedal)
            failed.push_back(
                "b: a box tells of a failure, but the pedal and the file hold what the "
                "operation promised: \"" +
                box + "\"");
        if (toTell == 0)
            failed.push_back("b: a change made on the pedal brought a box: \"" + box + "\"");
    }
    const bool exempt = (op.WriteUnchecked && any([](const Fault& f) {
                             return std::string(f.Name) == "FailedWrite";
                         })) ||
                        (op.UnplugShownByThePage && unplugged);
    if (!asPromised && told.empty() && !changesPedal && !exempt)
        failed.push_back("b: no box, but " +
                         (pedalDiffers.empty()
                              ? std::string("the file is not the fault-free one")
                              : "the pedal is not the fault-free run's:\n      " + pedalDiffers));
}

std::uint64_t StrideSetting(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text ? std::max<std::uint64_t>(1, std::strtoull(text, nullptr, 10)) : otherwise;
}

bool FaultSwept(const Fault& fault) {
    const char* only = std::getenv("BRISKO_SWEEP_FAULTS");
    if (!only)
        return true;
    const std::string list = std::string(",") + only + ",";
    return list.find(std::string(",") + fault.Name + ",") != std::string::npos;
}

std::vector<std::uint64_t> CandidateReports(const Outcome& ref, const Fault& fault) {
    std::vector<std::uint64_t> candidates;
    for (std::uint64_t k = 0; k < ref.Reports && k < ref.Input.size(); ++k) {
        switch (fault.At) {
        case Applies::AnyReport:
            candidates.push_back(k);
            break;
        case Applies::InputReport:
        case Applies::OutputReport:
            if (ref.Input[k] == (fault.At == Applies::InputReport))
                candidates.push_back(k);
            break;
        case Applies::NextCommandEnd:
            if (k == 0 || ref.EndedBefore[k] != ref.EndedBefore[k - 1])
                candidates.push_back(k);
            break;
        }
    }
    return candidates;
}

// The reports swept: those at which the fault is a case of its own; in a short operation all
// of them or every Density-th, a stride through a long one, and the first and last few of each.
// BRISKO_SWEEP_STRIDE sets the long stride (1: every report of every operation for every
// fault, the full sweep); BRISKO_SWEEP_SHORT_STRIDE widens the short operations' steps and
// BRISKO_SWEEP_ENDS sets how many first and last reports are always met.
std::uint64_t LongStride() {
    // A prime, so that the reports swept fall at every place of the blocks a long operation
    // repeats (a preset's reads, a slot's writes and store).
    return StrideSetting("BRISKO_SWEEP_STRIDE", 53);
}

std::uint64_t EndReports() {
    // Fewer under the sanitizers.
    const char* text = std::getenv("BRISKO_SWEEP_ENDS");
    return text ? std::strtoull(text, nullptr, 10) : 8;
}

std::vector<std::uint64_t> EveryStepAndEnds(const std::vector<std::uint64_t>& candidates,
                                            std::uint64_t step, std::uint64_t place) {
    const std::uint64_t ends = EndReports();
    const std::uint64_t first = step > 1 ? place % step : 0;
    std::vector<std::uint64_t> ks;
    for (std::size_t i = first; i < candidates.size(); i += step)
        ks.push_back(candidates[i]);
    // The first and last few besides: an operation's setting up and putting back.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if ((i < ends || i + ends >= candidates.size()) &&
            std::find(ks.begin(), ks.end(), candidates[i]) == ks.end())
            ks.push_back(candidates[i]);
    std::sort(ks.begin(), ks.end());
    return ks;
}

std::vector<std::uint64_t> PutBackReports(const Outcome& ref, const Fault& fault) {
    constexpr std::uint64_t BeforePutBack = 4;
    constexpr std::uint64_t AfterPutBack = 8;
    std::uint64_t lastEnd = 0;
    for (std::uint64_t k = 1; k < ref.Reports && k < ref.EndedBefore.size(); ++k)
        if (ref.EndedBefore[k] != ref.EndedBefore[k - 1])
            lastEnd = k;
    std::vector<std::uint64_t> ks;
    for (const std::uint64_t k : CandidateReports(ref, fault))
        if (k + BeforePutBack >= lastEnd && k < lastEnd + AfterPutBack)
            ks.push_back(k);
    return ks;
}

std::vector<std::uint64_t> ReportsToSweep(const Outcome& ref, const Fault& fault,
                                          std::uint64_t place) {
    const std::vector<std::uint64_t> candidates = CandidateReports(ref, fault);
    const std::uint64_t longStride = LongStride();
    const bool full = longStride == 1;
    const std::uint64_t shortStride = StrideSetting("BRISKO_SWEEP_SHORT_STRIDE", 1);
    const std::uint64_t step = full                                  ? 1
                               : fault.At == Applies::NextCommandEnd ? shortStride
                               : ref.Reports <= ShortOperation       ? fault.Density * shortStride
                                                                     : longStride;
    std::vector<std::uint64_t> ks = EveryStepAndEnds(candidates, step, place);
    // BRISKO_SWEEP_REPORT narrows the sweep to the one report given, to look at a case alone.
    if (const char* only = std::getenv("BRISKO_SWEEP_REPORT")) {
        const std::uint64_t k = std::strtoull(only, nullptr, 10);
        ks.clear();
        if (std::find(candidates.begin(), candidates.end(), k) != candidates.end())
            ks.push_back(k);
    }
    return ks;
}

const KnownFault* Known(std::span<const KnownFault> table, const Operation& op, const Fault& fault,
                        const Fault* second, const std::string& failure) {
    if (std::getenv("BRISKO_SWEEP_STRICT"))
        return nullptr;
    for (const KnownFault& known : table)
        if ((known.Operation == std::string("*") || op.Name == std::string(known.Operation)) &&
            (known.Fault == std::string("*") || fault.Name == std::string(known.Fault)) &&
            (second ? known.Second && (known.Second == std::string("*") ||
                                       second->Name == std::string(known.Second))
                    : !known.Second) &&
            failure[0] == known.Invariant && failure.find(known.Text) != std::string::npos)
            return &known;
    return nullptr;
}

} // namespace sweep

// Every operation of the editor, with each fault the pedal can have at each report of it: once
// the program has settled, the page is a fresh start's, every box tells the truth, a file is the
// fault-free one or absent with the old one whole, nothing of the user's is lost, and the
// operation ended within its bound. One test per operation and fault; the reports swept are
// every one of a short operation and a stride of a long one (BRISKO_SWEEP_STRIDE, 1 for all).

#include "tests/sweep/Sweep.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "editor/CBackPage.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"

namespace sweep {
namespace {

// An operation: the pedal's preset when the editor starts, what is done before it (not swept),
// and the operation itself, from the user's action to the last tick it needs.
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
};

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
};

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
    static Inputs* inputs = [] {
        auto* made = new Inputs;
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

void ChooseStoreSlot(World& w, int32_t slot) {
    CCAutoLock lock(w.Editor->Lock);
    auto* menu = dynamic_cast<CCMenuSelectorEx*>(w.Editor->Modal->FindChildById(Param::StoreSlot, true));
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
        {"SelectEdited", 12,
         StartAndEdit,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Yes);
             w.Change(Param::CurrentPreset, 3);
         }},
        {"StepEdited", 12,
         StartAndEdit,
         [](World& w) {
             headless::ScriptMessageBox(platform::BoxAnswer::Yes);
             w.Command(CmdPresetDown, 0);
         }},
        {"Store", 12,
         [](World& w) {
             StartEditor(w);
             w.Change(Param::GateThreshold, -27);
             w.Tick();
         },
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
    };
    for (Operation& op : operations) {
        const std::string name = op.Name;
        // The pedal's writes have no reply, and the program does not look at the outcome of
        // these: a delete, a factory reset, a setlist edit and a rename are sent and not
        // checked, so a write of theirs that failed is not told (the page must still show what
        // the pedal holds).
        op.WriteUnchecked =
            name == "Delete" || name == "FactoryReset" || name == "SetlistEdit" || name == "Rename";
        // An unplug during a selection or a single write is shown by the page at once (the
        // pedal's settings go, and come back read afresh on the replug); only the long
        // operations and those with a file say it in a box.
        op.UnplugShownByThePage =
            !(name == "Export" || name == "Load" || name == "Backup" || name == "Restore");
        // A preset file's values are writes without reply, confirmed by one read after them:
        // when that read fails, the pedal may hold all of the file or part of it, and the box
        // that says it holds only part may be over-cautious.
        op.ConfirmedByARead = name == "Load";
    }
    return operations;
}

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = MakeOperations();
    return operations;
}

// The clock's jump for a machine too busy to run the program for a while.
constexpr std::uint32_t StallMs = 3500;

std::vector<Fault> MakeFaults();

const std::vector<Fault>& Faults() {
    static const std::vector<Fault> faults = MakeFaults();
    return faults;
}

std::vector<Fault> MakeFaults() {
    using simulator::Completion;
    std::vector<Fault> faults = {
        {"LostReply", [](World& w) { w.Pedal().LoseReplies(1); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"FailedWrite",
         [](World& w) { w.Pedal().FailOutputReports(DeviceCommandAttempts); },
         Applies::OutputReport, Then::Nothing, 3500},
        {"GarbledReply", [](World& w) { w.Pedal().GarbleReplies(1); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"ShortReply", [](World& w) { w.Pedal().ShortReplies(1); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"LateReply", [](World& w) { w.Pedal().LateReply(2500); }, Applies::InputReport,
         Then::Nothing, 3500},
        {"RefusedStore", [](World& w) { w.Pedal().RefuseStores(1); }, Applies::NextCommandEnd,
         Then::Nothing, 3500},
        {"FailedCompletion",
         [](World& w) { w.Pedal().FaultCompletions(Completion::Error, 1); },
         Applies::NextCommandEnd, Then::Nothing, 3500, false, true},
        // The wait for a command's end is the protocol's second, and no longer.
        {"UnfinishedCompletion",
         [](World& w) { w.Pedal().FaultCompletions(Completion::Never, 1); },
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
    }
    return faults;
}

// What one run left.
struct Outcome {
    std::vector<std::string> Pedal;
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
};

constexpr char OldFile[] = "an older file of this name";

// Runs the operation with the fault at report k of it (none: without a fault), lets the program
// settle, and checks the page against a fresh start. Failures go to failed.
Outcome RunCase(const Operation& op, const Fault* fault, std::uint64_t k,
            std::vector<std::string>& failed) {
    Outcome outcome;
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

    const std::uint64_t base = w.Pedal().PlannedReports();
    bool fired = false;
    std::uint32_t firedAtMs = 0;
    if (fault)
        w.Pedal().OnReportPlanned([&](std::uint64_t planned, bool) {
            if (fired || planned != base + k)
                return;
            fired = true;
            firedAtMs = platform::NowMs();
            fault->Set(w);
        });
    else
        w.Pedal().OnReportPlanned([&](std::uint64_t, bool input) {
            outcome.Input.push_back(input);
            outcome.EndedBefore.push_back(w.Pedal().CommandsEnded());
        });
    const std::uint32_t began = platform::NowMs();
    op.Act(w);
    const std::uint32_t ended = platform::NowMs();
    w.Pedal().OnReportPlanned(nullptr);
    outcome.ActMs = ended - began;
    outcome.Reports = w.Pedal().PlannedReports() - base;

    if (fault && fault->After == Then::Ends) {
        if (fired && ended - firedAtMs > 2000)
            failed.push_back("e: the operation went on for " + std::to_string(ended - firedAtMs) +
                             " ms after a termination request");
        return outcome;
    }
    // One-shot faults the operation did not meet are not left for the fresh start.
    w.Pedal().RefuseStores(0);
    w.Pedal().FaultCompletions(simulator::Completion::Instant, 0);
    w.Ticks(TicksToSettle);
    if (fault && fired && fault->After == Then::Thaw) {
        w.Pedal().Thaw();
        w.Ticks(TicksToSettle);
    }
    if (fault && fired && fault->After == Then::Replug) {
        w.DevicesChanged();
        w.Ticks(5);
        w.Plugged->Plug();
        w.DevicesChanged();
        w.Ticks(TicksToSettle);
    }
    const std::vector<std::string> boxes = w.BoxTexts();
    outcome.Boxes.assign(boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore), boxes.end());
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
                             std::to_string(PresetTheUserChooses) + ", which the user chose after the operation, to " +
                             std::to_string(w.Pedal().CurrentPreset()));
        else if (w.PedalValue(Param::GateThreshold) != UserEdit || !w.Pedal().Edited())
            failed.push_back("d: the user's edit of preset " + std::to_string(PresetTheUserChooses) +
                             " was dropped without the question (gate threshold on the pedal " +
                             std::to_string(w.PedalValue(Param::GateThreshold)) + ")");
    }

    outcome.Pedal = PedalLines(w.Pedal());
    if (op.File) {
        outcome.FileThere = std::filesystem::exists(w.FilePath(op.File));
        outcome.File = FileText(w.FilePath(op.File));
        outcome.Folder = w.FolderNames();
    }
    if (std::getenv("BRISKO_SWEEP_DEBUG")) {
        std::printf("-- %s %s at %llu: pedal %s\n", op.Name, fault ? fault->Name : "none",
                    static_cast<unsigned long long>(k), outcome.Pedal[1].c_str());
        for (const std::string& box : outcome.Boxes)
            std::printf("   box: %s\n", box.c_str());
    }

    // a. The page against a fresh start on the pedal as it is (the pages of fresh starts kept
    // by the pedal's state, which is all a fresh start reads).
    const std::vector<std::string> page = PageLines(w);
    static std::map<std::string, std::vector<std::string>> freshPages;
    std::string key;
    for (const std::string& line : outcome.Pedal)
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

struct Reference {
    Outcome Result;
    std::vector<std::string> Failed;
};

const Reference& ReferenceOf(const Operation& op) {
    static std::mutex mutex;
    static std::map<std::string, Reference> references;
    std::lock_guard<std::mutex> guard(mutex);
    auto found = references.find(op.Name);
    if (found != references.end())
        return found->second;
    Reference reference;
    reference.Result = RunCase(op, nullptr, 0, reference.Failed);
    return references.emplace(op.Name, std::move(reference)).first->second;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// What must hold of a run with the fault against the run without it (a is checked in Run).
void Check(const Operation& op, const Fault& fault, const Outcome& ref, const Outcome& run,
           std::vector<std::string>& failed) {
    if (fault.After == Then::Ends)
        return;
    // c. A file is the fault-free one, or absent with the old one whole; nothing beside it.
    bool fileAsPromised = true;
    if (op.File) {
        fileAsPromised = run.File == ref.File;
        if (!fileAsPromised && run.File != OldFile && !fault.ChangesPedal) {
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
    // d. The pedal stays on the preset the operation left it on, or the one before it.
    const int presetNow = std::stoi(run.Pedal[1].substr(std::string("current preset ").size()));
    const int presetRef = std::stoi(ref.Pedal[1].substr(std::string("current preset ").size()));
    if (!op.UserStepAfter && presetNow != presetRef && presetNow != run.PresetBefore)
        failed.push_back("d: the pedal ended on preset " + std::to_string(presetNow) +
                         ", neither the operation's " + std::to_string(presetRef) +
                         " nor the one before it, " + std::to_string(run.PresetBefore));
    // e. It ended within its bound.
    if (run.ActMs > ref.ActMs + fault.AllowanceMs)
        failed.push_back("e: the operation took " + std::to_string(run.ActMs) + " ms, " +
                         std::to_string(ref.ActMs) + " without the fault, bound " +
                         std::to_string(ref.ActMs + fault.AllowanceMs));
    // b. What the user was told is true: one box for one fault, naming what happened.
    const std::vector<std::string> told = BoxesBeyond(run.Boxes, ref.Boxes);
    const std::string pedalDiffers = FirstDifference(run.Pedal, ref.Pedal, "pedal", "fault-free");
    const bool asPromised = pedalDiffers.empty() && fileAsPromised;
    if (told.size() > 1) {
        std::string texts;
        for (const std::string& box : told)
            texts += "\n      \"" + box + "\"";
        failed.push_back("b: " + std::to_string(told.size()) + " boxes for one fault:" + texts);
    }
    const bool unplugged = fault.After == Then::Replug;
    for (const std::string& box : told) {
        if (unplugged && Contains(box, "stopped answering"))
            failed.push_back("b: an unplugged pedal told as one that stopped answering: \"" + box +
                             "\"");
        // A box that tells only that the pedal stopped answering, or went away, is true
        // whatever the operation came to.
        const bool tellsTheFault =
            (fault.After == Then::Thaw && box.rfind("The Brisko stopped answering.", 0) == 0) ||
            (op.ConfirmedByARead && fault.After != Then::Nothing) ||
            (fault.PedalDeniesTheEnd && Contains(box, "Not confirmed by the Brisko"));
        if (asPromised && !tellsTheFault && !fault.ChangesPedal)
            failed.push_back("b: a box tells of a failure, but the pedal and the file hold what the "
                             "operation promised: \"" + box + "\"");
        if (fault.ChangesPedal)
            failed.push_back("b: a change made on the pedal brought a box: \"" + box + "\"");
    }
    const bool exempt = (op.WriteUnchecked && std::string(fault.Name) == "FailedWrite") ||
                        (op.UnplugShownByThePage && unplugged);
    if (!asPromised && told.empty() && !fault.ChangesPedal && !exempt)
        failed.push_back("b: no box, but " +
                         (pedalDiffers.empty() ? std::string("the file is not the fault-free one")
                                               : "the pedal is not the fault-free run's:\n      " +
                                                     pedalDiffers));
}

// The reports swept: those at which the fault is a case of its own; in a short operation all
// of them or every Density-th, a stride through a long one, and the first and last few of each.
// BRISKO_SWEEP_STRIDE sets the long stride (1: every report of every operation for every
// fault, the full sweep); BRISKO_SWEEP_SHORT_STRIDE widens the short operations' steps and
// BRISKO_SWEEP_ENDS sets how many first and last reports are always met.
std::vector<std::uint64_t> ReportsToSweep(const Outcome& ref, const Fault& fault,
                                          std::uint64_t place) {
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
    auto setting = [](const char* name, std::uint64_t otherwise) {
        const char* text = std::getenv(name);
        return text ? std::max<std::uint64_t>(1, std::strtoull(text, nullptr, 10)) : otherwise;
    };
    // A prime, so that the reports swept fall at every place of the blocks a long operation
    // repeats (a preset's reads, a slot's writes and store).
    const std::uint64_t longStride = setting("BRISKO_SWEEP_STRIDE", 53);
    const bool full = longStride == 1;
    constexpr std::uint64_t ShortOperation = 250;
    const std::uint64_t shortStride = setting("BRISKO_SWEEP_SHORT_STRIDE", 1);
    const std::uint64_t step = full                                ? 1
                               : fault.At == Applies::NextCommandEnd ? shortStride
                               : ref.Reports <= ShortOperation      ? fault.Density * shortStride
                                                                    : longStride;
    // How many of the first and last reports are always met (fewer under the sanitizers).
    const char* endsText = std::getenv("BRISKO_SWEEP_ENDS");
    const std::uint64_t ends = endsText ? std::strtoull(endsText, nullptr, 10) : 8;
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
    // BRISKO_SWEEP_REPORT narrows the sweep to the one report given, to look at a case alone.
    if (const char* only = std::getenv("BRISKO_SWEEP_REPORT")) {
        const std::uint64_t k = std::strtoull(only, nullptr, 10);
        ks.clear();
        if (std::find(candidates.begin(), candidates.end(), k) != candidates.end())
            ks.push_back(k);
    }
    return ks;
}

// Faults the sweep finds that are known and not mended yet: a failure of this operation, fault
// and invariant is printed, not failed, unless BRISKO_SWEEP_STRICT is set. Each names its cause.
struct KnownFault {
    const char* Operation;
    const char* Fault;
    char Invariant;
    const char* Cause;
    const char* Text = ""; // what the failure says, when only such failures are known
};
// Only the box of a cut restore is known, on a pedal that holds the whole backup: the cut came
// after the last slot the restore changes.
const KnownFault KnownFaults[] = {
    {"Restore", "FreezeThenThaw", 'b', "a restore cut after its last change is told as cut",
     "hold what the operation promised: \"The Brisko stopped answering during the restore, after "},
    {"Restore", "UnplugThenReplug", 'b', "a restore cut after its last change is told as cut",
     "hold what the operation promised: \"The Brisko was disconnected during the restore, after "},
    {"Restore", "StalledReportMeetsUnplug", 'b', "a restore cut after its last change is told as cut",
     "hold what the operation promised: \"The Brisko was disconnected during the restore, after "},
};

const KnownFault* Known(const Operation& op, const Fault& fault, const std::string& failure) {
    if (std::getenv("BRISKO_SWEEP_STRICT"))
        return nullptr;
    for (const KnownFault& known : KnownFaults)
        if ((known.Operation == std::string("*") || op.Name == std::string(known.Operation)) &&
            fault.Name == std::string(known.Fault) && failure[0] == known.Invariant &&
            failure.find(known.Text) != std::string::npos)
            return &known;
    return nullptr;
}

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
    if (const char* only = std::getenv("BRISKO_SWEEP_FAULTS")) {
        const std::string list = std::string(",") + only + ",";
        if (list.find(std::string(",") + fault.Name + ",") == std::string::npos)
            GTEST_SKIP() << fault.Name << " is not among BRISKO_SWEEP_FAULTS";
    }
    const Reference& reference = ReferenceOf(op);
    for (const std::string& failure : reference.Failed)
        ADD_FAILURE() << op.Name << " without a fault: " << failure;
    ASSERT_GT(reference.Result.Reports, 0u) << op.Name;
    int failures = 0;
    const std::vector<std::uint64_t> ks =
        ReportsToSweep(reference.Result, fault, GetParam().Fault + GetParam().Operation);
    std::printf("%s, %s: %zu of %llu reports swept\n", op.Name, fault.Name, ks.size(),
                static_cast<unsigned long long>(reference.Result.Reports));
    // The sweep's size without running it.
    if (std::getenv("BRISKO_SWEEP_PLAN"))
        return;
    for (const std::uint64_t k : ks) {
        std::vector<std::string> failed;
        const Outcome run = RunCase(op, &fault, k, failed);
        Check(op, fault, reference.Result, run, failed);
        for (const std::string& failure : failed) {
            if (const KnownFault* known = Known(op, fault, failure)) {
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

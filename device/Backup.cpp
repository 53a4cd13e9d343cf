#include "device/Backup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "device/BriskoProcess.h"
#include "device/DeviceClock.h"
#include "device/DevicePage.h"
#include "model/ParameterIndex.h"
#include "device/PresetFile.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/CCPreference.h"
#include "framework/controls/CControl.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/EventLoop.h"
#include "platform/SettingsStore.h"

namespace {

constexpr const char* BackupTypes[] = {"brisko_all"};
constexpr const char* PresetTypes[] = {"brisko"};
constexpr const char* LoadTypes[] = {"brisko", "brisko_all"};
// The value of the settings store that holds the note of an unfinished backup or restore.
constexpr char UnfinishedNoteValue[] = "UnfinishedOperation";
// No file of either kind comes near this; anything larger is not one of ours.
constexpr std::size_t LargestFile = 16u << 20;

// The folder the file dialogs start in, remembered from the last file chosen.
std::string& DialogFolder() {
    static std::string folder;
    return folder;
}

platform::WindowId DialogOwner(BriskoProcess& process) {
    CCPageManager* editor = process.GetEditor();
    return editor ? editor->GetPlatformWindow() : platform::NoWindow;
}

// The progress dialog for the length of a backup or restore.
class ProgressScope {
public:
    explicit ProgressScope(BriskoProcess& process) : Process(process), Editor(process.GetEditor()) {
        if (DevicePage* page = process.GetPage(); Editor && page)
            Panel = page->CreateProgressDialog();
        if (Panel)
            Editor->SetModal(Panel);
        Set(0);
    }
    ~ProgressScope() { Close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Set(std::int32_t value) {
        if (Panel)
            if (CControl* bar = Process.Controls().GetControlForParam(Param::ProgressBar))
                bar->SetValue(value, {.Notify = true, .Redraw = true});
        // Nothing else paints while the operation holds the window thread.
        if (Editor)
            Editor->FlushDeferredRedraw();
    }
    void Close() {
        if (Panel && Editor)
            Editor->SetModal(nullptr);
        Panel = nullptr;
    }

private:
    BriskoProcess& Process;
    CCPageManager* Editor;
    CCPageObject* Panel = nullptr;
};

// What the backup and the restore put back when they end.
struct RememberedState {
    std::uint32_t Preset = 0;
    bool Mode = false;
};

RememberedState Remember(BriskoProcess& process) {
    RememberedState state;
    if (PARAMETER_MANAGER* manager = process.GetParameterManager()) {
        const float preset = manager->GetValue(static_cast<std::int32_t>(Param::CurrentPreset));
        state.Preset = preset > 0.0f ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(preset)) : 0;
        state.Mode = manager->GetIntValue(static_cast<std::int32_t>(Param::ModeFlag)) > 0;
    }
    return state;
}

// Back on the preset and mode of the start, with the screen showing what the pedal now holds;
// a pedal that went away, also one lost on the way back after the operation's last report,
// gets them when it returns. A pedal lost that answers, its interface still open, is put back
// as one that stayed.
void PutBack(BriskoProcess& process, const RememberedState& state, bool lost) {
    BriskoProcess::PutBackParts parts;
    if (!lost || (!process.Link().IsGone() && process.Link().IsAnswering())) {
        parts = process.PutPedalBack(state.Preset, state.Mode);
        if (!parts.Any())
            return;
    }
    // What a pedal that stays did not take is tried once more, and then told and left as it
    // holds it.
    process.LosePedal(state.Preset, state.Mode, parts);
}

// Looked at before each preset: a pedal gone since the mark, or the program asked to end.
bool MustStop(BriskoProcess& process, const BriskoProcess::PedalMark& mark) {
    return process.Link().GoneSince(mark) || platform::TerminationRequested();
}

// Whether the pedal went away (or none is there), not only stopped answering.
bool PedalWentAway(const BriskoProcess& process) {
    const PedalFault fault = process.Link().Fault();
    return fault == PedalFault::NoPedal || fault == PedalFault::Unplugged;
}

// Reports that failed for long enough count as a pedal that stopped answering, though a pedal
// whose writes alone failed may only have refused them: one that answers a probe then is still
// there, and what it did not take is told as not taken or not confirmed. The mark is then taken
// afresh.
bool AnswersAgain(BriskoProcess& process, BriskoProcess::PedalMark& mark) {
    if (platform::TerminationRequested() || !process.Link().AnswersAfterFailedWrites())
        return false;
    mark = process.Link().Mark();
    return true;
}

// Looked at before each step of a backup or restore: the program asked to end, or a pedal gone
// since the mark that does not answer again.
bool StopsBeforeStep(BriskoProcess& process, BriskoProcess::PedalMark& mark) {
    return platform::TerminationRequested() ||
           (process.Link().GoneSince(mark) && !AnswersAgain(process, mark));
}

// "1 preset", "37 presets".
std::string Presets(unsigned count) {
    return std::to_string(count) + (count == 1 ? " preset" : " presets");
}

// Why reads or writes of a pedal that was there did not come through.
const char* PedalFailure(BriskoProcess& process) {
    switch (process.Link().Fault()) {
    case PedalFault::NoPedal:
        return backuptext::NoPedal;
    case PedalFault::Unplugged:
        return backuptext::Disconnected;
    case PedalFault::NotAnswering:
        return backuptext::StoppedAnswering;
    case PedalFault::NotTaken:
        break;
    }
    return backuptext::ReadFailed;
}

// The note of a backup or restore in the settings store of the editor's preferences (none
// without them): written as the operation begins, so that a program killed in the middle of it
// leaves it; written again with how far it got when a request to end the program stops it; and
// taken away when the operation ends otherwise, having told what there was to tell.
class UnfinishedNote {
public:
    UnfinishedNote(BriskoProcess& process, const std::string& text)
        : Preferences(process.PreferenceManager) {
        Write(text);
    }
    ~UnfinishedNote() {
        if (Preferences && !Kept)
            Preferences->GetStore().DeleteValue(Preferences->KeyPath, UnfinishedNoteValue);
    }
    UnfinishedNote(const UnfinishedNote&) = delete;
    UnfinishedNote& operator=(const UnfinishedNote&) = delete;

    // The program ends before the operation did: the note stays for the next start.
    void Keep(const std::string& text) {
        Write(text);
        Kept = true;
    }

private:
    void Write(const std::string& text) {
        if (Preferences)
            Preferences->GetStore().SetString(Preferences->KeyPath, UnfinishedNoteValue, text);
    }
    CCPreferenceManager* Preferences;
    bool Kept = false;
};

// How a selection for the backup ended.
enum class Selection { Done, NotFinished, NotTaken, NoAnswer };

// Selects a user preset for the backup and waits until the pedal has it: NotTaken when the
// selection's write fails, NoAnswer when a status read fails, NotFinished when the selection is
// not done within the completion limit.
Selection SelectForBackup(BriskoProcess& process, std::uint32_t preset) {
    DeviceClock& clock = GetDeviceClock();
    if (!process.SelectPresetOnDevice(preset))
        return Selection::NotTaken;
    const std::uint32_t start = clock.NowMs();
    for (;;) {
        clock.SleepMs(CompletionPollMs);
        DeviceStatusReport status;
        if (!process.ReadStatus(status))
            return Selection::NoAnswer;
        if (status.Failed()) {
            process.DiscardEdits();
            clock.SleepMs(CompletionPollMs);
            if (!process.SelectPresetOnDevice(preset))
                return Selection::NotTaken;
        }
        // A done seen after the limit is still done (the limit may pass while the thread waits
        // to run); the limit only ends the wait on a pedal that has not said done.
        if (status.Done())
            return Selection::Done;
        if (clock.NowMs() - start > CompletionLimitMs)
            return Selection::NotFinished;
    }
}

// Whether the attempts since the count failedBefore lost a reply on the way: the pedal tells its
// done once, and a status reply lost may have carried it.
bool ReplyLostSince(BriskoProcess& process, std::uint32_t failedBefore) {
    return process.Link().FailedReads() != failedBefore;
}

// A command with its wait for the pedal's done, made again (as often as a transaction is tried)
// while a wait that failed may have lost the done on the way: a select or a store made twice
// leaves the pedal as once, and the second one's outcome is seen. A failure the pedal reported
// while every reply came through is not tried again.
template <typename Command>
bool DoneAfterRetries(BriskoProcess& process, const BriskoProcess::PedalMark& mark,
                      Command command) {
    for (int attempt = 0; attempt < DeviceCommandAttempts; ++attempt) {
        const std::uint32_t failedBefore = process.Link().FailedReads();
        if (command())
            return true;
        if (!ReplyLostSince(process, failedBefore) || MustStop(process, mark))
            return false;
    }
    return false;
}

// The file's own name, without folder and extension, as a preset name of at most 20 characters.
void NameFromPath(const std::string& path, char* name, std::size_t size) {
    std::string stem = path.substr(path.find_last_of('/') == std::string::npos
                                       ? 0
                                       : path.find_last_of('/') + 1);
    if (const std::size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::memset(name, 0, size);
    for (std::size_t i = 0; i < stem.size() && i < wire::PresetNameLength && i + 1 < size; ++i) {
        const auto byte = static_cast<unsigned char>(stem[i]);
        name[i] = byte < 0x20 || byte > 0x7E ? ' ' : static_cast<char>(byte);
    }
}

// A message with its parts (texts and counts) filled in.
template <typename... Parts> std::string Format(const char* format, Parts... parts) {
    const int length = std::snprintf(nullptr, 0, format, parts...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, parts...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void ShowCount(CCPlatform& ui, const char* format, unsigned count) {
    ui.Error(Format(format, count).c_str());
}

// A text with a file's name (and the system's reason) filled in.
std::string FileMessage(const char* format, const std::string& path, const char* reason = "") {
    return Format(format, path.c_str(), reason);
}

// A save that failed, with the file's name and the system's reason.
void TellNotSaved(CCPlatform& ui, const std::string& path, const platform::AtomicFile& file) {
    ui.Error(FileMessage(backuptext::NotSaved, path, std::strerror(file.Error())).c_str());
}

// A save given up because what the pedal holds could not be read whole.
void TellNotRead(BriskoProcess& process, const std::string& path) {
    process.GetPlatform().Error(FileMessage(backuptext::NotSaved, path, PedalFailure(process)).c_str());
    process.Link().SilenceTold();
}

// The settings whose writes failed, read back so that their controls show what the pedal holds.
void ReadBackSettings(BriskoProcess& process, const std::vector<std::uint32_t>& indices) {
    process.ReadBackSettings(indices);
}

// Whether the pedal holds, for each setting whose write failed, the value that was to be
// written: a forced write fails as well where the pedal held the value already. Each is read
// back and shown; false when a read fails or a value differs.
bool PedalHoldsValues(BriskoProcess& process, const std::vector<std::uint32_t>& failed,
                      std::span<const PresetValue> values) {
    for (const std::uint32_t index : failed) {
        const auto value = std::find_if(values.rbegin(), values.rend(), [&](const PresetValue& v) {
            return v.Param == index;
        });
        const Param::LayeredId id = Param::SplitLayer(index);
        ParameterReadResponse reply;
        if (value == values.rend() || !process.ReadDeviceParameter(id.Field, reply))
            return false;
        process.Controls().ShowParameterRead(id.Field, reply, false);
        const std::int16_t held = id.Copy == Param::Layer::Lo   ? reply.Lo
                                  : id.Copy == Param::Layer::Hi ? reply.Hi
                                                                : reply.Value;
        if (held != value->Value)
            return false;
    }
    return true;
}

// A checked preset block onto the pedal's edit buffer, through the controls, and the file's own
// name as the preset's. A pedal that hangs may take writes without effect, so it is asked once
// afterwards whether it still answers: a load whose writes did not all come through is told,
// with what the edit buffer now holds, and keeps the preset's name; the settings whose writes
// failed are read back from a pedal still there, so that the page shows what it holds. False
// then.
bool LoadPresetBlock(BriskoProcess& process, const PresetBlock& block, const std::string& path) {
    BriskoProcess::PedalMark mark = process.Link().Mark();
    const std::uint32_t failedBefore = process.Link().FailedCommands();
    std::vector<std::uint32_t> failed;
    ApplyValues(process, block.Values, ApplyMode::Changed, &failed);
    // A pedal that answers again after writes it only refused is still there: what it holds is
    // read back, and the load told as incomplete.
    if (process.Link().GoneSince(mark))
        AnswersAgain(process, mark);
    // Every write came through, or those that failed found the file's value on the pedal.
    const bool written = process.Link().FailedCommands() == failedBefore ||
                         (!failed.empty() && !process.Link().GoneSince(mark) &&
                          PedalHoldsValues(process, failed, block.Values));
    // A confirming read that a pedal still answering lost on the way says nothing of the
    // writes: it is asked once more.
    std::uint32_t preset = 0;
    const bool confirmed =
        process.GetCurrentPreset(preset) ||
        (written && !process.Link().GoneSince(mark) && process.GetCurrentPreset(preset));
    const bool cut = mark.Connected && (!confirmed || !written || process.Link().GoneSince(mark));
    if (!cut) {
        if (block.NameRead)
            process.FollowPedal().SetPresetTag({block.Identity.Tag, wire::PresetTagLength});
        if (!block.Newer) {
            char name[wire::PresetNameLength + 1];
            NameFromPath(path, name, sizeof name);
            process.FollowPedal().SetPresetName(name);
        }
        return true;
    }
    const char* text = backuptext::PresetLoadIncomplete;
    if (PedalWentAway(process))
        text = backuptext::PresetLoadLost;
    else if (process.Link().GoneSince(mark))
        text = backuptext::PresetLoadCut;
    else
        ReadBackSettings(process, failed);
    process.GetPlatform().Error(FileMessage(text, path).c_str());
    process.Link().SilenceTold();
    return false;
}

// The whole file (with start, only its header), or a message that says why not (false).
bool ReadFileBytes(CCPlatform& ui, const std::string& path, std::vector<std::uint8_t>& bytes,
                   bool start) {
    const platform::ReadFileResult read =
        start ? platform::ReadRegularFileStart(path, bytes, presetfile::FileHeaderSize)
              : platform::ReadRegularFile(path, bytes, LargestFile);
    switch (read.Status) {
    case platform::ReadFileStatus::Read:
        return true;
    case platform::ReadFileStatus::CannotOpen:
        ui.Error(FileMessage(backuptext::CannotOpen, path, std::strerror(read.Error)).c_str());
        return false;
    case platform::ReadFileStatus::CannotRead:
        ui.Error(FileMessage(backuptext::CannotRead, path, std::strerror(read.Error)).c_str());
        return false;
    case platform::ReadFileStatus::NotRegular:
        ui.Error(FileMessage(backuptext::NotRegular, path).c_str());
        return false;
    case platform::ReadFileStatus::TooLarge:
        ui.Error(backuptext::NotValid);
        return false;
    }
    return false;
}

} // namespace

void SanitizeFileName(char* text) {
    for (char* p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte >= 0x80)
            *p = ' ';
        else if (std::strchr("*/:<>?\\|", *p))
            *p = '-';
    }
}

std::string TakeUnfinishedNote(CCPreferenceManager& preferences) {
    platform::SettingsStore& store = preferences.GetStore();
    std::string note;
    if (store.ReadString(preferences.KeyPath, UnfinishedNoteValue, note, 4096) !=
        platform::StoreResult::Ok)
        return {};
    store.DeleteValue(preferences.KeyPath, UnfinishedNoteValue);
    return note;
}

namespace {

// How far the backup got, and why it stopped where it did.
struct BackupRun {
    PresetFileBytes Bytes;
    unsigned Written = 0;
    bool Disconnected = false;
    bool NotFinished = false;
    bool NotTaken = false;
};

// The user's yes to losing the edit buffer's changes, the file chosen and a folder that takes
// it, and the note of the backup about to run; false when the backup does not start.
bool PrepareBackup(BriskoProcess& process, std::string& path, platform::AtomicFile& out) {
    CCPlatform& ui = process.GetPlatform();
    // The backup selects every user preset in turn, which loses the edit buffer's changes:
    // the user is asked first, as a preset selection asks.
    if (!process.ConfirmDiscardEdits(backuptext::BackupDiscardQuestion))
        return false;
    path = "Brisko Backup";
    if (!SaveFileDialog(DialogOwner(process), "Save All (backup)", BackupTypes, BackupTypes, 1,
                        &DialogFolder(), path, true))
        return false;
    // The folder must take the file before the pedal is walked through; the file gets its name
    // only once it is whole, so a stopped backup leaves whatever was there before.
    if (!out.Open(path)) {
        TellNotSaved(ui, path, out);
        return false;
    }
    ui.Info(backuptext::BackupInfo);
    return !platform::TerminationRequested();
}

// The file's header and the chunks that come before the presets: the mapped settings and the
// setlists, as the model holds them.
void WriteBackupHead(BriskoProcess& process, PresetFileBytes& bytes) {
    WriteFileHeader(presetfile::BackupKind, bytes);
    PresetChunk chunk;
    BuildMappedChunk(process, chunk, presetfile::Tag("pret"));
    WriteChunk(chunk, bytes);
    BuildMappedChunk(process, chunk, presetfile::Tag("cust"));
    WriteChunk(chunk, bytes);
    BuildSetlistChunk(process.Pedal().SetlistTable(), chunk);
    WriteChunk(chunk, bytes);
}

// One user slot's block into the file; false when the backup stops there.
bool BackupSlot(BriskoProcess& process, const BriskoProcess::PedalMark& mark, std::uint32_t i,
                BackupRun& run) {
    // A preset just selected carries no edits: whether the block is worth restoring is
    // whether its slot holds a preset, not the edited flag from before the backup.
    // A block any of whose reads (its slot's use, the selection's status, its values,
    // tag and name) did not come through would not be the pedal's: the backup stops
    // there. A slot that holds no preset is not selected: nothing reads its block's
    // values.
    const std::uint32_t failedBefore = process.Link().FailedCommands();
    PresetIdentity identity;
    const auto slot = static_cast<std::uint8_t>(i);
    bool read = process.PresetLists().ReadUserSlotUsed(slot, identity.InUse);
    if (read && identity.InUse) {
        Selection selection = Selection::NoAnswer;
        DoneAfterRetries(process, mark, [&] {
            selection = SelectForBackup(process, FirstUserPreset + i);
            return selection == Selection::Done;
        });
        run.NotFinished = selection == Selection::NotFinished;
        run.NotTaken = selection == Selection::NotTaken;
        read = selection == Selection::Done;
        // The global settings stay as the model holds them: only the preset is read.
        if (read) {
            process.ReadPresetValuesFromDevice();
            read = process.PresetLists().ReadPresetTag(slot, true, identity.Tag) &&
                   process.PresetLists().ReadPresetName(slot, true, identity.Name);
        }
        if (read)
            WritePresetBlock(process, identity, run.Bytes);
    } else if (read) {
        WriteEmptyPresetBlock(process, run.Bytes);
    }
    // A block read while the pedal went away is not the pedal's either.
    return read && process.Link().FailedCommands() == failedBefore &&
           !process.Link().GoneSince(mark);
}

// The pedal read into the file's bytes, slot by slot behind the progress dialog, and put back
// on the preset and mode of the start.
void ReadPedalForBackup(BriskoProcess& process, BackupRun& run) {
    ProgressScope progress(process);
    WriteBackupHead(process, run.Bytes);

    const RememberedState state = Remember(process);
    BriskoProcess::PedalMark mark = process.Link().Mark();
    // The presets are read with the mode off. The mode changes nothing that is read: a
    // pedal that does not take the switch is read all the same, and gets its mode back.
    process.SetMode(false);
    {
        const auto running = process.BeginBackup();
        for (std::uint32_t i = 0; i < presetfile::UserPresets; ++i) {
            if (StopsBeforeStep(process, mark) || !BackupSlot(process, mark, i, run))
                break;
            ++run.Written;
            progress.Set(static_cast<std::int32_t>(i + 1));
        }
    }
    progress.Close();
    // A selection the pedal only refused is told as refused.
    const bool lost = process.Link().GoneSince(mark) && !AnswersAgain(process, mark);
    run.Disconnected = lost && PedalWentAway(process);
    run.NotFinished = run.NotFinished && !lost;
    run.NotTaken = run.NotTaken && !lost;
    PutBack(process, state, lost);
}

// A backup that did not read every slot: told now, or at the next start when the program's
// end stopped it.
void TellBackupStopped(BriskoProcess& process, const BackupRun& run, UnfinishedNote& note,
                       const std::string& path) {
    CCPlatform& ui = process.GetPlatform();
    // Ended by the program's end, the next start tells it.
    if (platform::TerminationRequested()) {
        note.Keep(Format(backuptext::UnfinishedBackupAfter, Presets(run.Written).c_str(),
                         path.c_str()));
        return;
    }
    process.Link().SilenceTold();
    if (run.Disconnected) {
        ShowCount(ui, backuptext::BackupLost, run.Written);
        return;
    }
    const std::string why = run.NotFinished ? Format(backuptext::NotFinished, run.Written)
                            : run.NotTaken  ? Format(backuptext::SelectionRefused, run.Written)
                                            : std::string(PedalFailure(process));
    ui.Error(Format(backuptext::BackupStopped, Presets(run.Written).c_str(), why.c_str()).c_str());
}

} // namespace

void SaveAllBackup(BriskoProcess& process) {
    std::string path;
    platform::AtomicFile out;
    if (!PrepareBackup(process, path, out))
        return;
    UnfinishedNote note(process, Format(backuptext::UnfinishedBackup, path.c_str()));
    BackupRun run;
    ReadPedalForBackup(process, run);
    if (run.Written < presetfile::UserPresets) {
        TellBackupStopped(process, run, note, path);
        return;
    }
    if (!out.Write(run.Bytes.data(), run.Bytes.size()) || !out.Commit())
        TellNotSaved(process.GetPlatform(), path, out);
}

void ExportPreset(BriskoProcess& process) {
    // A pedal that stops answering as its name is read for the dialog is told by the export
    // once the dialog closes, naming the file, or by the polls when the dialog is cancelled.
    const auto leftToExport = process.Link().LeaveSilenceToOperation();
    // The name only offers a file name: a failed read offers the usual one.
    PresetIdentity identity;
    ReadCurrentPresetIdentity(process, identity);
    std::vector<char> name(identity.Name, identity.Name + sizeof identity.Name);
    if (name[0] == '\0') {
        static constexpr char Fallback[] = "Brisko preset";
        name.assign(Fallback, Fallback + sizeof Fallback);
    }
    SanitizeFileName(name.data());
    std::string path = name.data();
    if (!SaveFileDialog(DialogOwner(process), "Export Preset", PresetTypes, PresetTypes, 1,
                        &DialogFolder(), path, true))
        return;
    PresetFileBytes bytes;
    WriteFileHeader(presetfile::PresetKind, bytes);
    // A block whose tag, name or use could not be read is not the pedal's preset: nothing is
    // written, and a file already there stays as it was.
    if (!WritePreset(process, bytes)) {
        TellNotRead(process, path);
        return;
    }
    platform::AtomicFile file;
    if (!file.Open(path) || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
        TellNotSaved(process.GetPlatform(), path, file);
}

void LoadFileDialog(BriskoProcess& process) {
    std::string path;
    if (!OpenFileDialog(DialogOwner(process), "Load File", LoadTypes, LoadTypes, 2,
                        &DialogFolder(), path, true))
        return;
    LoadFile(process, path, LoadSource::Dialog);
}

void LoadFile(BriskoProcess& process, const std::string& path, LoadSource source) {
    CCPlatform& ui = process.GetPlatform();
    // Anything dropped on the window comes here: a file that is not one of ours at all is
    // passed over in silence, whatever its size, so its header is read before anything else.
    // One chosen to be loaded is told.
    // The whole file is read next, and its header checked again: the file may have changed.
    PresetFileHeader header;
    auto ours = [&](const std::vector<std::uint8_t>& bytes) {
        PresetFileReader start(bytes);
        if (!ReadFileHeader(start, header)) {
            ui.Error(backuptext::NotValid);
            return false;
        }
        if (header.Magic != presetfile::FileMagic) {
            if (source == LoadSource::Dialog)
                ui.Error(FileMessage(backuptext::NotOurs, path).c_str());
            return false;
        }
        return true;
    };
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(ui, path, bytes, true) || !ours(bytes) ||
        !ReadFileBytes(ui, path, bytes, false) || !ours(bytes))
        return;
    PresetFileReader file(bytes);
    file.Skip(presetfile::FileHeaderSize);
    if (header.Version > presetfile::FormatVersion) {
        ui.Error(backuptext::Newer);
        return;
    }
    const bool preset = header.IsKind(presetfile::PresetKind);
    if (header.Version == 0 || (!preset && !header.IsKind(presetfile::BackupKind))) {
        ui.Error(FileMessage(backuptext::NotOurs, path).c_str());
        return;
    }

    // The whole file is read and checked before the first question and the first change: a
    // damaged file changes nothing.
    bool newer = false;
    bool deviceError = false;
    std::string unconfirmedText;
    if (preset) {
        PresetBlock block;
        if (!ParsePreset(file, newer, block)) {
            ui.Error(backuptext::NotValid);
            return;
        }
        if (!LoadPresetBlock(process, block, path))
            return;
    } else {
        BackupContents backup;
        if (!ParseBackup(file, newer, backup)) {
            ui.Error(backuptext::NotValid);
            return;
        }
        if (!ui.AskYesNo(backuptext::RestoreQuestion) || !ui.AskYesNo(backuptext::RestoreWarning))
            return;
        RestoreStop stop;
        {
            UnfinishedNote note(process, Format(backuptext::UnfinishedRestore, path.c_str()));
            const bool whole = RestoreBackup(process, backup, deviceError, &stop);
            // Ended by the program's end, the next start tells it.
            if (!whole && platform::TerminationRequested()) {
                note.Keep(Format(backuptext::UnfinishedRestoreAfter, stop.Restored, path.c_str()));
                return;
            }
        }
        // What else there is to say is moot: the restore ended there.
        if (stop.PedalLost) {
            process.Link().SilenceTold();
            ShowCount(ui, stop.Disconnected ? backuptext::RestoreLost : backuptext::RestoreNoAnswer,
                      stop.Restored);
            return;
        }
        unconfirmedText = RestoreUnconfirmedText(stop.Unconfirmed);
    }
    if (newer)
        ui.Error(backuptext::Newer);
    if (!unconfirmedText.empty())
        ui.Error(unconfirmedText.c_str());
}

std::string RestoreUnconfirmedText(const RestoreUnconfirmed& unconfirmed) {
    if (!unconfirmed.Any())
        return {};
    std::vector<std::string> parts;
    if (unconfirmed.Slots.any()) {
        // Runs of slots as "P03 to P05".
        std::string slots;
        for (std::size_t k = 0; k < unconfirmed.Slots.size(); ++k) {
            if (!unconfirmed.Slots[k] || (k > 0 && unconfirmed.Slots[k - 1]))
                continue;
            std::size_t last = k;
            while (last + 1 < unconfirmed.Slots.size() && unconfirmed.Slots[last + 1])
                ++last;
            char run[48]; // room for any two counts, though a slot is below 100
            if (last == k)
                std::snprintf(run, sizeof run, "P%02zu", k);
            else
                std::snprintf(run, sizeof run, "P%02zu to P%02zu", k, last);
            slots += (slots.empty() ? "" : ", ") + std::string(run);
        }
        parts.push_back((unconfirmed.Slots.count() == 1 ? backuptext::UnconfirmedPreset
                                                         : backuptext::UnconfirmedPresets) +
                        slots);
    }
    if (unconfirmed.Globals)
        parts.emplace_back(backuptext::UnconfirmedGlobals);
    if (unconfirmed.Setlists)
        parts.emplace_back(backuptext::UnconfirmedSetlists);
    std::string text = std::string(backuptext::DeviceError) + backuptext::NotConfirmed;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    return text + backuptext::NotConfirmedAdvice;
}

namespace {

// Deletes a user preset and waits for the pedal's done; one that may have been lost is told by
// the slot itself.
bool DeleteConfirmed(BriskoProcess& process, std::uint8_t slot) {
    const std::uint32_t failedBefore = process.Link().FailedReads();
    process.DeleteUserPreset(slot);
    if (process.WaitDeviceDone())
        return true;
    bool used = true;
    return ReplyLostSince(process, failedBefore) &&
           process.PresetLists().ReadUserSlotUsed(slot, used) && !used;
}

// What the restore knows, from slot to slot, of the pedal's edit buffer and its preset lists.
struct RestoreSlots {
    // What the pedal's edit buffer holds is known only after a confirmed store, where it holds
    // the block just stored and the controls show it: the next block's values are sent where
    // they differ. Until then, and for good once a write to it failed (its control shows a
    // value the pedal does not hold), every value is sent, whatever the control showed.
    bool EditBufferKnown = false;
    bool EditBufferWriteFailed = false;
    // A slot whose store or delete was not confirmed may hold anything: the preset lists are
    // then read again at the end.
    bool ListsUnknown = false;
};

// Every global is sent, whatever its control showed: the pedal may have changed since the
// last poll. One whose write failed shows the file's value: it is read back at the end, and
// is given back here.
std::vector<std::uint32_t> RestoreGlobals(BriskoProcess& process, const BackupContents& backup,
                                          RestoreUnconfirmed& unconfirmed) {
    std::vector<std::uint32_t> failedGlobals;
    if (backup.HasGlobals) {
        ApplyValues(process, backup.Globals, ApplyMode::Forced, &failedGlobals);
        if (!failedGlobals.empty() && PedalHoldsValues(process, failedGlobals, backup.Globals))
            failedGlobals.clear();
        unconfirmed.Globals = !failedGlobals.empty();
    }
    return failedGlobals;
}

void RestoreSetlists(BriskoProcess& process, const BackupContents& backup,
                     RestoreUnconfirmed& unconfirmed) {
    if (!backup.HasSetlists)
        return;
    // The model takes each slot the pedal took; only where a write failed is the pedal
    // asked what it holds.
    if (!ApplySetlistRecords(process, backup.Setlists)) {
        // A slot write fails as well where the pedal held the value already: the setlists
        // read back whole and holding the backup's are confirmed.
        const std::uint32_t failedBefore = process.Link().FailedCommands();
        process.ReadSetlistsFromDevice();
        unconfirmed.Setlists = process.Link().FailedCommands() != failedBefore ||
                               !ModelHoldsSetlistRecords(process.Pedal(), backup.Setlists);
    }
    process.ShowSetlist();
}

// A block in use: its values into the edit buffer, stored in its slot. Whether the pedal
// confirmed both.
bool StoreSlot(BriskoProcess& process, const BriskoProcess::PedalMark& mark, std::uint8_t slot,
               const PresetBlock& block, RestoreSlots& slots) {
    std::vector<std::uint32_t> failed;
    ApplyValues(process, block.Values,
                slots.EditBufferKnown ? ApplyMode::Changed : ApplyMode::Forced, &failed);
    const bool valuesHeld = failed.empty() || PedalHoldsValues(process, failed, block.Values);
    if (!valuesHeld)
        slots.EditBufferWriteFailed = true;
    const bool stored = DoneAfterRetries(process, mark, [&] {
        return process.StorePreset(slot, block.Identity.Tag, block.Identity.Name) &&
               process.WaitDeviceDone();
    });
    if (stored)
        process.PresetLists().SetKnownUserPreset(slot, true, block.Identity.Tag,
                                                 block.Identity.Name);
    else
        slots.ListsUnknown = true;
    slots.EditBufferKnown = stored && !slots.EditBufferWriteFailed;
    return stored && valuesHeld;
}

// An unused block: the slot emptied where it holds a preset. Whether the pedal confirmed it.
bool EmptySlot(BriskoProcess& process, const BriskoProcess::PedalMark& mark, std::uint8_t slot,
               RestoreSlots& slots) {
    // An answer lost on the way is asked for once more while the pedal stays: a slot
    // whose use is not known is not confirmed.
    PresetLists& lists = process.PresetLists();
    bool used = false;
    const bool asked = lists.ReadUserSlotUsed(slot, used) ||
                       (!process.Link().GoneSince(mark) && lists.ReadUserSlotUsed(slot, used));
    const bool confirmed = asked && used ? DeleteConfirmed(process, slot) : asked;
    if (confirmed)
        lists.SetKnownUserPreset(slot, false, "", "");
    else
        slots.ListsUnknown = true;
    return confirmed;
}

// The backup's blocks into the user slots, in order; false when the restore stops before the
// last (a pedal gone that does not answer again, or the program's end).
bool RestorePresets(BriskoProcess& process, const BackupContents& backup,
                    BriskoProcess::PedalMark& mark, ProgressScope& progress, RestoreStop& ended,
                    RestoreSlots& slots) {
    // A backup holds a block for each of the 100 user slots, no more.
    const std::size_t blocks = std::min(backup.Presets.size(), presetfile::UserPresets);
    bool retried = false;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        if (StopsBeforeStep(process, mark))
            return false;
        const auto slot = static_cast<std::uint8_t>(i);
        const PresetBlock& block = backup.Presets[i];
        // A block of a newer version, or one whose "name" chunk was not understood, says
        // nothing sure about its slot: the pedal's preset there stays as it is. An unused
        // block's values are nobody's: the slot is emptied where it holds a preset.
        bool confirmed = true;
        if (block.NameRead && block.Identity.InUse)
            confirmed = StoreSlot(process, mark, slot, block, slots);
        else if (block.NameRead)
            confirmed = EmptySlot(process, mark, slot, slots);
        // A slot whose step the pedal went away in is not done; what it did not confirm
        // then is the lost pedal's message, not this one.
        if (process.Link().GoneSince(mark)) {
            if (!AnswersAgain(process, mark))
                return false;
            // A pedal that answers again is given the slot's step once more.
            if (!retried) {
                retried = true;
                --i;
                continue;
            }
            confirmed = false;
            slots.ListsUnknown = true;
        }
        retried = false;
        if (!confirmed)
            ended.Unconfirmed.Slots.set(i);
        ended.Restored = i + 1;
        progress.Set(static_cast<std::int32_t>(i + 1));
    }
    return true;
}

// The preset lists are built from what was stored and emptied; when a slot's outcome is
// not known they are read again, and a pedal lost is read whole when it returns.
void RestorePresetLists(BriskoProcess& process, bool pedalLost, bool listsUnknown) {
    if (pedalLost)
        process.PresetLists().InvalidatePresetLists();
    else if (listsUnknown)
        process.PresetLists().RefreshPresetLists();
    else
        process.PresetLists().RebuildPresetMenus();
}

} // namespace

bool RestoreBackup(BriskoProcess& process, const BackupContents& backup, bool& deviceError,
                   RestoreStop* stop) {
    ProgressScope progress(process);
    const RememberedState state = Remember(process);
    BriskoProcess::PedalMark mark = process.Link().Mark();
    RestoreStop ended;
    // The stores are made with the mode off. The mode changes nothing that is restored: a
    // pedal that does not take the switch is restored all the same, and gets its mode back.
    if (process.Pedal().IsConnected())
        process.SetMode(false);

    const std::vector<std::uint32_t> failedGlobals =
        RestoreGlobals(process, backup, ended.Unconfirmed);
    RestoreSetlists(process, backup, ended.Unconfirmed);
    RestoreSlots slots;
    const bool result = RestorePresets(process, backup, mark, progress, ended, slots);

    progress.Close();
    ended.PedalLost = process.Link().GoneSince(mark);
    RestorePresetLists(process, ended.PedalLost, slots.ListsUnknown);
    ended.Disconnected = ended.PedalLost && PedalWentAway(process);
    PutBack(process, state, ended.PedalLost);
    if (!process.Link().GoneSince(mark))
        ReadBackSettings(process, failedGlobals);
    deviceError = deviceError || ended.Unconfirmed.Any();
    if (stop)
        *stop = ended;
    return result;
}

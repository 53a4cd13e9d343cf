#pragma once

#include <bitset>
#include <string>

class BriskoProcess;
struct BackupContents;

// The device model's file operations: the full backup of the pedal, the export of the current
// preset, and the loading of a preset or backup file (chosen in a dialog or dropped on the
// window), which for a backup restores the whole pedal. Each runs to its end on the window
// thread; files are written whole under a temporary name and only then take the chosen one.

// Every user preset, the setlists and the global settings into a "brisko_all" file.
void SaveAllBackup(BriskoProcess& process);
// The current preset into a "brisko" file.
void ExportPreset(BriskoProcess& process);
// Asks for a file and loads it.
void LoadFileDialog(BriskoProcess& process);
// Where a file to load comes from: a file dropped on the window that is not one of ours at all
// is passed over in silence; one chosen in the dialog is told.
enum class LoadSource { Dialog, Drop };
// A preset file goes to the edit buffer; a backup, after two questions, restores the pedal.
// The whole file is read and checked first: a damaged one is refused and changes nothing.
void LoadFile(BriskoProcess& process, const std::string& path,
              LoadSource source = LoadSource::Drop);
// What of a restore the pedal did not confirm: the user slots whose store or delete it did not
// report done (or whose values did not all reach its edit buffer before the store, or whose use
// could not be read), and whether a write of a global setting or of a setlist slot failed.
struct RestoreUnconfirmed {
    std::bitset<100> Slots;
    bool Globals = false;
    bool Setlists = false;
    bool Any() const { return Slots.any() || Globals || Setlists; }
};
// The message that ends a restore the pedal did not confirm whole: the device error, then
// what it did not confirm. Empty when it confirmed everything.
std::string RestoreUnconfirmedText(const RestoreUnconfirmed& unconfirmed);
// How far a restore got when the pedal went away in the middle of it, and what it did not
// confirm.
struct RestoreStop {
    bool PedalLost = false;    // gone, or no longer answering
    bool Disconnected = false; // gone: its interface closed
    unsigned Restored = 0;     // user slots done before it stopped
    RestoreUnconfirmed Unconfirmed;
};
// A checked backup onto the pedal: the global settings, the setlists, then one step per user
// slot. True when every step was taken; a pedal that goes away, or a request to end the
// program, stops it before the next slot. deviceError is set when the pedal did not confirm
// everything (the stop then says what).
bool RestoreBackup(BriskoProcess& process, const BackupContents& backup, bool& deviceError,
                   RestoreStop* stop = nullptr);
// Makes a text usable as a file name in place: control and non-ASCII bytes become blanks, and
// * / : < > ? \ | hyphens. The length stays.
void SanitizeFileName(char* text);

class CCPreferenceManager;
// The note a backup or restore that the program's end cut short left for the next start: its
// text, empty when there is none. Taking it clears it, so that it is told once.
std::string TakeUnfinishedNote(CCPreferenceManager& preferences);

namespace backuptext {
inline constexpr char BackupDiscardQuestion[] =
    "The current preset has been edited. The backup reads every user preset from the Brisko, "
    "which discards these changes.\n\nDo you want to discard changes and make the backup?";
inline constexpr char BackupInfo[] =
    "During backup, do not touch the controls on the Brisko, and wait until the operation is "
    "complete.";
inline constexpr char NotValid[] =
    "The file is not valid or it may be corrupt. It could not be processed.";
inline constexpr char Newer[] =
    "This file requires a newer version of this application. It could not be processed "
    "completely.";
inline constexpr char RestoreQuestion[] =
    "You are loading a complete backup of the Brisko. This will replace all your presets with "
    "those from the backup.\n\nAre you sure you want to do this?";
inline constexpr char RestoreWarning[] =
    "During backup restore, do not touch the controls on the Brisko, and wait until the "
    "operation is complete.\n\nDo you want to continue?";
inline constexpr char DeviceError[] =
    "An error occured on the Brisko during loading, so the operation may not be complete.";
// After the device error, what the pedal did not confirm: a list of the parts below, joined by
// "; ", then a full stop and the advice.
inline constexpr char NotConfirmed[] = "\n\nNot confirmed by the Brisko: ";
inline constexpr char NotConfirmedAdvice[] = ". Load the backup again to restore them.";
// Followed by the user presets, "P07" or "P03 to P05", joined by ", ".
inline constexpr char UnconfirmedPreset[] = "user preset ";
inline constexpr char UnconfirmedPresets[] = "user presets ";
inline constexpr char UnconfirmedGlobals[] = "the global settings";
inline constexpr char UnconfirmedSetlists[] = "the setlists";
// Followed by the file's name and, where there is one, the system's reason.
inline constexpr char CannotOpen[] = "The file \"%s\" could not be opened: %s.";
inline constexpr char CannotRead[] = "The file \"%s\" could not be read: %s.";
inline constexpr char NotRegular[] =
    "The file \"%s\" could not be loaded: it is not a regular file but a folder, a pipe, a "
    "device or a socket.";
inline constexpr char NotOurs[] = "The file \"%s\" is not a Brisko preset or backup file.";
inline constexpr char NotSaved[] =
    "The file \"%s\" could not be saved: %s. Nothing was written to it.";
// Followed by the presets that were read ("1 preset", "37 presets") and why it stopped.
inline constexpr char BackupStopped[] = "The backup stopped after %s: %s. The file was not saved.";
// Why a backup, an export or a preset load was cut short, while the pedal is still there.
inline constexpr char StoppedAnswering[] = "the Brisko stopped answering";
inline constexpr char ReadFailed[] = "a read from the Brisko failed";
// Followed by the user preset it did not finish selecting, or did not take the selection of, as
// P00..P99.
inline constexpr char NotFinished[] = "the Brisko did not finish selecting preset P%02u in time";
inline constexpr char SelectionRefused[] = "the Brisko did not take the selection of preset P%02u";
inline constexpr char Disconnected[] = "the Brisko was disconnected";
inline constexpr char NoPedal[] = "no Brisko is connected";
// A preset file whose values did not all reach the pedal; followed by the file's name.
inline constexpr char PresetLoadCut[] =
    "The Brisko stopped answering while the preset file \"%s\" was loaded: its edit buffer "
    "holds only part of the file. Load the file again once the Brisko answers.";
inline constexpr char PresetLoadLost[] =
    "The Brisko was disconnected while the preset file \"%s\" was loaded: its edit buffer "
    "holds only part of the file. Load the file again once it is connected.";
inline constexpr char PresetLoadIncomplete[] =
    "Not every setting of the preset file \"%s\" reached the Brisko: its edit buffer holds "
    "only part of the file. Load the file again.";
// Followed by the number of presets that were read, or restored.
inline constexpr char BackupLost[] =
    "The Brisko was disconnected during the backup, after %u of 100 presets. The file was not "
    "saved.";
inline constexpr char RestoreLost[] =
    "The Brisko was disconnected during the restore, after %u of 100 presets. Load the backup "
    "again once it is connected.";
inline constexpr char RestoreNoAnswer[] =
    "The Brisko stopped answering during the restore, after %u of 100 presets. Load the backup "
    "again once it answers.";
// Left in the settings store while a backup or restore runs, and told at the next start when
// the program ended before the operation did. Followed by the file's name; the second form of
// each also by how far it got.
inline constexpr char UnfinishedBackup[] =
    "The last backup was not finished: the editor was ended during it, and the file \"%s\" was "
    "not saved. The Brisko may be on another preset, with its mode off.";
inline constexpr char UnfinishedBackupAfter[] =
    "The last backup was not finished: the editor was ended after %s, and the file \"%s\" was "
    "not saved.";
inline constexpr char UnfinishedRestore[] =
    "The last restore was not finished: the editor was ended during it. The Brisko holds only "
    "part of the backup \"%s\" and its mode may be off: load the backup again.";
inline constexpr char UnfinishedRestoreAfter[] =
    "The last restore was not finished: the editor was ended after %u of 100 presets. The Brisko "
    "holds only part of the backup \"%s\" and its mode may be off: load the backup again.";
} // namespace backuptext

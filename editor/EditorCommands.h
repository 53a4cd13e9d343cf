#pragma once

// The texts of the editor's commands: their questions and the reasons they report. The commands'
// ids are in model/EditorIds.h.

inline constexpr char DiscardQuestion[] =
    "Do you want to discard any changes you have made\nand return to the current preset?";
inline constexpr char DiscardFailedMessage[] =
    "The changes to the current preset could not be discarded: the Brisko did not answer.";
inline constexpr char DeleteQuestion[] = "Do you want to delete the current preset?";
// Followed by the preset's name, its user slot and one of the reasons below.
inline constexpr char StoreFailedMessage[] = "The preset \"%s\" could not be stored in P%02u: %s.";
inline constexpr char StoreNoAnswerReason[] = "the Brisko did not answer";
inline constexpr char StoreRefusedReason[] = "the Brisko refused it";
inline constexpr char StoreNotFinishedReason[] = "the Brisko did not finish storing it";
// Followed by the preset's name and its user slot: the pedal holds it, but said the store failed.
inline constexpr char StoreUnconfirmedMessage[] =
    "The preset \"%s\" is in P%02u, but the Brisko reported a failure while storing it.\n\nNot "
    "confirmed by the Brisko: its settings. Store it again to be sure.";
// Followed by the preset's name and its user slot: the pedal's end of the store was not seen,
// and it could not be read back to tell.
inline constexpr char StoreNotConfirmedMessage[] =
    "The Brisko did not confirm storing the preset \"%s\" in P%02u.\n\nNot confirmed by the "
    "Brisko: the store. The editor reads the Brisko again and shows what it holds; store the "
    "preset again to be sure.";
// Followed by the settings file and the reason.
inline constexpr char SettingsNotSavedMessage[] =
    "The settings could not be saved to %s: %s.\n\nChanges to them last only until the program "
    "ends.";

#pragma once

#include <cstdint>

#include "model/ParameterIndex.h"

// The editor's commands: the ids of the controls whose value changes the editor acts on itself
// (title-bar buttons, tabs, the action buttons of the main page and the store dialog). The
// value of the change is the command's argument.
enum EditorCommand : uint32_t {
    CmdMainTab = 301,
    CmdModuleTab = 302,
    CmdWebSite = 305,
    CmdClose = 308,
    CmdTopmost = 309,
    CmdMinimise = 310,
    CmdExportOrSaveAll = 311,
    CmdFirmwareFile = 312,
    CmdPresetUp = 314,
    CmdPresetDown = 315,
    CmdStoreOk = 316,
    CmdStoreCancel = 317,
    CmdLoad = 323,
    CmdStore = 324,
    CmdDiscard = 325,
    CmdDelete = 326,
    CmdFactoryReset = 327,
};

// An id in the commands' range that no command has: the tab button that is built only to be
// measured.
constexpr uint32_t TabProbeId = 307;

// Value changes of these ids reach the editor's own commands.
constexpr uint32_t FirstEditorCommand = CmdMainTab;
constexpr uint32_t LastEditorCommand = 328;
// Ids below this are parameters of the device model.
constexpr uint32_t FirstNonParameterId = Param::Capacity;
static_assert(FirstEditorCommand >= FirstNonParameterId,
              "The parameter ids (the settings, the Lo and Hi copies of the layered ones, the "
              "setlist editor's) now reach the editor's commands: a tab or button would edit a "
              "parameter instead. Move DisplayOnlyId (PageLayout.h), the preference ids (CPrefs) "
              "and the editor commands above Param::Capacity, keeping their order.");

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

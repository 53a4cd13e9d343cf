#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "model/ParameterIndex.h"

// The ids after the parameters, all of them: the page's display-only objects, the editor's two
// preferences and the editor's commands. A control with one of them edits no parameter.
//
// They lie at 295 and up while the parameters end below 295; when new settings reach that far,
// all of them move up together, by as many ids as the parameters then pass 295, so that a new
// setting is still one name in ParameterIndex.h and one row of the setting table.
inline constexpr std::uint32_t EditorIdShift = Param::Capacity > 295 ? Param::Capacity - 295 : 0;

enum EditorId : std::uint32_t {
    // The main page's captions, displays, indicators and meters: their changes reach neither a
    // parameter nor a command.
    DisplayOnlyId = 295 + EditorIdShift,

    // The preferences "Pot Control" and "Topmost", and the toggles that edit them. The settings
    // store keeps them by name, not by id.
    PotControlId = 297 + EditorIdShift,
    TopmostId = 298 + EditorIdShift,

    // The editor's commands: the ids of the controls whose value changes the editor acts on
    // itself (title-bar buttons, tabs, the action buttons of the main page and the store
    // dialog). The value of the change is the command's argument. The ids between them are
    // commands that do nothing.
    CmdMainTab = 301 + EditorIdShift,
    CmdModuleTab = 302 + EditorIdShift,
    CmdWebSite = 305 + EditorIdShift,
    // In the commands' range but no command: the tab button that is built only to be measured.
    TabProbeId = 307 + EditorIdShift,
    CmdClose = 308 + EditorIdShift,
    CmdTopmost = 309 + EditorIdShift,
    CmdMinimise = 310 + EditorIdShift,
    CmdExportOrSaveAll = 311 + EditorIdShift,
    CmdFirmwareFile = 312 + EditorIdShift,
    // The preset buttons; the device model also makes a switch of each id, which the parameter
    // manager never holds.
    CmdPresetUp = 314 + EditorIdShift,
    CmdPresetDown = 315 + EditorIdShift,
    CmdStoreOk = 316 + EditorIdShift,
    CmdStoreCancel = 317 + EditorIdShift,
    CmdLoad = 323 + EditorIdShift,
    CmdStore = 324 + EditorIdShift,
    CmdDiscard = 325 + EditorIdShift,
    CmdDelete = 326 + EditorIdShift,
    CmdFactoryReset = 327 + EditorIdShift,
    // The last id whose value changes reach the editor's commands.
    LastEditorCommand = 328 + EditorIdShift,
};

// Ids below this are parameters of the device model.
inline constexpr std::uint32_t FirstNonParameterId = Param::Capacity;
// Value changes of the ids from this one to LastEditorCommand reach the editor's commands.
inline constexpr std::uint32_t FirstEditorCommand = CmdMainTab;

namespace editorids {

// Every id above: a new one is added here too.
inline constexpr EditorId All[] = {
    DisplayOnlyId,      PotControlId,      TopmostId,   CmdMainTab,    CmdModuleTab,
    CmdWebSite,         TabProbeId,        CmdClose,    CmdTopmost,    CmdMinimise,
    CmdExportOrSaveAll, CmdFirmwareFile,   CmdPresetUp, CmdPresetDown, CmdStoreOk,
    CmdStoreCancel,     CmdLoad,           CmdStore,    CmdDiscard,    CmdDelete,
    CmdFactoryReset,    LastEditorCommand,
};

constexpr bool AllDistinct() {
    for (std::size_t i = 0; i < std::size(All); ++i)
        for (std::size_t j = i + 1; j < std::size(All); ++j)
            if (All[i] == All[j])
                return false;
    return true;
}

constexpr bool AllAboveTheParameters() {
    for (EditorId id : All)
        if (id < FirstNonParameterId)
            return false;
    return true;
}

} // namespace editorids

static_assert(editorids::AllDistinct(),
              "Two of the ids after the parameters are one number: one control would act as both.");
static_assert(editorids::AllAboveTheParameters(),
              "One of the ids after the parameters lies among the parameters: its control would "
              "edit a parameter.");

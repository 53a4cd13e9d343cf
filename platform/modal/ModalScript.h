#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/CCRect.h"
#include "platform/modal/FileDialog.h"
#include "platform/modal/ModalTypes.h"
#include "platform/modal/PopupMenu.h"

// The headless backend's message boxes, menus and file dialogs answer from a script that the
// test sets up, and record what they were asked. Each piece still opens a (headless) window and
// runs the nested loop until its answer is due, so timers go on ticking meanwhile. A piece with
// no scripted answer left gives the dismissing answer (Cancel, No, 0, cancelled).
namespace platform::headless {

struct MessageBoxCall {
    WindowId Owner = NoWindow;
    std::string Caption;
    std::string Text;
    BoxStyle Style = BoxStyle::OkInfo;
};

struct MenuCall {
    WindowId Owner = NoWindow;
    CCPoint Screen;
    std::vector<PopupMenuItem> Items;
};

// What the user does in a file dialog, in this order: types a name (replacing the offered one),
// picks another type (counted from 1; the dialog's hook runs), then accepts or cancels, AfterMs
// after the dialog opened. The chosen file lies in Folder, or in the dialog's start folder when
// Folder is empty; a typed absolute path stands for itself.
struct FileDialogAnswer {
    std::optional<std::string> Typed;
    uint32_t SelectType = 0;
    bool Accept = true;
    std::string Folder;
    uint32_t AfterMs = 0;
};

struct FileDialogCall {
    FileDialogMode Mode = FileDialogMode::Open;
    WindowId Owner = NoWindow;
    std::string Title;
    std::vector<FileDialogType> Types;
    std::string DefaultExtension;
    std::string StartFolder;
    std::string OfferedName;
};

// Answers are used in the order they were scripted; afterMs is the time the user takes.
void ScriptMessageBox(BoxAnswer answer, uint32_t afterMs = 0);
// 0 dismisses the menu.
void ScriptMenuChoice(uint32_t command, uint32_t afterMs = 0);
void ScriptFileDialog(FileDialogAnswer answer);
// Lets the file dialogs run the chooser programs as on the desktop (a test puts a stand-in on
// PATH); their boxes stay scripted.
void UseChooserPrograms(bool use);
// Lets the message boxes and menus open their drawn windows as on the desktop, for tests that
// drive them with injected input.
void UseDrawnModals(bool use);

std::vector<MessageBoxCall> MessageBoxCalls();
std::vector<MenuCall> MenuCalls();
std::vector<FileDialogCall> FileDialogCalls();
// Forgets every scripted answer and every record.
void ResetModalScript();

} // namespace platform::headless

namespace platform::detail {

struct ScriptedBox {
    BoxAnswer Answer;
    uint32_t AfterMs;
};
struct ScriptedMenu {
    uint32_t Command;
    uint32_t AfterMs;
};

std::optional<ScriptedBox> TakeScriptedBox(const headless::MessageBoxCall& call);
std::optional<ScriptedMenu> TakeScriptedMenu(const headless::MenuCall& call);
std::optional<headless::FileDialogAnswer>
TakeScriptedFileDialog(const headless::FileDialogCall& call);
// True when the file dialogs answer from the script (headless, chooser programs not asked for).
bool FileDialogsScripted();
// True when the message boxes and menus answer from the script (headless, drawn ones not asked
// for).
bool ModalsScripted();

// Runs the nested loop that blocks owner for afterMs of the backend's clock. A window of the
// piece's own carries the timer that ends the wait, so the loop never waits for nothing.
// False when the wait was cut short (a quit or a termination request): the piece is then
// cancelled, whatever the script says.
bool WaitScripted(WindowId owner, uint32_t afterMs);

} // namespace platform::detail

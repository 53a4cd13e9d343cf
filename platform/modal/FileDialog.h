#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modal/ModalTypes.h"

namespace platform {

enum class FileDialogMode { Open, Save };

// One entry of the dialog's type list: what the user reads ("brisko (*.brisko)") and the
// pattern it stands for ("*.brisko").
struct FileDialogType {
    std::string Entry;
    std::string Pattern;
    bool operator==(const FileDialogType&) const = default;
};

// What the dialog tells its hook about. Init comes once, before the user sees anything;
// TypeChange whenever the user picks another type.
enum class FileDialogNotice { Init, TypeChange };

// The part of an open dialog that its hook may read and change.
struct FileDialogState {
    // The type list as the caller built it: entry, pattern, entry, pattern, ... each ended by
    // a zero, the whole ended by one more zero.
    std::string_view Filter;
    std::string_view DefaultExtension;
    // The selected type, counted from 1.
    uint32_t TypeIndex = 1;
    // The text of the dialog's file-name box.
    std::string NameBox;
};

using FileDialogHookProc = std::function<int(FileDialogState& state, FileDialogNotice notice)>;

struct FileDialogRequest {
    FileDialogMode Mode = FileDialogMode::Open;
    WindowId Owner = 0;
    std::string Title;
    std::string Filter;
    std::string DefaultExtension;
    // Where the dialog starts; empty lets the layer choose (the folder of the last choice).
    std::string InitialDirectory;
    // The name offered in the name box; it is cleaned before it is shown.
    std::string InitialName;
    // Title of the error box shown when no chooser program is installed.
    std::string ErrorCaption;
    FileDialogHookProc Hook;
};

// Splits the zero-separated type list into its entries; a trailing entry without a pattern is
// dropped.
std::vector<FileDialogType> ParseFileDialogFilter(std::string_view filter);

// A name the program suggests must not lead the dialog out of its folder or hide the file:
// path separators are dropped and leading dots removed.
std::string CleanSuggestedName(std::string_view name);

// True when the last path element ends in an extension of its own: a dot that does not start
// the name, followed by characters without a space ("x.txt", not "Vol. 2" or ".hidden").
bool HasOwnExtension(std::string_view path);

// The chosen path with the default extension appended when the name carries no extension: a
// name the user gave another extension is kept as chosen, while a dot of the name itself
// ("Vol. 2") still gets it, so that the program finds the file again under its type. The
// dialog's types do not change the rule: any extension the user gave is the user's choice.
std::string WithDefaultExtension(std::string_view path, std::string_view defaultExtension,
                                 const std::vector<FileDialogType>& types);

// The directory part of an absolute path ("/a/b" of "/a/b/c"; "/" of "/c"); empty when the
// path holds no separator.
std::string DirectoryOfPath(std::string_view path);

// The argument vectors of the desktop's choosers. Every argument is its own element; nothing
// goes through a shell. A chooser given the desktop's id of the owner (GetDesktopWindowId)
// stands over the owner as its modal dialog.
std::vector<std::string> ZenityArguments(FileDialogMode mode, std::string_view title,
                                         std::string_view startPath,
                                         const std::vector<FileDialogType>& types,
                                         uint64_t owner = 0);
std::vector<std::string> KdialogArguments(FileDialogMode mode, std::string_view title,
                                          std::string_view startPath,
                                          const std::vector<FileDialogType>& types,
                                          uint64_t owner = 0);

// Runs the dialog: the chooser program (or the test script), then the layer's own rules. On
// true, path holds the chosen full path. A save asks before it replaces an existing file,
// after the default extension has been appended; an open requires the file to exist.
bool ShowFileDialog(const FileDialogRequest& request, std::string& path);

// Keeps the folder of the last chosen file between runs, as a text value of that name under the
// key in the user's settings store; until this is called (or with an empty key) it is kept for
// the run only. A dialog without an initial folder of its own opens there.
void KeepFileDialogFolderIn(std::string key, std::string valueName);

// The folder of the last chosen file, as kept; empty when there is none.
std::string LastFileDialogFolder();

} // namespace platform

#include "framework/CCPlatform.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/CCMsg.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "platform/Folders.h"
#include "platform/Programs.h"
#include "platform/Window.h"
#include "platform/modal/MessageBox.h"

namespace {

CCApplicationNameSource NameSource = nullptr;

// The cursor state of endless drags, shared by every manager and control. The flag mirrors
// whether this module has hidden the cursor, so the system's counter moves at most one step.
bool CursorShown = true;
CCPoint DragAnchor;

// File names the dialogs hand back are at most this long, terminator included.
constexpr size_t FileNameCapacity = 260;

platform::BoxAnswer AskBox(CCPlatformHost* host, const char* suffix, const char* text,
                           platform::BoxStyle style) {
    EndDragForModal();
    const platform::WindowId owner = host ? host->GetPlatformWindow() : platform::NoWindow;
    CCNestedLoopScope nested(host);
    const std::string caption = GetApplicationName() + suffix;
    return platform::ShowMessageBox(owner, caption, text ? text : "", style);
}

void ShowCursorFromHidden(CCPoint screen) {
    platform::EndEndlessDrag(screen);
    platform::WarpCursor(screen);
    platform::ShowCursor(true);
    CursorShown = true;
}

bool RunFileDialog(platform::FileDialogMode mode, platform::WindowId owner, const char* title,
                   const char* const* extensions, const char* const* descriptions, unsigned count,
                   std::string* directory, std::string& file, bool remember) {
    EndDragForModal();
    platform::FileDialogRequest request;
    request.Mode = mode;
    request.Owner = owner;
    request.Title = title ? title : "";
    request.Filter = BuildFileDialogFilter(extensions, descriptions, count);
    if (count > 0 && extensions && extensions[0])
        request.DefaultExtension = extensions[0];
    if (directory)
        request.InitialDirectory = *directory;
    if (mode == platform::FileDialogMode::Open && !remember)
        file.clear();
    request.InitialName = file;
    request.ErrorCaption = GetApplicationName() + " Error";
    request.Hook = FileDialogHook;

    std::string chosen;
    if (!platform::ShowFileDialog(request, chosen))
        return false;
    file = chosen;
    if (remember && directory)
        GetDirectoryPart(chosen.c_str(), *directory, false);
    return true;
}

} // namespace

void SetApplicationNameSource(CCApplicationNameSource source) {
    NameSource = source;
}

std::string GetApplicationName() {
    return NameSource ? NameSource() : std::string();
}

platform::WindowId CCPlatform::Window() const {
    return Manager ? Manager->GetPlatformWindow() : platform::NoWindow;
}

unsigned CCPlatform::SetTimer(unsigned id, unsigned milliseconds) {
    return platform::SetTimer(Window(), id, milliseconds) ? id : 0;
}

unsigned CCPlatform::KillTimer(unsigned id) {
    return platform::KillTimer(Window(), id) ? 1 : 0;
}

void CCPlatform::BeforeTick(unsigned id) {
    if (IsOneShotTimer(id))
        KillTimer(id);
}

bool CCPlatform::Confirm(const char* text) {
    return AskBox(Manager, " Warning", text, platform::BoxStyle::OkCancelWarning) ==
           platform::BoxAnswer::Ok;
}

bool CCPlatform::AskYesNo(const char* text) {
    return AskBox(Manager, "", text, platform::BoxStyle::YesNoInfo) == platform::BoxAnswer::Yes;
}

int CCPlatform::Error(const char* text) {
    return platform::BoxAnswerCode(AskBox(Manager, " Error", text, platform::BoxStyle::OkError));
}

int CCPlatform::Info(const char* text) {
    return platform::BoxAnswerCode(AskBox(Manager, " Info", text, platform::BoxStyle::OkInfo));
}

void CCPlatform::ShowCursorAtClient(int32_t x, int32_t y) {
    if (CursorShown)
        return;
    ShowCursorFromHidden(platform::ClientToScreen(Window(), {x, y}));
}

void CCPlatform::GetCursorClientPos(CCPoint* point) {
    if (point)
        *point = platform::ScreenToClient(Window(), platform::GetCursorScreenPos());
}

void HideCursor(int32_t screenX, int32_t screenY) {
    DragAnchor = {screenX, screenY};
    if (!CursorShown)
        return;
    platform::ShowCursor(false);
    // Relative motion keeps the drag going where the desktop refuses to warp the pointer.
    platform::BeginEndlessDrag(DragAnchor);
    CursorShown = false;
}

void GetMouseDelta(CCPoint* delta, const CCMouseMsg* message) {
    if (!delta || !message)
        return;
    delta->x = message->ScreenX - DragAnchor.x;
    delta->y = message->ScreenY - DragAnchor.y;
}

int SetCursorPosition(int32_t screenX, int32_t screenY) {
    return platform::WarpCursor({screenX, screenY}) ? 1 : 0;
}

void ShowCursorAt(int32_t screenX, int32_t screenY) {
    if (!CursorShown)
        ShowCursorFromHidden({screenX, screenY});
}

void ShowCursorAgain() {
    if (!CursorShown)
        ShowCursorFromHidden(platform::GetCursorScreenPos());
}

void GetCursorScreenPos(CCPoint* point) {
    if (point)
        *point = platform::GetCursorScreenPos();
}

bool IsCursorShown() {
    return CursorShown;
}

void EndDragForModal() {
    // Where the drag began, as its own release would show it.
    ShowCursorAt(DragAnchor.x, DragAnchor.y);
    const platform::WindowId holder = platform::GetMouseCapture();
    if (holder == platform::NoWindow)
        return;
    platform::SetMouseCapture(holder, false);
    platform::Event lost;
    lost.Type = platform::EventType::CaptureLost;
    lost.Window = holder;
    platform::PostEvent(std::move(lost));
}

void SetCursorById(uint32_t id) {
    switch (id) {
    case 0:
        platform::SetCursor(platform::SystemCursor::Arrow);
        return;
    case 304:
        platform::SetCursor(platform::SystemCursor::SizeWE);
        return;
    case 305:
        platform::SetCursor(platform::SystemCursor::SizeNS);
        return;
    case 306:
        platform::SetCursor(platform::SystemCursor::Hand);
        return;
    default:
        // An id the program carries no cursor for leaves the current cursor as it is.
        platform::SetImageCursor(static_cast<uint16_t>(id & 0xFFFF));
        return;
    }
}

int ShellOpen(const char* address) {
    // The shell's convention: above 32 is success; 2 stands for "could not be opened". Only web
    // addresses are handed on, so that nothing the program passes can start a program.
    return address && platform::OpenWebAddress(address) ? 33 : 2;
}

bool GetSpecialFolder(unsigned selector, std::string& path, bool addSeparator) {
    path.clear();
    // The system folders of selectors 1 and 2 have no counterpart here.
    if (selector != 0 || !platform::GetAppDataFolder(path)) {
        path.clear();
        return false;
    }
    if (addSeparator)
        AppendBackslash(path);
    return true;
}

void AppendBackslash(std::string& path) {
    path += '/';
}

void CenterWindowOnScreen(platform::WindowId window) {
    CCRect rect;
    if (!platform::GetWindowRect(window, rect))
        return;
    const CCPoint screen = platform::GetScreenSize();
    platform::MoveWindow(window, screen.x / 2 - rect.Width() / 2, screen.y / 2 - rect.Height() / 2);
}

// The directory part of a path that may be quoted and followed by arguments: from the first
// character that is neither a blank nor a quote up to the last separator before the end of the
// path (the first blank with stopAtBlank on an unquoted path, else the first quote). The
// separator is left out, except the root's. A path without a separator gives the empty string.
void GetDirectoryPart(const char* path, std::string& out, bool stopAtBlank) {
    out.clear();
    if (!path)
        return;
    const std::string_view text(path);
    const size_t start = text.find_first_not_of(" \"");
    if (start == std::string_view::npos)
        return;
    size_t end;
    if (text[0] != '"' && stopAtBlank)
        end = text.find(' ', start);
    else
        end = text.find('"', start);
    if (end == std::string_view::npos)
        end = text.size();
    const size_t separator = text.substr(start, end - start).rfind('/');
    if (separator == std::string_view::npos)
        return;
    const size_t stop = separator == 0 ? 1 : separator;
    out.assign(text.substr(start, stop));
}

std::string BuildFileDialogFilter(const char* const* extensions, const char* const* descriptions,
                                  unsigned count) {
    std::string filter;
    for (unsigned i = 0; extensions && descriptions && i < count; ++i) {
        const std::string extension = extensions[i] ? extensions[i] : "";
        const std::string description = descriptions[i] ? descriptions[i] : "";
        filter += description + " (*." + extension + ")";
        filter += '\0';
        filter += "*." + extension;
        filter += '\0';
    }
    filter += '\0';
    return filter;
}

int FileDialogHook(platform::FileDialogState& state, platform::FileDialogNotice notice) {
    if (notice == platform::FileDialogNotice::Init)
        return 1; // the chooser places itself over its owner
    if (state.DefaultExtension.empty() || state.TypeIndex == 0)
        return 0;
    // The pattern of type i (counted from 1) is string 2i - 1 of the list, counted from 0.
    const size_t wanted = 2 * static_cast<size_t>(state.TypeIndex) - 1;
    std::string_view rest = state.Filter;
    for (size_t i = 0; i < wanted && !rest.empty(); ++i) {
        const size_t zero = rest.find('\0');
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }
    const std::string_view pattern = rest.substr(0, rest.find('\0'));
    const size_t patternDot = pattern.find('.');
    if (pattern.empty() || patternDot == std::string_view::npos)
        return 0;
    const std::string_view extension = pattern.substr(patternDot + 1);

    std::string& name = state.NameBox;
    if (name.empty())
        return 0;
    // The last dot, but not one in the first character: ".brisko" is a name without extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return 0;
    // The new name must fit the dialog's name buffer; a name that would not fit stays as it is.
    if (dot + 1 + extension.size() >= FileNameCapacity)
        return 0;
    name.resize(dot + 1);
    name += extension;
    return 0;
}

bool OpenFileDialog(platform::WindowId owner, const char* title, const char* const* extensions,
                    const char* const* descriptions, unsigned count, std::string* directory,
                    std::string& file, bool remember) {
    return RunFileDialog(platform::FileDialogMode::Open, owner, title, extensions, descriptions,
                         count, directory, file, remember);
}

bool SaveFileDialog(platform::WindowId owner, const char* title, const char* const* extensions,
                    const char* const* descriptions, unsigned count, std::string* directory,
                    std::string& file, bool remember) {
    return RunFileDialog(platform::FileDialogMode::Save, owner, title, extensions, descriptions,
                         count, directory, file, remember);
}

void DebugPrintf(const char* format, ...) {
    // Traces have no reader on this system; the text is formatted (bounded) and dropped.
    char buffer[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
}

#pragma once

#include <cstdint>
#include <string>

#include "base/CCRect.h"
#include "platform/Event.h"
#include "platform/modal/FileDialog.h"

class CCMouseMsg;

// What the platform services need of the page manager that owns them: its window, and the
// application name that titles the message boxes. CCPageManager implements it.
class CCPlatformHost {
public:
    virtual ~CCPlatformHost() = default;
    virtual platform::WindowId GetPlatformWindow() const = 0;
    // Bracket every nested loop (message box, popup menu) that runs on the host's window, so
    // that what the loop delivers cannot delete objects whose handlers wait for it to return.
    virtual void EnterNestedLoop() {}
    virtual void LeaveNestedLoop() {}
};

// Holds a host's nested-loop bracket for its lifetime; a null host does nothing.
class CCNestedLoopScope {
public:
    explicit CCNestedLoopScope(CCPlatformHost* host) : Host(host) {
        if (Host)
            Host->EnterNestedLoop();
    }
    ~CCNestedLoopScope() {
        if (Host)
            Host->LeaveNestedLoop();
    }
    CCNestedLoopScope(const CCNestedLoopScope&) = delete;
    CCNestedLoopScope& operator=(const CCNestedLoopScope&) = delete;

private:
    CCPlatformHost* Host;
};

// Where the application name (entry 0 of the string table) is read from; without a source the
// name is empty and the captions are their suffixes alone.
using CCApplicationNameSource = std::string (*)();
void SetApplicationNameSource(CCApplicationNameSource source);
std::string GetApplicationName();

// The window-bound services of one page manager: timers and message boxes on its window, and
// placing the cursor at one of its client points.
class CCPlatform {
public:
    explicit CCPlatform(CCPlatformHost* manager) : Manager(manager) {}

    unsigned SetTimer(unsigned id, unsigned milliseconds);
    unsigned KillTimer(unsigned id);
    unsigned StartTimer(unsigned id, unsigned milliseconds) { return SetTimer(id, milliseconds); }
    unsigned StopTimer(unsigned id) { return KillTimer(id); }

    // OK/Cancel warning: true for OK.
    bool Confirm(const char* text);
    // Yes/No question: true for Yes.
    bool AskYesNo(const char* text);
    // Notices with an OK button; the box's result (1 for OK).
    int Error(const char* text);
    int Info(const char* text);

    // The window procedure calls this with every tick before it dispatches it: a one-shot
    // timer is killed now rather than after the tick, so that its handler may start it again.
    void BeforeTick(unsigned id);

    void ShowCursorAtClient(int32_t x, int32_t y);
    void GetCursorClientPos(CCPoint* point);

private:
    platform::WindowId Window() const;

    CCPlatformHost* Manager;
};

// Timer ids below this fire once: the tick's delivery kills them first.
constexpr unsigned FirstRepeatingTimerId = 4097;
// Whether a tick of this id must be disarmed before it is dispatched. Disarming first lets a
// handler start the same one-shot timer again from its own tick.
constexpr bool IsOneShotTimer(unsigned id) {
    return id < FirstRepeatingTimerId;
}

// Endless drags: the process-wide cursor state.
void HideCursor(int32_t screenX, int32_t screenY);
void GetMouseDelta(CCPoint* delta, const CCMouseMsg* message);
int SetCursorPosition(int32_t screenX, int32_t screenY);
void ShowCursorAt(int32_t screenX, int32_t screenY);
void ShowCursorAgain();
void GetCursorScreenPos(CCPoint* point);
// Whether the cursor is shown as far as this module knows (false during an endless drag).
bool IsCursorShown();

// Ends an endless drag before anything modal takes the mouse: the cursor comes back and the
// window that held the capture loses it (it is told with a capture-lost event), so that the
// control that dragged lets go instead of waiting for a release the box swallows.
void EndDragForModal();

void SetCursorById(uint32_t id);

// Hands a web address to the browser; values above 32 mean success, as the shell's do.
int ShellOpen(const char* address);
// Selector 0: the per-user application-data folder (created when missing). Other selectors
// have no folder here. With addSeparator a closing '/' is appended. False and an empty path on
// failure.
bool GetSpecialFolder(unsigned selector, std::string& path, bool addSeparator);
void AppendBackslash(std::string& path);
void CenterWindowOnScreen(platform::WindowId window);
// The directory part of a path, see the implementation.
void GetDirectoryPart(const char* path, std::string& out, bool stopAtBlank);

// The zero-separated type list of the file dialogs: "%s (*.%s)" and "*.%s" per type, then an
// empty string.
std::string BuildFileDialogFilter(const char* const* extensions, const char* const* descriptions,
                                  unsigned count);
// The dialogs' hook: on a type change it gives the name in the name box the new type's
// extension.
int FileDialogHook(platform::FileDialogState& state, platform::FileDialogNotice notice);

bool OpenFileDialog(platform::WindowId owner, const char* title, const char* const* extensions,
                    const char* const* descriptions, unsigned count, std::string* directory,
                    std::string& file, bool remember);
bool SaveFileDialog(platform::WindowId owner, const char* title, const char* const* extensions,
                    const char* const* descriptions, unsigned count, std::string* directory,
                    std::string& file, bool remember);

void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

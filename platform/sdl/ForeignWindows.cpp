#include "platform/sdl/ForeignWindows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace platform::sdl {
namespace {

struct Desktop {
    Display* Connection = nullptr;
    ::Window Owner = 0;
    ::Window Root = 0;
};

bool DesktopOf(SDL_Window* owner, Desktop& desktop) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!owner || !SDL_GetWindowWMInfo(owner, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    desktop.Connection = info.info.x11.display;
    desktop.Owner = info.info.x11.window;
    desktop.Root = DefaultRootWindow(desktop.Connection);
    return true;
}

// The windows looked at belong to another program, which may destroy them at any moment: the
// errors that this brings on our connection are expected and dropped, every other goes on to
// the handler before.
std::atomic<Display*> Watched{nullptr};
std::atomic<XErrorHandler> Before{nullptr};

int DropErrorOfGoneWindow(Display* display, XErrorEvent* error) {
    if (display == Watched.load() && (error->error_code == BadWindow ||
                                      error->error_code == BadMatch))
        return 0;
    XErrorHandler before = Before.load();
    return before ? before(display, error) : 0;
}

class GoneWindowsDropped {
public:
    explicit GoneWindowsDropped(Display* display) : Connection(display) {
        XSync(Connection, False);
        Watched.store(display);
        Before.store(XSetErrorHandler(&DropErrorOfGoneWindow));
    }
    ~GoneWindowsDropped() {
        XSync(Connection, False);
        XSetErrorHandler(Before.load());
        Watched.store(nullptr);
    }
    GoneWindowsDropped(const GoneWindowsDropped&) = delete;
    GoneWindowsDropped& operator=(const GoneWindowsDropped&) = delete;

private:
    Display* Connection;
};

bool Cardinal(Display* display, ::Window window, const char* name, unsigned long& value) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    const bool found = data && format == 32 && count == 1;
    if (found)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return found;
}

// Whether the window names this machine as its client's, or names none.
bool OfThisMachine(Display* display, ::Window window) {
    XTextProperty machine{};
    if (!XGetWMClientMachine(display, window, &machine) || !machine.value)
        return true;
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    const bool same = machine.format == 8 &&
                      std::string(reinterpret_cast<char*>(machine.value), machine.nitems) == host;
    XFree(machine.value);
    return same;
}

// The group's shown client windows, bottom of the stack first. A window manager puts each
// client into a frame of its own, so the tree is walked a few levels down.
void Collect(Display* display, ::Window parent, pid_t group, int depth,
             std::vector<::Window>& found) {
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        const ::Window child = children[i];
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, child, &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        unsigned long pid = 0;
        if (!attributes.override_redirect && Cardinal(display, child, "_NET_WM_PID", pid) &&
            pid > 0 && pid <= static_cast<unsigned long>(INT_MAX) &&
            static_cast<pid_t>(pid) != getpid() && getpgid(static_cast<pid_t>(pid)) == group &&
            OfThisMachine(display, child)) {
            found.push_back(child);
            continue;
        }
        if (depth > 0)
            Collect(display, child, group, depth - 1, found);
    }
    if (children)
        XFree(children);
}

std::vector<::Window> WindowsOf(const Desktop& desktop, pid_t group) {
    std::vector<::Window> found;
    if (group > 0)
        Collect(desktop.Connection, desktop.Root, group, 3, found);
    return found;
}

void SendToRoot(const Desktop& desktop, ::Window window, const char* message, long a, long b,
                long c) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(desktop.Connection, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    XSendEvent(desktop.Connection, desktop.Root, False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool WindowManagerRuns(const Desktop& desktop) {
    unsigned long check = 0;
    return Cardinal(desktop.Connection, desktop.Root, "_NET_SUPPORTING_WM_CHECK", check) &&
           check != 0;
}

} // namespace

bool StandOver(SDL_Window* owner, pid_t group) {
    Desktop desktop;
    if (!DesktopOf(owner, desktop))
        return false;
    GoneWindowsDropped guard(desktop.Connection);
    const std::vector<::Window> windows = WindowsOf(desktop, group);
    for (const ::Window window : windows) {
        ::Window over = 0;
        // A window that stands over another already (the chooser's own questions over the
        // chooser) stays where it is.
        if (XGetTransientForHint(desktop.Connection, window, &over) && over != 0 &&
            over != desktop.Root)
            continue;
        XSetTransientForHint(desktop.Connection, window, desktop.Owner);
        // A shown window asks the window manager for a state; it does not set it itself.
        constexpr long Add = 1;
        SendToRoot(desktop, window, "_NET_WM_STATE", Add,
                   static_cast<long>(XInternAtom(desktop.Connection, "_NET_WM_STATE_MODAL", False)),
                   0);
    }
    return !windows.empty();
}

bool BringUp(SDL_Window* owner, pid_t group) {
    Desktop desktop;
    if (!DesktopOf(owner, desktop))
        return false;
    GoneWindowsDropped guard(desktop.Connection);
    const std::vector<::Window> windows = WindowsOf(desktop, group);
    const bool managed = WindowManagerRuns(desktop);
    for (const ::Window window : windows) {
        if (managed) {
            // Asked as a pager asks (source 2), which a window manager grants whatever the time.
            constexpr long FromPager = 2;
            SendToRoot(desktop, window, "_NET_ACTIVE_WINDOW", FromPager, CurrentTime,
                       static_cast<long>(desktop.Owner));
        } else {
            XRaiseWindow(desktop.Connection, window);
            XSetInputFocus(desktop.Connection, window, RevertToParent, CurrentTime);
        }
    }
    XFlush(desktop.Connection);
    return !windows.empty();
}

} // namespace platform::sdl

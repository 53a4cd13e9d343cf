/*
 * Plays the source's side of an XDND drag. It claims the selection, announces itself and one
 * position to the target, drops once the target accepts, and serves the file list until the target
 * reports that it has finished. The replies come as client messages and selection requests to a
 * window made for this one call, and a deadline of two seconds bounds the wait.
 */
#include "platform/sdl/XdndSource.h"

#include "platform/sdl/SdlAccess.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace platform::sdl {

// 0 stands for each failure alike, and DropByXdnd refuses it as a target.
unsigned long XWindowOf(WindowId window) {
    SDL_Window* sdlWindow = GetSdlWindow(window);
    if (!sdlWindow)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

namespace {

// Percent-encodes a path into a file URI, as file managers put it on the selection.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    // Unsigned, so that a byte above 0x7F prints as two digits; a negative char would be widened
    // and overrun the pattern.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            uri += buffer;
        }
    }
    return uri;
}

// Closes the display on every way out of DropByXdnd, the early returns included. A copy would
// close it twice.
struct Connection {
    Display* X = XOpenDisplay(nullptr);
    ~Connection() {
        if (X)
            XCloseDisplay(X);
    }
};

// With an empty event mask the server delivers the event to the client that created the target
// window, whatever events that client selected.
void SendClient(Display* x, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = x;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(x, target, False, NoEventMask, &e);
    XFlush(x);
}

} // namespace

bool DropByXdnd(unsigned long target, int screenX, int screenY,
                const std::vector<std::string>& files) {
    Connection connection;
    Display* x = connection.X;
    if (!x || !target)
        return false;
    Atom aware = XInternAtom(x, "XdndAware", False);
    Atom enter = XInternAtom(x, "XdndEnter", False);
    Atom position = XInternAtom(x, "XdndPosition", False);
    Atom status = XInternAtom(x, "XdndStatus", False);
    Atom drop = XInternAtom(x, "XdndDrop", False);
    Atom finished = XInternAtom(x, "XdndFinished", False);
    Atom leave = XInternAtom(x, "XdndLeave", False);
    Atom selection = XInternAtom(x, "XdndSelection", False);
    Atom copy = XInternAtom(x, "XdndActionCopy", False);
    Atom uriList = XInternAtom(x, "text/uri-list", False);

    // The target must say it speaks the protocol.
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window without the property also returns Success, with a count of 0, so both are tested.
    if (XGetWindowProperty(x, target, aware, 0, 1, False, XA_ATOM, &actualType, &actualFormat,
                           &count, &after, &data) != Success ||
        count == 0) {
        if (data)
            XFree(data);
        return false;
    }
    // The property holds the highest version the target speaks, and the lower of the two sides is
    // used: 3 stays 3, while 6 becomes 5.
    long version = std::min<long>(5, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);

    // Never mapped: it exists to own the selection and to be the address for the target's replies.
    Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    // Claimed before the target hears of the drag, because it may ask for the data as soon as it
    // does.
    XSetSelectionOwner(x, selection, source, CurrentTime);
    std::string list;
    for (const std::string& f : files)
        list += FileUri(f) + "\r\n";

    // The version goes in the top byte, so 5 gives 0x05000000. The low bit left at 0 says that the
    // types, at most three, are all in the message itself.
    SendClient(x, target, enter, static_cast<long>(source), version << 24,
               static_cast<long>(uriList), None, None);
    // Packs x into the high 16 bits and y into the low ones: 100, 50 gives 0x00640032. A negative
    // y would overwrite the bits of x.
    SendClient(x, target, position, static_cast<long>(source), 0, (screenX << 16) | screenY,
               CurrentTime, static_cast<long>(copy));

    bool accepted = false, dropped = false, done = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue and would outlast the deadline, so the queue is
        // polled first.
        if (!XPending(x)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == ClientMessage && e.xclient.message_type == status) {
            // Bit 0 says whether the target would take a drop at this point. A refusal ends the
            // wait, and the leave message follows below.
            accepted = (e.xclient.data.l[1] & 1) != 0;
            if (!accepted)
                break;
            // The target may send more than one status, but the drop must go out once.
            if (!dropped) {
                SendClient(x, target, drop, static_cast<long>(source), 0, CurrentTime, None, None);
                dropped = true;
            }
        } else if (e.type == SelectionRequest) {
            XSelectionRequestEvent& request = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = x;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None in the reply means refused, and it stays so for types other than the URI list.
            // The property is filled before the reply is sent, since the requestor reads it on
            // receiving the notification.
            reply.xselection.property = None;
            if (request.target == uriList && request.property != None) {
                XChangeProperty(x, request.requestor, request.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()),
                                static_cast<int>(list.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(x, request.requestor, False, NoEventMask, &reply);
            XFlush(x);
        } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
            done = true;
        }
    }
    // After a refusal or a timeout the target is told that the drag is over.
    if (!done)
        SendClient(x, target, leave, static_cast<long>(source), 0, 0, 0, 0);
    XDestroyWindow(x, source);
    XFlush(x);
    return done;
}

} // namespace platform::sdl

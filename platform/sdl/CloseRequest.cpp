/*
 * Opens its own X connection, sends a WM_DELETE_WINDOW client message to the given window and
 * closes the connection again.
 */
#include "platform/sdl/CloseRequest.h"

#include <X11/Xlib.h>

namespace platform::sdl {

bool SendCloseRequest(unsigned long xWindow) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xWindow;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    const bool sent = XSendEvent(display, xWindow, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

} // namespace platform::sdl

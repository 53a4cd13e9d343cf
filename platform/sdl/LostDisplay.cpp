#include "platform/sdl/LostDisplay.h"

#include "platform/Backend.h"
#include "platform/LiveTemporaries.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace platform::sdl {
namespace {

// Called on whichever thread met the loss; it must not return, and only what is safe wherever
// that thread was may run.
[[noreturn]] void EndWithoutDisplay() {
    static constexpr char Said[] = "brisko: the connection to the display was lost; the editor "
                                   "ends without saving its window's place\n";
    // The files being written keep what they held: their new bytes go with their temporaries.
    RemoveLiveTemporaries();
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, Said, sizeof Said - 1);
    _exit(ExitDisplayLost);
}

int OnLostDisplay(Display*) {
    EndWithoutDisplay();
}

} // namespace

void EndOnLostDisplay() {
    XSetIOErrorHandler(&OnLostDisplay);
}

} // namespace platform::sdl

#pragma once

namespace platform::sdl {

// Once the connection to the X server is lost (the server ended, the session went away) nothing
// of the desktop can be used again: the process ends at once with ExitDisplayLost and a line on
// the standard error, rather than through the X library's exit, whose clean-up runs beside the
// program's other threads. Nothing is saved then; the settings file, always replaced whole, stays
// as it was, and the temporary files of the files being written are removed.
void EndOnLostDisplay();

} // namespace platform::sdl

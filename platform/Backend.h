#pragma once

namespace platform {

enum class BackendKind {
    Sdl,      // the desktop: SDL2 windows and input, the X Shape extension, the udev monitor
    Headless, // tests: an in-memory screen, a virtual clock, scripted input
};

// The exit code of a process whose desktop connection was lost while the Sdl backend ran: it
// ends at once, saying so on the standard error (see platform/sdl/LostDisplay.h).
constexpr int ExitDisplayLost = 3;

// Starts the backend on the calling thread, which becomes the window thread. Returns false when
// it cannot start (no display for Sdl) or a backend already runs. The loop installs the
// devices-changed handler, so device changes arrive as DevicesChanged events.
bool StartBackend(BackendKind kind);
// Destroys every window, stops timers and monitors, and discards queued events.
void StopBackend();
bool BackendRunning();
BackendKind CurrentBackend();

// Starts and stops a backend for a scope (tests).
class ScopedBackend {
public:
    explicit ScopedBackend(BackendKind kind) : Started(StartBackend(kind)) {}
    ~ScopedBackend() {
        if (Started)
            StopBackend();
    }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;
    bool Ok() const { return Started; }

private:
    bool Started;
};

} // namespace platform

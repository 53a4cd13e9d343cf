#pragma once

#include "platform/Event.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// Everything here is for the window thread (the thread that started the backend), except
// PostEvent, PostTask and PostQuit, which any thread may call.

// Queues an event for its window (or, for DevicesChanged with NoWindow, for every top-level
// window). Returns false when no backend runs.
bool PostEvent(Event event);
// Runs the function on the window thread, from the loop.
bool PostTask(std::function<void()> task);
// Asks the running loop to end with this code. Nested loops end too; the outer loop then sees it.
void PostQuit(int exitCode);

// Runs until PostQuit and returns its code.
int RunLoop();

// A request to end the program (SIGTERM or SIGINT with the desktop backend, which watches for
// them). Every main window is asked to close, and every nested loop ends as if cancelled
// (except a PaintOnly one, which waits for its outside program), so that no open box holds the
// close back, and the waits for devices end (see DeviceWaitEnd). Safe from any thread (the
// backend's signal handler does the same: it sets the flag and writes TerminationDescriptor); it
// cannot be taken back within a run of the backend.
void RequestTermination();
// Whether one came. Work that holds the window thread for long looks at it between its steps.
bool TerminationRequested();

// A descriptor that is readable from a termination request on, so that a wait on a device or a
// pipe wakes for it when it polls this beside its own. It is never to be read or closed; -1 when
// the system could not make one (the waits then end only by their own bounds).
int TerminationDescriptor();

// How long the devices still have to answer once termination is requested. A working pedal
// answers within milliseconds, so what the program sends it on its way out still reaches it;
// one that does not answer holds the end no longer than this.
inline constexpr std::chrono::milliseconds TerminationGrace{250};

// When a wait for a device with this deadline must end: the deadline itself, or, once termination
// is requested, the end of the grace, which begins when a wait first sees the request. A wait
// that finds this passed makes no request at all. Any thread.
std::chrono::steady_clock::time_point DeviceWaitEnd(std::chrono::steady_clock::time_point deadline);

// Sleeps the calling thread in real time, as a device that is slow to answer keeps its caller,
// but no further than DeviceWaitEnd allows. False when the sleep was cut short.
bool SleepForDevice(std::chrono::milliseconds time);

// Sleeps like SleepMs, except that a sleep in real time ends as soon as termination is requested
// (at once when it has been). The virtual clock advances as SleepMs advances it.
void SleepUnlessTerminated(uint32_t milliseconds);

// Delivers every event that is ready now (timers that are due included) without waiting; returns
// how many were delivered. Tests step the headless backend with it.
int DispatchPending();

// Rules of a nested loop. Blocked windows (and their child windows) lose their mouse, wheel,
// key, character and drop input while the loop runs; their close requests wait until it ends.
// Timers, presents, paints, device changes, tasks and events of other windows are delivered.
// With PaintOnly, only presents and paints are delivered and everything else waits (used while
// an outside program runs and nothing of ours may act meanwhile).
struct NestedLoopRules {
    std::vector<WindowId> Blocked;
    bool PaintOnly = false;
};

enum class NestedLoopResult { Done, Quit };

// Runs the loop on the window thread until done() returns true (checked before each wait and
// after each delivery) or a quit is posted. Nested loops may nest.
NestedLoopResult RunNestedLoop(const std::function<bool()>& done, const NestedLoopRules& rules);

// Depth of nested loops now running; 0 in the main loop.
int NestedLoopDepth();

// True on the thread that started the backend.
bool IsWindowThread();

// Timers belong to a window. Setting an id that runs restarts it with the new period; a timer
// repeats until killed; at most one tick per timer waits in the queue; no tick of a killed
// timer is delivered, not even one that was already queued. Returns false for an unknown window
// or a zero id.
bool SetTimer(WindowId window, uint32_t id, uint32_t milliseconds);
bool KillTimer(WindowId window, uint32_t id);

} // namespace platform

// What the files of the backend-neutral loop share (Backend.cpp, Clock.cpp, EventLoop.cpp,
// Window.cpp and Cursor.cpp in this folder): the running backend's state, the window table,
// the event queue and the termination flag. Private to those files.

#pragma once

#include "base/CCRect.h"
#include "platform/Backend.h"
#include "platform/Cursor.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "platform/NativeBackend.h"
#include "platform/Window.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform::loopinternal {

using detail::NativeBackend;

struct WindowRecord {
    WindowId Id = NoWindow;
    WindowKind Kind = WindowKind::Main;
    WindowId Owner = NoWindow;
    WindowId TopLevel = NoWindow;
    CCRect Area; // a child's area in its owner's client coordinates
    bool Visible = false;
    bool Modal = false;
    bool Topmost = false;
    std::shared_ptr<EventHandler> Handler;
};

// Where presents to a top-level window go: the backend's image of the window, written under
// TableMutex, and the part of it that changed since the window thread last showed it.
struct Staging {
    int32_t Width = 0;
    int32_t Height = 0;
    detail::Canvas Image;
    CCRect Dirty;
    // The parts of Dirty whose pixels changed, a few rectangles at most.
    std::vector<CCRect> Changed;
    bool FlushQueued = false;
};

struct Queued {
    Event E;
    bool Flush = false;      // show the staged pixels of E.Window
    uint64_t Generation = 0; // of the timer a tick belongs to
};

struct Timer {
    uint32_t Period = 0;
    uint32_t Due = 0;
    uint64_t Generation = 0;
    bool Pending = false;
};

struct Core {
    std::unique_ptr<NativeBackend> Native;
    BackendKind Kind = BackendKind::Headless;
    std::thread::id WindowThread;

    // Windows: changed on the window thread only, under TableMutex so that presents from other
    // threads can look them up.
    std::mutex TableMutex;
    std::map<WindowId, WindowRecord> Windows;
    std::map<WindowId, Staging> Stagings;
    WindowId NextId = 1;

    std::mutex QueueMutex;
    std::deque<Queued> Queue;
    bool QuitPosted = false;
    int QuitCode = 0;
    bool DevicesChangedQueued = false;

    std::map<std::pair<WindowId, uint32_t>, Timer> Timers;
    uint64_t NextGeneration = 1;

    std::vector<const NestedLoopRules*> Nested;
    // The main windows have been asked to close for a termination request.
    bool TerminationServed = false;

    WindowId Capture = NoWindow;
    WindowId Focus = NoWindow;

    int ShowCounter = 0;
    bool EndlessDrag = false;
    CCPoint EndlessPoint;
    CursorImageSource CursorSource;
    std::set<uint16_t> KnownCursorImages;
};

// Set by RequestTermination, also from a signal handler: only a lock-free atomic is touched there.
extern std::atomic<bool> TerminationFlag;

// Notes a termination request: the flag, then the descriptor that wakes the waits. Safe in a
// signal handler (an atomic store and a write).
void NoteTermination();
// For a new run or the end of one: makes the descriptor once, and takes back a request the last
// run left, flag, descriptor and grace.
void ResetTermination();

// The running backend (Backend.cpp). The window thread starts and stops it and reaches it through
// Current; other threads (the fade thread, udev, the instance listener) hold it through Hold, so
// that a stop while they post cannot free it under them.
extern std::atomic<Core*> Current;

inline Core* Get() {
    return Current.load();
}

std::shared_ptr<Core> Hold();

inline bool OnWindowThread(const Core& core) {
    return std::this_thread::get_id() == core.WindowThread;
}

// ---- The window table (Window.cpp). Off the window thread, only under TableMutex.

WindowRecord* Find(Core& core, WindowId id);
// The top-left corner of a window in its top-level window's client coordinates.
CCPoint OffsetInTopLevel(Core& core, WindowId id);
bool IsSelfOrDescendant(Core& core, WindowId id, WindowId ancestor);
// Shows the staged pixels of a top-level window that changed since it last showed them.
void FlushPresents(Core& core, WindowId top);
// The same, TableMutex held and the staging found.
void FlushPresentsLocked(Core& core, WindowId top, Staging& staging);

// ---- The queue (EventLoop.cpp): any thread; off the window thread the loop is woken.

void Enqueue(Core& core, Queued item);

} // namespace platform::loopinternal

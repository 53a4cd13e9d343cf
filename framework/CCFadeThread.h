#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/CCCriticalSection.h"
#include "base/CEvent.h"

class CCPageObject;

// One fading object.
struct FadeRecord {
    uint32_t StartTime = 0;
    CCPageObject* Object = nullptr;
    int32_t Duration = 0;
    uint16_t Code = 0;
    uint8_t StartAlpha = 0;
    uint8_t TargetAlpha = 0;
    uint8_t NoChange = 0;
    // Tells a record from the one that replaced it for the same object.
    uint64_t Serial = 0;
};

// The fade engine: the program's only worker thread. It sleeps until the next alpha step of any
// record is due (or a new fade arrives), takes the page manager's lock and then its own, sets
// the alphas, has the objects redrawn and delivers the completion messages.
class CCFadeThread {
public:
    using Clock = uint32_t (*)();

    // Starts the thread. The clock defaults to the platform's millisecond clock.
    explicit CCFadeThread(CCCriticalSection* managerLock, Clock clock = nullptr);
    // Stops the thread and waits for it to end. The caller must not hold the page manager's
    // lock, which the thread may need to reach its stop check.
    ~CCFadeThread();
    CCFadeThread(const CCFadeThread&) = delete;
    CCFadeThread& operator=(const CCFadeThread&) = delete;

    void Start(CCPageObject* object, uint8_t target, uint32_t speed, uint16_t code);
    // Erases the object's record, or when it has none the first record of its descendants.
    bool Remove(CCPageObject* object);
    // Erases the object's own record only; its pending completion message goes with it.
    bool RemoveRecord(CCPageObject* object);
    void Clear();
    void SetSuspended(bool suspended);
    // Ends the thread now; the destructor does it too. Idempotent.
    void Shutdown();

    // One pass over the records, as the thread makes it; returns the milliseconds until the
    // next step is due (CEvent::Infinite when none is). The caller needs no lock of its own.
    uint32_t RunPass();

    bool IsSuspended() const { return Suspended.load(); }
    bool IsRunning() const { return Running.load() != 0; }
    bool HasRecord(const CCPageObject* object);
    size_t RecordCount();

    // The fade's length for a distance in alpha units and a speed, capped so it cannot wrap.
    static int32_t DurationFor(uint32_t distance, uint32_t speed);
    // The record's alpha at the given time.
    static uint8_t CurrentAlpha(const FadeRecord& record, uint32_t now);

private:
    struct Completion {
        CCPageObject* Object;
        uint16_t Code;
    };

    void ThreadMain();
    // Steps one record: returns the milliseconds until its next step (Infinite when none).
    uint32_t Step(const FadeRecord& record, uint32_t now, bool& finished);
    bool FindLive(const FadeRecord& record);
    void EraseLive(const FadeRecord& record);

    std::thread Thread;
    uint32_t ThreadId = 0;
    std::vector<FadeRecord> Records;
    CCCriticalSection Lock;
    CCCriticalSection* ManagerLock;
    CEvent Wake;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Suspended{false};
    std::atomic<int32_t> Running{0};

    Clock Now;
    uint64_t NextSerial = 1;
    // Completion messages waiting for the end of the pass, so that their handlers can start and
    // stop fades freely.
    std::vector<Completion> Pending;
};

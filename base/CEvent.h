#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// An auto-reset event: Set wakes one waiter (or the next one to wait) and the event returns to
// not signalled as that waiter is released.
class CEvent {
public:
    static constexpr uint32_t Infinite = 0xFFFFFFFFu;

    explicit CEvent(bool signalled = false) : Signalled(signalled) {}
    virtual ~CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Signalled = true;
        }
        Condition.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(Mutex);
        Signalled = false;
    }
    // Returns true when the event was signalled within the time, false on a time-out.
    bool Wait(uint32_t milliseconds = Infinite) {
        std::unique_lock<std::mutex> guard(Mutex);
        if (milliseconds == Infinite) {
            Condition.wait(guard, [this] { return Signalled; });
        } else if (!Condition.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                       [this] { return Signalled; })) {
            return false;
        }
        Signalled = false;
        return true;
    }

private:
    std::mutex Mutex;
    std::condition_variable Condition;
    bool Signalled;
};

#pragma once

#include <cstdint>
#include <mutex>

// The framework's one lock: re-entrant for the thread that holds it. LockCount is the owner's
// nesting depth; it is only ever read for diagnostics and tests.
class CCCriticalSection {
public:
    uint32_t LockCount = 0;

    CCCriticalSection() = default;
    CCCriticalSection(const CCCriticalSection&) = delete;
    CCCriticalSection& operator=(const CCCriticalSection&) = delete;

    void Enter() {
        Mutex.lock();
        ++LockCount;
    }
    bool TryEnter() {
        if (!Mutex.try_lock())
            return false;
        ++LockCount;
        return true;
    }
    void Leave() {
        --LockCount;
        Mutex.unlock();
    }

private:
    std::recursive_mutex Mutex;
};

// Scope guard; a null lock makes a guard that does nothing (the lock of an object that may be
// absent).
class CCAutoLock {
public:
    explicit CCAutoLock(CCCriticalSection* lock) : Lock(lock) {
        if (Lock)
            Lock->Enter();
    }
    explicit CCAutoLock(CCCriticalSection& lock) : CCAutoLock(&lock) {}
    ~CCAutoLock() {
        if (Lock)
            Lock->Leave();
    }
    CCAutoLock(const CCAutoLock&) = delete;
    CCAutoLock& operator=(const CCAutoLock&) = delete;

private:
    CCCriticalSection* Lock;
};

/*
 * Checks the recursive lock with its scoped guards, and the auto-reset event. The lock tests
 * compare LockCount with what a second thread can do at that moment. Every thread is joined before
 * its result is checked, so the plain bool results need no atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/CCCriticalSection.h"
#include "base/CEvent.h"

TEST(Locks, ReenteredOnOneThreadAndThenFreeForAnother) {
    CCCriticalSection lock;
    {
        CCAutoLock outer(lock);
        CCAutoLock inner(&lock);
        {
            // The guard of an absent lock neither takes nor gives back anything.
            CCAutoLock none(static_cast<CCCriticalSection*>(nullptr));
        }
        EXPECT_EQ(lock.LockCount, 2u);
        bool otherGotIt = true;
        // This has to run on another thread: the owner could simply enter again, and the result
        // would be true.
        std::thread([&] { otherGotIt = lock.TryEnter(); }).join();
        EXPECT_FALSE(otherGotIt);
    }
    EXPECT_EQ(lock.LockCount, 0u);
    bool otherGotIt = false;
    std::thread([&] {
        otherGotIt = lock.TryEnter();
        if (otherGotIt)
            lock.Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Locks, ContendedFromTwoThreadsKeepsTheCountExact) {
    CCCriticalSection lock;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CCAutoLock guard(lock);
            CCAutoLock again(lock);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(lock.LockCount, 0u);
}

TEST(Event, TimedWaitTimesOutUnlessSignalledAndThenResetsItself) {
    CEvent event;
    EXPECT_FALSE(event.Wait(20));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0)); // auto-reset: the first wait consumed it

    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = event.Wait(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The signal stays until a wait takes it, so the waiter wakes whether it began waiting before
    // or after this call.
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

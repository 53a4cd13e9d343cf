#include "platform/hid/TimedWorker.h"

#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::hidbackend::TimedWorker;
using namespace std::chrono_literals;

namespace {

// What happened, in order, seen from any thread.
struct Log {
    std::mutex Mutex;
    std::vector<std::string> Entries;
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(Mutex);
        Entries.push_back(entry);
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Entries;
    }
};

// A device call that hangs until the test lets it go, like a write to a pedal that stopped.
struct StuckCall {
    std::shared_ptr<Log> Events = std::make_shared<Log>();
    std::promise<void> Release;
    std::shared_future<void> Released = Release.get_future().share();
    std::shared_ptr<std::atomic<bool>> Began = std::make_shared<std::atomic<bool>>(false);

    TimedWorker::Call Make() {
        return [events = Events, released = Released, began = Began](TimedWorker::Buffer& data) {
            began->store(true);
            data[1] = 0xEE;
            released.wait();
            events->Add("call returned");
            return 17;
        };
    }
    std::function<void()> Close(std::shared_ptr<std::promise<void>> closed) {
        return [events = Events, closed] {
            events->Add("closed");
            closed->set_value();
        };
    }
};

TEST(TimedWorker, CallSeesTheBufferAndHandsBackItsResult) {
    int closes = 0;
    {
        TimedWorker worker([&closes] { ++closes; });
        TimedWorker::Buffer buffer{};
        buffer[0] = 0x05;
        int result = -1;
        const auto call = [](TimedWorker::Buffer& data) {
            data[16] = static_cast<std::uint8_t>(data[0] + 1);
            return 17;
        };
        ASSERT_EQ(worker.Run(call, buffer, result, 2s), TimedWorker::Outcome::Finished);
        EXPECT_EQ(result, 17);
        EXPECT_EQ(buffer[0], 0x05);
        EXPECT_EQ(buffer[16], 0x06);
        EXPECT_FALSE(worker.IsBroken());
        // A later call still goes through.
        ASSERT_EQ(worker.Run(call, buffer, result, 2s), TimedWorker::Outcome::Finished);
        EXPECT_EQ(closes, 0);
    }
    EXPECT_EQ(closes, 1);
}

TEST(TimedWorker, OverrunLeavesTheBufferAndRefusesCallsOnlyUntilTheStuckCallReturns) {
    StuckCall stuck;
    auto closed = std::make_shared<std::promise<void>>();
    auto closedFuture = closed->get_future();
    {
        TimedWorker worker(stuck.Close(closed));
        TimedWorker::Buffer buffer{};
        buffer[1] = 0x11;
        int result = -1;
        EXPECT_EQ(worker.Run(stuck.Make(), buffer, result, 20ms), TimedWorker::Outcome::TimedOut);
        EXPECT_EQ(buffer[1], 0x11);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(worker.IsBroken());

        int made = 0;
        const auto other = [&made](TimedWorker::Buffer& data) {
            ++made;
            data[2] = 0x22;
            return 9;
        };
        // While the stuck call runs, nothing follows it.
        EXPECT_EQ(worker.Run(other, buffer, result, 20ms), TimedWorker::Outcome::Refused);
        EXPECT_EQ(made, 0);

        // Once it has returned, its late result is dropped and the worker takes calls again.
        stuck.Release.set_value();
        while (stuck.Events->Get().empty())
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(worker.Run(other, buffer, result, 2s), TimedWorker::Outcome::Finished);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(result, 9);
        EXPECT_EQ(buffer[1], 0x11); // not the stuck call's 0xEE
        EXPECT_EQ(buffer[2], 0x22);
        EXPECT_FALSE(worker.IsBroken());
    }
    // Nothing was running any more, so the destructor closed.
    ASSERT_EQ(closedFuture.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(stuck.Events->Get(), (std::vector<std::string>{"call returned", "closed"}));
}

// The next attempt of a command, made at once after an overrun, goes through when the stuck call
// returns within that attempt's bound.
TEST(TimedWorker, CallMadeDuringAnOverrunWaitsForItWithinItsOwnBound) {
    StuckCall stuck;
    auto closed = std::make_shared<std::promise<void>>();
    TimedWorker worker(stuck.Close(closed));
    TimedWorker::Buffer buffer{};
    int result = -1;
    ASSERT_EQ(worker.Run(stuck.Make(), buffer, result, 20ms), TimedWorker::Outcome::TimedOut);

    std::thread release([&stuck] {
        std::this_thread::sleep_for(50ms);
        stuck.Release.set_value();
    });
    const auto next = [](TimedWorker::Buffer&) { return 17; };
    EXPECT_EQ(worker.Run(next, buffer, result, 10s), TimedWorker::Outcome::Finished);
    EXPECT_EQ(result, 17);
    release.join();
}

// If the destructor waited for the stuck call, this test would hang: the call is only let go
// after the worker has gone.
TEST(TimedWorker, DestroyingDuringAStuckCallClosesOnlyAfterTheCallReturns) {
    StuckCall stuck;
    auto closed = std::make_shared<std::promise<void>>();
    auto closedFuture = closed->get_future();
    {
        TimedWorker worker(stuck.Close(closed));
        TimedWorker::Buffer buffer{};
        int result = 0;
        ASSERT_EQ(worker.Run(stuck.Make(), buffer, result, 20ms), TimedWorker::Outcome::TimedOut);
        // On a loaded machine the thread may not have begun the call within the bound; the
        // worker is to go while the call is inside the device.
        for (int i = 0; i < 1000 && !stuck.Began->load(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(stuck.Began->load());
    }
    EXPECT_TRUE(stuck.Events->Get().empty());
    stuck.Release.set_value();
    ASSERT_EQ(closedFuture.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(stuck.Events->Get(), (std::vector<std::string>{"call returned", "closed"}));
}

// A termination request ends the wait for a call that hangs in the device at once rather than at
// its bound, and past the grace no call is begun any more.
TEST(TimedWorker, TerminationEndsTheWaitForAStuckCallAndNoCallBeginsAfterItsGrace) {
    platform::ScopedBackend backend(platform::BackendKind::Headless);
    ASSERT_TRUE(backend.Ok());
    StuckCall stuck;
    auto closed = std::make_shared<std::promise<void>>();
    TimedWorker worker(stuck.Close(closed));
    TimedWorker::Buffer buffer{};
    int result = -1;
    std::thread ending([] {
        std::this_thread::sleep_for(100ms);
        platform::RequestTermination();
    });
    // Ended only by the request: the call's own bound is an hour, and a wait that the request
    // did not end sees the call return when the watchdog lets it go.
    std::once_flag once;
    const auto release = [&] { std::call_once(once, [&] { stuck.Release.set_value(); }); };
    {
        test_support::Watchdog watchdog(release);
        EXPECT_EQ(worker.Run(stuck.Make(), buffer, result, 1h), TimedWorker::Outcome::TimedOut);
    }
    ending.join();

    release();
    while (worker.IsBroken())
        std::this_thread::sleep_for(1ms);
    bool made = false;
    const auto other = [&made](TimedWorker::Buffer&) {
        made = true;
        return 17;
    };
    EXPECT_EQ(worker.Run(other, buffer, result, 20s), TimedWorker::Outcome::Refused);
    EXPECT_FALSE(made);
}

} // namespace

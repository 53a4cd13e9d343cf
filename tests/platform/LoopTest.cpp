#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

struct Headless : ::testing::Test {
    ScopedBackend Backend{BackendKind::Headless};
    WindowId Main = NoWindow;
    std::vector<Event> Seen;

    void SetUp() override {
        ASSERT_TRUE(Backend.Ok());
        Main = CreateWindow(WindowDesc{WindowKind::Main, "Main", 100, 50, 640, 650});
        ASSERT_NE(Main, NoWindow);
        SetWindowHandler(Main, [this](const Event& e) { Seen.push_back(e); });
    }
    int TicksOf(uint32_t id) const {
        int n = 0;
        for (const Event& e : Seen)
            n += e.Type == EventType::Timer && e.TimerId == id;
        return n;
    }
};

} // namespace

TEST_F(Headless, TimerRepeatsRestartsAndStopsAtKill) {
    ASSERT_TRUE(SetTimer(Main, 4099, 40));
    headless::AdvanceMs(39);
    DispatchPending();
    EXPECT_EQ(TicksOf(4099), 0);
    headless::AdvanceMs(1);
    DispatchPending();
    EXPECT_EQ(TicksOf(4099), 1);
    // Setting the id again restarts the period.
    headless::AdvanceMs(30);
    SetTimer(Main, 4099, 40);
    headless::AdvanceMs(30);
    DispatchPending();
    EXPECT_EQ(TicksOf(4099), 1);
    headless::AdvanceMs(10);
    DispatchPending();
    EXPECT_EQ(TicksOf(4099), 2);
    KillTimer(Main, 4099);
    headless::AdvanceMs(1000);
    DispatchPending();
    EXPECT_EQ(TicksOf(4099), 2);
}

/*
 * Checks how fades move an object's alpha over time, when CCMSG_FADE_DONE arrives and when the
 * engine drops its record. The fixture's tests drive time by hand: they start a fade, move the
 * virtual clock, run one pass and read the probe under the manager's lock. The last test lets the
 * engine's own thread fade and present while the test thread keeps changing the same controls,
 * then destroys the manager with fades under way.
 */
#include "CoreFixture.h"

#include <chrono>
#include <thread>

namespace {

class FadeTest : public CoreTest {
protected:
    FadeTest() {
        // Start lies 256 ms before the 32-bit clock wraps, so a fade of 414 ms begun here passes
        // zero on its way.
        platform::headless::SetNowMs(Start);
        Manager.AddChild(Page);
        Page->AddChild(Control);
    }
    // Moves the virtual clock on and makes the pass the thread would make.
    void Advance(uint32_t ms) {
        // The clock moves first, since the pass works from the current time. One call makes one
        // pass however long the jump, so a pass may have many steps to catch up.
        platform::headless::AdvanceMs(ms);
        Manager.Fader.RunPass();
    }
    uint8_t AlphaOf(CCPageObject* object) {
        CCAutoLock lock(Manager.Lock);
        return object->Alpha;
    }
    int Received(Probe* probe, uint16_t code) {
        CCAutoLock lock(Manager.Lock);
        return probe->Count(code);
    }
    int DrawsOf(Probe* probe) {
        CCAutoLock lock(Manager.Lock);
        return probe->Draws;
    }
    void Fade(CCPageObject* object, uint8_t alpha, uint32_t speed) {
        CCAutoLock lock(Manager.Lock);
        object->FadeTo(alpha, speed);
    }

    // Close to the clock's wrap, so that fades run across it.
    static constexpr uint32_t Start = 0xFFFFFF00u;
    TestManager Manager{100, 80};
    Probe* Page = new Probe(0, 0, 100, 80, 0x202020);
    Probe* Control = new Probe(10, 10, 20, 20, 0xFF0000);
};

TEST_F(FadeTest, AFadeRunsItsCourseOnTheClockAndReportsOnceAtTheEnd) {
    const int drawsBefore = DrawsOf(Control);
    Fade(Control, 48, 20); // 207 steps of 2 ms: 414 ms
    uint8_t last = 255;
    // The loop stops at 413 ms, where 206 whole steps are done and the alpha is 49, still one
    // above the target.
    for (uint32_t t = 1; t < 414; ++t) {
        Advance(1);
        const uint8_t alpha = AlphaOf(Control);
        EXPECT_LE(alpha, last);
        EXPECT_GT(alpha, 48) << t;
        last = alpha;
    }
    EXPECT_EQ(Received(Control, CCMSG_FADE_DONE), 0);
    Advance(1);
    EXPECT_EQ(AlphaOf(Control), 48);
    EXPECT_EQ(Received(Control, CCMSG_FADE_DONE), 1);
    // There were 414 passes but only 207 steps, so a pass that leaves the alpha as it was must not
    // redraw.
    EXPECT_LE(DrawsOf(Control) - drawsBefore, 207);
    EXPECT_FALSE(Manager.Fader.HasRecord(Control));
    EXPECT_FALSE(Control->Fading);
    Advance(100);
    EXPECT_EQ(Received(Control, CCMSG_FADE_DONE), 1);
}

TEST_F(FadeTest, AFadeToTheCurrentAlphaOrAtSpeedZeroEndsInTheFirstPass) {
    struct Case {
        uint8_t Target;
        uint32_t Speed;
    };
    // The order matters: the first case needs the control still at its initial 255, and the second
    // leaves it at 100.
    for (const Case& c : {Case{255, 20}, Case{100, 0}}) {
        {
            CCAutoLock lock(Manager.Lock);
            Control->Codes.clear();
        }
        const int draws = DrawsOf(Control);
        Fade(Control, c.Target, c.Speed);
        // The clock has not moved since the fade began, so the end cannot depend on time passing.
        Manager.Fader.RunPass();
        EXPECT_EQ(AlphaOf(Control), c.Target);
        EXPECT_EQ(Received(Control, CCMSG_FADE_DONE), 1);
        // A redraw is expected even where the target equals the alpha the control already has.
        EXPECT_GE(DrawsOf(Control) - draws, 1);
        EXPECT_FALSE(Manager.Fader.HasRecord(Control));
    }
}

TEST_F(FadeTest, ASecondFadeStartsFromTheAlphaReachedAndOnlyItCompletes) {
    Fade(Control, 48, 20);
    Advance(200); // 100 steps down
    const uint8_t reached = AlphaOf(Control);
    EXPECT_EQ(reached, 155);
    Fade(Control, 255, 20);
    // A pass with no time gone shows that the new fade counts from its own start and does not
    // jump.
    Advance(0);
    EXPECT_EQ(AlphaOf(Control), reached);
    // From 155 to 255 is 100 steps of 2 ms, so this ends exactly on the target.
    Advance(200);
    EXPECT_EQ(AlphaOf(Control), 255);
    // The replaced fade sends no message of its own.
    EXPECT_EQ(Received(Control, CCMSG_FADE_DONE), 1);
}

TEST_F(FadeTest, AfterStopFadesEnablingChangesTheFlagButNotTheAlpha) {
    Manager.StopFades();
    {
        CCAutoLock lock(Manager.Lock);
        Control->SetEnabled(false, 0);
    }
    Advance(500);
    EXPECT_FALSE(Control->Enabled);
    EXPECT_EQ(AlphaOf(Control), 255);
    EXPECT_EQ(Manager.Fader.RecordCount(), 0u);
}

TEST_F(FadeTest, WithoutAReadyWindowTheChangeAndItsMessageComeAtOnce) {
    Manager.WindowReady = 0;
    Fade(Control, 48, 20);
    EXPECT_EQ(AlphaOf(Control), 48);
    // No pass was run: the message came from within the call to FadeTo.
    EXPECT_EQ(Received(Control, CCMSG_FADE_DONE), 1);
    EXPECT_EQ(Manager.Fader.RecordCount(), 0u);
}

TEST_F(FadeTest, AnImmediateChangeEndsTheRunningFade) {
    {
        CCAutoLock lock(Manager.Lock);
        Control->SetEnabled(false, 0); // fades towards 48
    }
    Advance(100);
    {
        CCAutoLock lock(Manager.Lock);
        Page->SetVisible(false);      // the tab is switched away
        Control->SetEnabled(true, 0); // hidden: the change is immediate
    }
    // Had the first fade kept its record, this pass would pull the alpha down towards 48 again.
    Advance(1000);
    EXPECT_TRUE(Control->Enabled);
    EXPECT_EQ(AlphaOf(Control), 255);
}

TEST_F(FadeTest, AnObjectDetachedWhileFadingIsForgottenByTheEngine) {
    Fade(Control, 48, 20);
    Advance(10);
    {
        CCAutoLock lock(Manager.Lock);
        Page->DetachChild(Control);
    }
    // No pass runs between the detach and this check, so the detach itself must drop the record.
    EXPECT_FALSE(Manager.Fader.HasRecord(Control));
    delete Control;
    Control = nullptr;
    Advance(1000); // nothing steps the freed object (run under the sanitizers)
}

TEST_F(FadeTest, CompletionHandlersMayStartFadesAndRemoveObjectsThatAlsoCompleted) {
    struct Starter : Probe {
        using Probe::Probe;
        CCPageObject* Next = nullptr;
        CCPageObject* Victim = nullptr;
        bool OnMessage(CCMsg* message) override {
            if (message->Code == CCMSG_FADE_DONE) {
                // The victim finished in the same pass, so the engine may still have its
                // completion to deliver when the object goes.
                if (Victim)
                    delete Victim;
                Victim = nullptr;
                if (Next)
                    Next->FadeTo(0, 10);
            }
            return Probe::OnMessage(message);
        }
    };
    auto* first = new Starter(30, 10, 40, 20, 0x00FF00);
    auto* next = new Probe(50, 10, 60, 20, 0x0000FF);
    auto* victim = new Probe(70, 10, 80, 20, 0x00FFFF);
    {
        CCAutoLock lock(Manager.Lock);
        Page->AddChild(first);
        Page->AddChild(next);
        Page->AddChild(victim);
        first->Next = next;
        first->Victim = victim;
    }
    // Both go from 255 to 200, the same 55 steps at the same speed, and the single pass at 100 ms
    // finds both done.
    Fade(first, 200, 10);
    Fade(victim, 200, 10); // both end in the same pass
    Advance(100);
    EXPECT_EQ(Received(first, CCMSG_FADE_DONE), 1);
    // A fade started from a completion handler must outlast the pass that called the handler.
    EXPECT_TRUE(Manager.Fader.HasRecord(next));
    Advance(300);
    EXPECT_EQ(AlphaOf(next), 0);
    EXPECT_EQ(Received(next, CCMSG_FADE_DONE), 1);
}

// The host of the threaded test: it copies to the screen through the platform's present, which
// the fade thread may call while the window thread waits for the manager's lock.
class PresentingManager : public TestManager {
public:
    PresentingManager(platform::WindowId window, int32_t width, int32_t height)
        : TestManager(width, height) {
        Window = window;
    }
    ~PresentingManager() override {
        // The fades end here although the base destructor ends them too: once this body is left,
        // CopyToScreen no longer resolves to this class, and the thread must not be calling it
        // then.
        StopFades();
        Fader.Shutdown();
    }
    void CopyToScreen(const CCRect& rect) override {
        TestManager::CopyToScreen(rect);
        const CCBitmap* bitmap = Buffer.GetBitmap();
        platform::BackBufferView view{bitmap->Pixels, bitmap->Width, bitmap->Height,
                                      bitmap->RowBytes()};
        platform::PresentRect(Window, view, rect);
    }
};

TEST(FadeThreadTest, TheThreadFadesAndPresentsWhileTheWindowThreadWorksAndStopsWithFadesRunning) {
    platform::ScopedBackend backend(platform::BackendKind::Headless);
    platform::WindowDesc desc;
    desc.Width = 100;
    desc.Height = 80;
    desc.Visible = true;
    const platform::WindowId window = platform::CreateWindow(desc);
    auto manager = std::make_unique<PresentingManager>(window, 100, 80);
    auto* page = new Probe(0, 0, 100, 80, 0x202020);
    std::vector<Probe*> controls;
    {
        CCAutoLock lock(manager->Lock);
        manager->AddChild(page);
        for (int i = 0; i < 6; ++i) {
            controls.push_back(new Probe(10 * i, 10, 10 * i + 8, 20, 0xFF0000));
            page->AddChild(controls.back());
        }
    }
    // The window thread: starts and replaces fades, redraws, and lets time pass, for a while of
    // real time so that the fade thread runs against it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
        {
            CCAutoLock lock(manager->Lock);
            // The six controls take turns, so each is switched again after 42 ms of virtual time.
            Probe* control = controls[static_cast<size_t>(round) % controls.size()];
            control->SetEnabled(!control->Enabled, 0);
            page->Invalidate(false);
            platform::headless::AdvanceMs(7);
        }
        // The lock is released by now, so the fade thread can get in while events are handled and
        // during the sleep.
        platform::DispatchPending();
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Let the last fades end, then check where each control came to rest.
    for (int i = 0; i < 2000 && manager->Fader.RecordCount() != 0; ++i) {
        // Virtual time stands still unless it is moved, so the fades could not end without this.
        // The limit of 2000 turns makes a fade that never ends fail the check below and not hang
        // the test.
        platform::headless::AdvanceMs(5);
        platform::DispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(manager->Fader.RecordCount(), 0u);
    platform::DispatchPending();
    {
        CCAutoLock lock(manager->Lock);
        // The number of rounds depends on real time, so each control's flag tells which alpha to
        // expect.
        for (Probe* control : controls)
            EXPECT_EQ(control->Alpha, control->Enabled ? 255 : 48);
        // Switching each control once more gives the destruction below fades to interrupt.
        for (Probe* control : controls)
            control->SetEnabled(!control->Enabled, 0);
    }
    EXPECT_FALSE(manager->TakeCopies().empty());
    EXPECT_FALSE(platform::headless::PresentedRects(window).empty());
    // Destroyed with fades running: the thread ends first, nothing hangs.
    manager.reset();
}

} // namespace

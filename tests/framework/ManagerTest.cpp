/*
 * Sends hand-made messages through a page manager on a headless window and checks where they go
 * and what reaches the screen. The fixture puts one page over the whole 100 by 80 manager; tests
 * hang controls on that page or open a modal panel over it, then call Dispatch or Press. Results
 * are read from the counts kept by the probes, the headless call log, the copies to the screen and
 * the pixels of the back buffer. TakeCopies empties its list as it returns it, so redraw tests
 * call it once beforehand to drop what the setup left.
 */
#include "CoreFixture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

class ManagerTest : public CoreTest {
protected:
    ManagerTest() {
        platform::WindowDesc desc;
        desc.Width = 100;
        desc.Height = 80;
        Window = platform::CreateWindow(desc);
        Manager.Window = Window;
        Manager.AddChild(Page);
        // Creating the window and adding the page may log calls of their own; dropping them here
        // means that a line found by Logged comes from the test itself.
        platform::headless::ClearCallLog();
    }
    bool Logged(const std::string& line) {
        const auto log = platform::headless::CallLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    bool Dispatch(CCMsg& message) {
        // The lock is held for the whole dispatch, handlers included, and is released on return.
        CCAutoLock lock(Manager.Lock);
        return Manager.DispatchMessage(&message);
    }
    // A left press as the window procedure makes it: the probe first, the press only when an
    // object claimed the probe. Returns whether it was claimed.
    bool Press(int32_t x, int32_t y) {
        CCMouseMsg probe = Mouse(CCMSG_HITPROBE, x, y);
        Dispatch(probe);
        if (!probe.Source)
            return false;
        CCMouseMsg down = Mouse(CCMSG_LBUTTONDOWN, x, y);
        // The press carries the object that claimed the probe, so the manager is told the target
        // instead of having to search again. An unclaimed probe ends above, and no press is sent
        // at all.
        down.Source = probe.Source;
        Dispatch(down);
        return true;
    }

    platform::WindowId Window = platform::NoWindow;
    TestManager Manager{100, 80};
    Probe* Page = new Probe(0, 0, 100, 80, 0x202020);
};

struct TestModal : Probe, CCModalBehaviour {
    TestModal(uint32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t rgb = 0)
        : Probe(left, top, right, bottom, rgb), Mode(mode) {}
    // The counter is shared by all panels and is not reset between tests, so a test takes a
    // reading first and compares the difference.
    ~TestModal() override { ++Deleted; }
    uint32_t GetCloseMode() const override { return Mode; }
    uint32_t Mode;
    static inline int Deleted = 0;
};

TEST_F(ManagerTest, OnlyATopLevelChildHandlingAMessageMakesDispatchTrue) {
    auto* control = new Probe(10, 10, 20, 20);
    control->HandledCodes = {CCMSG_LBUTTONUP};
    Page->AddChild(control);
    CCMouseMsg up = Mouse(CCMSG_LBUTTONUP, 15, 15);
    EXPECT_TRUE(Dispatch(up));

    // While the control holds the capture, a release at (90, 70) still goes to it although its
    // frame ends at (20, 20): its count rises from 1 to 2. The page is not offered the message, so
    // its count must stay where it was.
    control->SetCapture(true);
    EXPECT_EQ(Manager.Capture, control);
    CCMouseMsg elsewhere = Mouse(CCMSG_LBUTTONUP, 90, 70);
    control->HandleAll = true;
    const int pageBefore = Page->Count(CCMSG_LBUTTONUP);
    EXPECT_FALSE(Dispatch(elsewhere)); // the holder took it: not a child's handling
    EXPECT_EQ(control->Count(CCMSG_LBUTTONUP), 2);
    EXPECT_EQ(Page->Count(CCMSG_LBUTTONUP), pageBefore);
}

TEST_F(ManagerTest, LeavingAControlForEmptySpaceRestartsTheHoverTimerWhoseTickSays517) {
    auto* control = new Probe(10, 10, 20, 20);
    control->TakeHover = true;
    control->Cursor = 306;
    Page->AddChild(control);
    CCMouseMsg over = Mouse(CCMSG_MOUSEMOVE, 15, 15);
    Dispatch(over);
    EXPECT_EQ(Manager.Hover, control);
    EXPECT_TRUE(Logged("cursor hand"));
    platform::headless::ClearCallLog();

    std::vector<uint32_t> ticks;
    platform::SetWindowHandler(Window, [&](const platform::Event& event) {
        if (event.Type == platform::EventType::Timer) {
            ticks.push_back(event.TimerId);
            platform::KillTimer(Window, event.TimerId);
        }
    });
    CCMouseMsg away = Mouse(CCMSG_MOUSEMOVE, 50, 50);
    Dispatch(away);
    EXPECT_EQ(Manager.Hover, nullptr);
    // The timer is due 400 ms after the pointer left the control: at 399 nothing may arrive, and
    // one millisecond more brings a single CCTIMER_HOVER. The handler kills the timer on its first
    // tick, so the list cannot gather repeats.
    platform::headless::AdvanceMs(399);
    platform::DispatchPending();
    EXPECT_TRUE(ticks.empty());
    platform::headless::AdvanceMs(1);
    platform::DispatchPending();
    EXPECT_EQ(ticks, (std::vector<uint32_t>{CCTIMER_HOVER}));

    CCMsg tick(CCMSG_TIMER, CCTIMER_HOVER);
    Page->Codes.clear();
    // The window handler above only notes timer ids, so the tick is passed to the manager by hand.
    // Starting from a non-null pointer makes the final null meaningful: it can only come from the
    // manager's handler having run while nothing was hovered.
    CCPageObject* hovered = &Manager; // anything but null
    Page->HandledCodes = {};
    Manager.OnHandle = [&](CCMsg* message) {
        if (message->Code == CCMSG_TIMER)
            hovered = Manager.Hover;
        return false;
    };
    Dispatch(tick);
    EXPECT_EQ(Page->Count(CCMSG_HOVER), 1);
    EXPECT_EQ(hovered, nullptr);
}

TEST_F(ManagerTest, ModalPanelsClaimAndCloseByTheirMode) {
    struct Case {
        uint32_t Mode;
        CCPoint Point;
        bool Claimed;
        bool Closed;
    };
    // The panel lies at (30, 20, 70, 60), its button at (40, 30, 50, 40).
    const CCPoint button{45, 35}, empty{60, 50}, outside{5, 5};
    // A press on the button is claimed in every mode and closes nothing. Elsewhere the mode
    // decides: 0 closes on the panel's empty area and ignores presses outside, 1 closes only on
    // presses outside, 2 closes on both, and 3 closes on neither and leaves them unclaimed.
    for (const Case& c :
         {Case{0, button, true, false}, Case{0, empty, true, true}, Case{0, outside, false, false},
          Case{1, button, true, false}, Case{1, empty, true, false}, Case{1, outside, true, true},
          Case{2, button, true, false}, Case{2, empty, true, true}, Case{2, outside, true, true},
          Case{3, button, true, false}, Case{3, empty, false, false},
          Case{3, outside, false, false}}) {
        auto* panel = new TestModal(c.Mode, 30, 20, 70, 60);
        // In mode 0 the panel itself claims presses over its area, so that they close it.
        panel->ClaimProbe = c.Mode == 0;
        // Given relative to the panel: (10, 10, 20, 20) becomes (40, 30, 50, 40) once the panel's
        // corner (30, 20) is added.
        auto* ok = new Probe(10, 10, 20, 20);
        ok->ClaimProbe = true;
        ok->HandledCodes = {CCMSG_LBUTTONDOWN};
        panel->AddChild(ok);
        Manager.SetModal(panel);
        Page->Codes.clear();
        const int deleted = TestModal::Deleted;

        EXPECT_EQ(Press(c.Point.x, c.Point.y), c.Claimed) << c.Mode << " " << c.Point.x;
        EXPECT_EQ(Manager.Modal == nullptr, c.Closed) << c.Mode << " " << c.Point.x;
        EXPECT_EQ(TestModal::Deleted - deleted, c.Closed ? 1 : 0);
        EXPECT_EQ(Page->Count(CCMSG_MODAL_CLOSED), c.Closed ? 1 : 0);
        EXPECT_EQ(Page->Count(CCMSG_LBUTTONDOWN), 0); // the page behind never gets a press
        // A closed panel has already been deleted, so its button may be read only while the panel
        // is open. The panels left open are taken down here, so that the next case starts without
        // one and its count of deletions is not disturbed.
        if (!c.Closed) {
            EXPECT_EQ(ok->TakenCount(CCMSG_LBUTTONDOWN), c.Point == button ? 1 : 0)
                << c.Mode << " " << c.Point.x;
            Manager.SetModal(nullptr);
        }
    }
}

TEST_F(ManagerTest, WithAModalPanelOpenATickReachesOnlyTheManager) {
    auto* control = new Probe(0, 0, 10, 10);
    // The control would take the tick if it were offered, so the zero counts below show that the
    // tick stopped before the page, not that nobody wanted it.
    control->HandleAll = true;
    Page->AddChild(control);
    Manager.SetModal(new TestModal(1, 30, 20, 70, 60));
    CCMsg tick(CCMSG_TIMER, 4099);
    Dispatch(tick);
    EXPECT_EQ(Manager.CountHandled(CCMSG_TIMER), 1);
    EXPECT_EQ(control->Count(CCMSG_TIMER), 0);
    EXPECT_EQ(Page->Count(CCMSG_TIMER), 0);
}

TEST_F(ManagerTest, AModalPanelReplacingAnotherDeletesItAndSays529BeforeShowingTheNew) {
    auto* first = new TestModal(1, 30, 20, 70, 60);
    Manager.SetModal(first);
    const int deleted = TestModal::Deleted;
    auto* second = new TestModal(3, 10, 10, 40, 40);
    // Three outcomes are told apart: -1 means that the message never came, 1 that the new panel
    // was already in place, and the expected 0 that Modal was null when the manager heard of the
    // closing.
    int closedSeenWithModal = -1;
    Manager.OnHandle = [&](CCMsg* message) {
        if (message->Code == CCMSG_MODAL_CLOSED)
            closedSeenWithModal = Manager.Modal != nullptr;
        return false;
    };
    Manager.SetModal(second);
    EXPECT_EQ(TestModal::Deleted - deleted, 1);
    EXPECT_EQ(closedSeenWithModal, 0);
    EXPECT_EQ(Page->Count(CCMSG_MODAL_CLOSED), 1);
    EXPECT_EQ(Manager.Modal, second);
    EXPECT_EQ(second->Parent, &Manager);
}

TEST_F(ManagerTest, AModalPanelTakingTheInputTellsTheCaptureHolderWithARelease) {
    auto* knob = new Probe(10, 10, 20, 20);
    Page->AddChild(knob);
    CCMouseMsg move = Mouse(CCMSG_MOUSEMOVE, 12, 14);
    knob->SetCapture(true);
    Dispatch(move);
    Manager.SetModal(new TestModal(1, 30, 20, 70, 60));
    EXPECT_EQ(knob->Count(CCMSG_LBUTTONUP), 1);
    EXPECT_FALSE(knob->Captured);
    EXPECT_EQ(Manager.Capture, nullptr);

    // A holder that opens a modal panel from its own release is told once, and a button
    // released outside itself does not click.
    struct Opener : Probe {
        using Probe::Probe;
        CCPageManager* Owner = nullptr;
        int Clicks = 0;
        bool OnMouse(CCMouseMsg* message) override {
            if (message->Code == CCMSG_LBUTTONUP) {
                if (HitTest({message->X, message->Y}))
                    ++Clicks;
                // This call is nested in the SetModal that sent the release. If the capture were
                // still set at this point, the inner call would send a further release and the
                // handler would call itself again; the count of 1 below rules that out.
                Owner->SetModal(new TestModal(1, 30, 20, 70, 60));
            }
            return Probe::OnMouse(message);
        }
    };
    Manager.SetModal(nullptr);
    auto* opener = new Opener(10, 10, 20, 20);
    opener->Owner = &Manager;
    Page->AddChild(opener);
    opener->SetCapture(true);
    Manager.SetModal(new TestModal(1, 30, 20, 70, 60));
    EXPECT_EQ(opener->Count(CCMSG_LBUTTONUP), 1);
    // The last mouse move was to (12, 14), which lies inside the opener. The release made by
    // SetModal must therefore carry a point outside the holder and not the last known position, or
    // it would count as a click.
    EXPECT_EQ(opener->Clicks, 0);
    EXPECT_FALSE(opener->Captured);
    EXPECT_NE(Manager.Modal, nullptr);
}

TEST_F(ManagerTest, AHandlerThatThrowsEndsTheRoutingButNotTheHoverAndCursor) {
    struct Thrower : Probe {
        using Probe::Probe;
        bool OnMouse(CCMouseMsg* message) override {
            // The probe records the message before the throw, so the failure happens in a handler
            // that has really been reached.
            Probe::OnMouse(message);
            throw std::runtime_error("handler failed");
        }
    };
    auto* thrower = new Thrower(10, 10, 20, 20);
    auto* after = new Probe(10, 10, 20, 20);
    Page->AddChild(thrower);
    Page->AddChild(after);
    // Cursor 306 is logged as the hand in the hover test above. The arrow expected below therefore
    // cannot come from the page, although the pointer is over it.
    Page->Cursor = 306;
    CCMouseMsg move = Mouse(CCMSG_MOUSEMOVE, 15, 15);
    EXPECT_FALSE(Dispatch(move));
    EXPECT_EQ(after->Count(CCMSG_MOUSEMOVE), 0);
    EXPECT_TRUE(Logged("cursor arrow")); // the manager's own cursor: nothing hovered
}

TEST_F(ManagerTest, RedrawsInsideOneHandlerReachTheScreenAsOneCopyOfTheirUnion) {
    auto* a = new Probe(10, 10, 20, 20, 0xFF0000);
    auto* b = new Probe(50, 40, 60, 50, 0x00FF00);
    Page->AddChild(a);
    Page->AddChild(b);
    Manager.TakeCopies();
    Manager.OnHandle = [&](CCMsg* message) {
        if (message->Code != CCMSG_TIMER)
            return false;
        // Two separate squares, (10, 10, 20, 20) and (50, 40, 60, 50), are joined to (10, 10, 60,
        // 50). The copy waits until the handler has returned, which is why the list is still empty
        // inside it.
        a->Invalidate(true);
        b->Invalidate(true);
        EXPECT_TRUE(Manager.TakeCopies().empty());
        return true;
    };
    CCMsg tick(CCMSG_TIMER, 4099);
    Dispatch(tick);
    EXPECT_EQ(Manager.TakeCopies(), (std::vector<CCRect>{{10, 10, 60, 50}}));
    EXPECT_EQ(Manager.Pixel(55, 45), 0x00FF00u);
}

TEST_F(ManagerTest, DeferredRedrawFlushesOnRequestAndSurvivesAnUnbalancedEnd) {
    auto* a = new Probe(10, 10, 20, 20, 0xFF0000);
    Page->AddChild(a);
    Manager.TakeCopies();

    Manager.EndDeferRedraw(); // unbalanced: must not leave the screen frozen
    a->Invalidate(true);
    EXPECT_EQ(Manager.TakeCopies().size(), 1u);

    Manager.BeginDeferRedraw();
    a->Invalidate(true);
    EXPECT_TRUE(Manager.TakeCopies().empty());
    // A flush sends what has gathered but does not end the deferral: the next Invalidate waits
    // again until EndDeferRedraw.
    Manager.FlushDeferredRedraw();
    EXPECT_EQ(Manager.TakeCopies(), (std::vector<CCRect>{{10, 10, 20, 20}}));
    a->Invalidate(true);
    EXPECT_TRUE(Manager.TakeCopies().empty()); // still deferred
    Manager.EndDeferRedraw();
    EXPECT_EQ(Manager.TakeCopies().size(), 1u);
}

TEST_F(ManagerTest, HeldDrawingDrawsTheTreeOnceOverWhatWasAskedAndCopiesItOnce) {
    auto* a = new Probe(10, 10, 20, 20, 0xFF0000);
    auto* b = new Probe(50, 40, 60, 50, 0x0000FF);
    Page->AddChild(a);
    Page->AddChild(b);
    Manager.TakeCopies();
    Manager.FillBuffer(0);
    const int pageDraws = Page->Draws, aDraws = a->Draws;

    Manager.BeginDeferRedraw();
    // Holding is counted, so only the second ReleaseDrawing draws. The ten requests below then
    // cost one pass over the tree. The buffer was cleared to 0 beforehand, so a pixel that is
    // still 0 proves that nothing was drawn early.
    Manager.HoldDrawing();
    Manager.HoldDrawing();
    for (int i = 0; i < 5; ++i) {
        a->Invalidate(true);
        b->Invalidate(true);
    }
    Manager.ReleaseDrawing();
    EXPECT_EQ(a->Draws, aDraws); // still held by the outer level
    EXPECT_EQ(Manager.Pixel(15, 15), 0u);
    Manager.ReleaseDrawing();
    EXPECT_EQ(a->Draws, aDraws + 1);
    EXPECT_EQ(Page->Draws, pageDraws + 1); // the whole tree, not the controls alone
    EXPECT_EQ(Manager.Pixel(15, 15), 0xFF0000u);
    EXPECT_EQ(Manager.Pixel(55, 45), 0x0000FFu);
    EXPECT_EQ(Manager.Pixel(35, 30), 0x202020u); // inside the union, between the two
    // Holding the drawing and deferring the copy are separate: the back buffer is up to date here,
    // while the screen waits for EndDeferRedraw.
    EXPECT_TRUE(Manager.TakeCopies().empty());
    Manager.EndDeferRedraw();
    EXPECT_EQ(Manager.TakeCopies(), (std::vector<CCRect>{{10, 10, 60, 50}}));

    Manager.ReleaseDrawing(); // unbalanced: drawing goes on
    a->Invalidate(true);
    EXPECT_EQ(a->Draws, aDraws + 2);
}

TEST_F(ManagerTest, CopiesStayInsideTheBackBufferAndNothingIsDrawnWhileDrawingIsOff) {
    auto* edge = new Probe(90, 70, 130, 95, 0xFF0000);
    Page->AddChild(edge);
    Manager.TakeCopies();
    edge->Invalidate(true);
    // The frame reaches to (130, 95), but the buffer ends at (100, 80), so the copy is cut there.
    // The second probe lies wholly at negative coordinates and must give no copy, not an empty
    // one.
    EXPECT_EQ(Manager.TakeCopies(), (std::vector<CCRect>{{90, 70, 100, 80}}));

    auto* left = new Probe(-20, -20, -5, -5, 0xFF0000);
    Page->AddChild(left);
    Manager.TakeCopies();
    left->Invalidate(true);
    EXPECT_TRUE(Manager.TakeCopies().empty());

    Manager.DrawingEnabled = 0;
    Manager.FillBuffer(0);
    edge->Invalidate(true);
    EXPECT_TRUE(Manager.TakeCopies().empty());
    EXPECT_EQ(Manager.Pixel(95, 75), 0u);
}

TEST_F(ManagerTest, AModalPanelIsDrawnOnceOverWhateverIsRedrawn) {
    auto* control = new Probe(35, 25, 45, 35, 0x00FF00);
    Page->AddChild(control);
    auto* panel = new TestModal(3, 30, 20, 70, 60, 0xFF0000);
    panel->Alpha = 128;
    Manager.SetModal(panel);
    Manager.DrawAll();
    const uint32_t once = Manager.Pixel(40, 30);
    const uint32_t panelOnly = Manager.Pixel(65, 55);
    EXPECT_NEAR(static_cast<int>(once >> 16), 128, 2); // red at half over green
    EXPECT_NEAR(static_cast<int>((once >> 8) & 0xFF), 127, 2);

    // The control's redraw has to be followed by the panel, blended once over fresh pixels.
    // Blending it again over its own result would raise the red from about 128 to about 192, so
    // the comparison is exact.
    control->Invalidate(true); // under the panel
    EXPECT_EQ(Manager.Pixel(40, 30), once);
    Page->Invalidate(true); // overlapped by the panel: the whole tree in its frame
    EXPECT_EQ(Manager.Pixel(40, 30), once);
    EXPECT_EQ(Manager.Pixel(65, 55), panelOnly);
    Manager.DrawAll();
    EXPECT_EQ(Manager.Pixel(40, 30), once);
}

TEST_F(ManagerTest, AnObjectLeavingTheTreeIsForgottenEverywhere) {
    auto* control = new Probe(10, 10, 20, 20);
    control->TakeHover = true;
    Page->AddChild(control);
    CCMouseMsg over = Mouse(CCMSG_MOUSEMOVE, 15, 15);
    Dispatch(over);
    control->SetCapture(true);
    // Set directly, so that the deletion has all three pointers to clear: the move set Hover and
    // SetCapture set Capture.
    Manager.PreviousHover = control;
    delete control;
    EXPECT_EQ(Manager.Hover, nullptr);
    EXPECT_EQ(Manager.Capture, nullptr);
    EXPECT_EQ(Manager.PreviousHover, nullptr);
    CCMouseMsg move = Mouse(CCMSG_MOUSEMOVE, 30, 30);
    Dispatch(move); // nothing left pointing at the freed object (run under the sanitizers)
}

} // namespace

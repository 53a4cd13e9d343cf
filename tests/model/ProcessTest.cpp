/*
 * Checks how CVSProcess binds controls to parameter indices, queues changed indices and hands them
 * on as messages. The ProcessTest fixture hangs fake controls in a fake root and calls Attach,
 * which creates the parameters and lets the root bind its objects. A test then queues indices with
 * NotifyParameterChanged, drains them with UpdateControls and reads what the controls recorded.
 * Two small process classes supply the parameters, one with values that travel as floats and one
 * with an integer value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/CCMsg.h"
#include "model/CVSProcess.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/PARAMETER_SWITCH.h"
#include "model/ParameterIndex.h"

namespace {

// What a bound object saw of one message.
struct Seen {
    uint16_t Code;
    uint32_t Param1;
    uint32_t Param2;
    float Value;
    uint8_t Disabled;
    uint8_t Redraw;
};

// Stands in for a control: it records every message and may react to it the way a control's
// own handler would.
class FakeControl : public CCProcessTarget {
public:
    explicit FakeControl(uint32_t id) : Id(id) {}

    uint32_t Id;
    std::vector<Seen> Received;
    // Runs inside Receive, while UpdateControls is still draining the queue, so a test can use it
    // to queue more indices in mid-drain. Left empty, the control just records.
    std::function<void(const CCMsg&)> Reaction;

    bool Receive(CCMsg* message) override {
        // Recorded before the reaction runs, so a message that causes further ones still comes
        // first in the list. The fields are copied, so the record does not depend on the message
        // living on.
        Received.push_back({message->Code, message->Param1, message->Param2, message->Value,
                            message->Disabled, message->Redraw});
        if (Reaction)
            Reaction(*message);
        return true;
    }
};

// Stands in for the page manager: its tree is a flat list of objects, bound in order.
class FakeRoot : public CCProcessTarget {
public:
    std::vector<FakeControl*> Tree;
    int Invalidations = 0;
    int Dispatched = 0;

    bool Receive(CCMsg*) override { return false; }
    // The count is the size of the process's table. An object whose id is not below it, such as
    // BeyondTheTable or 4096, is never offered for binding.
    void BindToProcess(CVSProcess* process, uint32_t count) override {
        for (FakeControl* object : Tree)
            if (object->Id < count)
                process->BindControl(object->Id, object);
    }
    // A refresh has to redraw the whole tree, so a call for the root alone fails the test. The
    // count lets tests tell one redraw from several.
    void Invalidate(bool selfOnly) override {
        EXPECT_FALSE(selfOnly);
        ++Invalidations;
    }
    // The result depends on the message code, so SendToRootRoutesIntoTheTree can check that the
    // root's own answer comes back.
    bool DispatchMessage(CCMsg* message) override {
        ++Dispatched;
        return message->Code == CCMSG_PARAMETER_UPDATE;
    }
};

// A model with parameters at 5, 7 and 10..12; index 3 has none, like a dialog field.
class TestProcess : public CVSProcess {
public:
    std::unique_ptr<PARAMETER_MANAGER> Manager;
    std::vector<std::unique_ptr<PARAMETER>> Parameters;
    int Created = 0;

    // The manager has to exist before the parameters, which are given its address. The unique_ptr
    // keeps ownership, and ParameterManager in the base just points at it. Created shows whether a
    // second Attach builds everything again.
    void CreateParameters() override {
        ++Created;
        Manager = std::make_unique<PARAMETER_MANAGER>(Param::Capacity);
        ParameterManager = Manager.get();
        Manager->SetOwner(this);
        for (int32_t index : {5, 7, 10, 11, 12})
            Parameters.push_back(
                std::make_unique<PARAMETER_GENERIC_INT32s>(index, Manager.get(), 0.0f));
    }
    ~TestProcess() override {
        Parameters.clear(); // before the manager they registered in
    }
};

// A control's id above the parameters' table, as the editor's commands and displays have.
constexpr uint32_t BeyondTheTable = Param::Capacity + 7;

class ProcessTest : public ::testing::Test {
protected:
    // The tree must be filled before Attach, because binding happens in there, and the values can
    // be set just after it, because Attach creates the manager. Of the ids, 3 has no parameter, 5,
    // 7 and 10 to 12 have one, and the last two lie outside the table.
    void SetUp() override {
        for (uint32_t id : {3u, 5u, 7u, 10u, 11u, 12u, BeyondTheTable, 4096u})
            Controls.push_back(std::make_unique<FakeControl>(id));
        for (auto& control : Controls)
            Root.Tree.push_back(control.get());
        Process.Root = &Root;
        Process.Attach();
        // Each value is ten times its index, so index 11 holds 110 and a message carrying another
        // parameter's value is noticed. These calls must leave the queue empty:
        // EmptyQueueNeitherSendsNorRedraws drains straight after them and expects no message.
        for (int32_t index : {5, 7, 10, 11, 12})
            Process.ParameterManager->SetValue(index, static_cast<float>(index * 10));
    }

    // Throws for an unknown id, so a mistyped id fails the test instead of yielding a reference to
    // nothing.
    FakeControl& Control(uint32_t id) {
        for (auto& control : Controls)
            if (control->Id == id)
                return *control;
        throw std::out_of_range("no control");
    }

    // Groups the messages by control, in ascending id, and not by arrival: queueing 10, 5, 10
    // gives {5, 10, 10}. A test that needs the true order across controls has to collect it
    // through Reaction.
    std::vector<uint32_t> Delivered() const {
        std::vector<uint32_t> order;
        for (const auto& control : Controls)
            for (const Seen& seen : control->Received)
                order.push_back(seen.Param1);
        return order;
    }

    // Sums over the fixture's own controls; one made inside a test body is not counted.
    size_t TotalReceived() const {
        size_t total = 0;
        for (const auto& control : Controls)
            total += control->Received.size();
        return total;
    }

    // Members are destroyed in reverse order, so Process goes first, then Root, then the controls.
    // The process therefore never outlives the objects it points at.
    std::vector<std::unique_ptr<FakeControl>> Controls;
    FakeRoot Root;
    TestProcess Process;
};

// Without Attach there is no table, so the binding is dropped and neither a plain index nor
// RefreshAll gets into the queue. UpdateControls has to cope with having no manager and no root.
TEST(ProcessBeforeAttach, HasNoTableAndQueuesNothing) {
    CVSProcess process;
    FakeControl control(5);
    process.BindControl(5, &control);
    process.NotifyParameterChanged(5);
    process.NotifyParameterChanged(CVSProcess::RefreshAll);
    EXPECT_EQ(process.GetControl(5), nullptr);
    EXPECT_EQ(process.PeekQueue(), CVSProcess::QueueEmpty);
    EXPECT_EQ(process.PopQueue(), CVSProcess::QueueEmpty);
    process.UpdateControls();
    EXPECT_TRUE(control.Received.empty());
    EXPECT_EQ(process.GetParameterManager(), nullptr);
}

TEST_F(ProcessTest, AttachBindsEveryObjectBelowTheCountAndKeepsTheTableOnASecondCall) {
    EXPECT_EQ(Process.GetBindingCount(), Param::Capacity);
    EXPECT_EQ(Process.GetControl(3), &Control(3));
    EXPECT_EQ(Process.GetControl(12), &Control(12));
    EXPECT_EQ(Process.GetControl(BeyondTheTable), nullptr);
    EXPECT_EQ(Process.GetControl(4096), nullptr);
    // Index 6 lies inside the table but has no object, which reads the same as an index outside
    // it.
    EXPECT_EQ(Process.GetControl(6), nullptr);

    // This object is bound by hand and is not in Root.Tree. If the second Attach rebuilt the
    // table, entry 6 would come back empty, so finding it shows that the table was kept.
    FakeControl late(6);
    Process.BindControl(6, &late);
    Process.Attach();
    EXPECT_EQ(Process.Created, 1);
    EXPECT_EQ(Process.GetControl(6), &late);
}

// RefreshAll is queued third here but comes out first, while 7 and 5 keep their order of arrival.
// Peeking leaves the entry in place, which is why 5 is seen twice, and an empty queue answers
// QueueEmpty instead of blocking.
TEST_F(ProcessTest, QueuesOnlyBoundIndicesWithRefreshAllAtTheFront) {
    Process.NotifyParameterChanged(6);   // nothing bound
    Process.NotifyParameterChanged(Param::Capacity); // beyond the table
    Process.NotifyParameterChanged(BeyondTheTable);
    EXPECT_TRUE(Process.IsQueueEmpty());

    Process.NotifyParameterChanged(7);
    Process.NotifyParameterChanged(5);
    Process.NotifyParameterChanged(CVSProcess::RefreshAll);
    EXPECT_EQ(Process.PopQueue(), CVSProcess::RefreshAll);
    EXPECT_EQ(Process.PopQueue(), 7);
    EXPECT_EQ(Process.PeekQueue(), 5);
    EXPECT_EQ(Process.PopQueue(), 5);
    EXPECT_EQ(Process.PopQueue(), CVSProcess::QueueEmpty);

    Process.NotifyParameterChanged(7);
    Process.ClearQueue();
    EXPECT_TRUE(Process.IsQueueEmpty());
}

TEST_F(ProcessTest, DeliversQueuedIndicesInOrderWithTheParametersValue) {
    Process.NotifyParameterChanged(10);
    Process.NotifyParameterChanged(5);
    // Index 10 is queued a second time on purpose: duplicates are not merged, so its control gets
    // two messages.
    Process.NotifyParameterChanged(10);
    Process.UpdateControls();

    EXPECT_EQ(Delivered(), (std::vector<uint32_t>{5, 10, 10}));
    ASSERT_EQ(Control(10).Received.size(), 2u);
    const Seen& seen = Control(10).Received[0];
    EXPECT_EQ(seen.Code, CCMSG_PARAMETER_UPDATE);
    EXPECT_EQ(seen.Param1, 10u);
    EXPECT_FLOAT_EQ(seen.Value, 100.0f); // the pedal's integer itself, not a fraction
    // This kind of parameter travels in Value and leaves Param2 at zero. ProcessIntegerParameter
    // covers the opposite case.
    EXPECT_EQ(seen.Param2, 0u);
    EXPECT_EQ(seen.Redraw, 1);
    EXPECT_EQ(seen.Disabled, 0);
    // With a single index the control is told to redraw itself through Redraw, so the tree is not
    // invalidated.
    EXPECT_EQ(Root.Invalidations, 0);
    EXPECT_TRUE(Process.IsQueueEmpty());

    // Queue order holds across controls too.
    for (auto& control : Controls)
        control->Received.clear();
    std::vector<uint32_t> order;
    // These ids are in neither ascending nor descending order, so the shared vector can match only
    // if the queue's own order was followed.
    for (uint32_t id : {12u, 5u, 11u, 7u}) {
        Control(id).Reaction = [&order](const CCMsg& m) { order.push_back(m.Param1); };
        Process.NotifyParameterChanged(id);
    }
    Process.UpdateControls();
    EXPECT_EQ(order, (std::vector<uint32_t>{12, 5, 11, 7}));
}

// The change of state reaches the queue without the test calling NotifyParameterChanged. Disabling
// leaves the value alone, so the message still carries 110, and enabling again is a change too and
// sends a second message.
TEST_F(ProcessTest, DisablingAParameterNotifiesItsControlWithTheDisabledFlag) {
    PARAMETER* parameter = Process.ParameterManager->GetParameter(11);
    parameter->SetEnabled(0);
    parameter->SetEnabled(0); // unchanged: no second notification
    Process.UpdateControls();
    ASSERT_EQ(Control(11).Received.size(), 1u);
    EXPECT_EQ(Control(11).Received[0].Disabled, 1);
    EXPECT_FLOAT_EQ(Control(11).Received[0].Value, 110.0f);

    parameter->SetEnabled(1);
    Process.UpdateControls();
    ASSERT_EQ(Control(11).Received.size(), 2u);
    EXPECT_EQ(Control(11).Received[1].Disabled, 0);
}

// The refresh takes the place of the 5 and 7 already waiting; if they stayed queued, those two
// controls would get two messages each. Redraw is 0 in all of them because one invalidation of the
// root covers the whole tree.
TEST_F(ProcessTest, RefreshAllReplacesTheQueueAndRedrawsTheTreeOnce) {
    Process.NotifyParameterChanged(5);
    Process.NotifyParameterChanged(7);
    Process.NotifyParameterChanged(CVSProcess::RefreshAll);
    Process.UpdateControls();

    // Every bound index with a parameter once, in index order, none redrawn by itself.
    EXPECT_EQ(Delivered(), (std::vector<uint32_t>{5, 7, 10, 11, 12}));
    for (uint32_t id : {5u, 7u, 10u, 11u, 12u}) {
        ASSERT_EQ(Control(id).Received.size(), 1u) << id;
        EXPECT_EQ(Control(id).Received[0].Redraw, 0) << id;
        EXPECT_FLOAT_EQ(Control(id).Received[0].Value, id * 10.0f) << id;
    }
    EXPECT_TRUE(Control(3).Received.empty());
    EXPECT_EQ(Root.Invalidations, 1);
    EXPECT_TRUE(Process.IsQueueEmpty());
}

// Index 5 is delivered alone, and its reaction puts RefreshAll ahead of the waiting 7. The refresh
// then sends to 5 again and makes the queued 7 needless, so 5 ends with two messages and 7 with
// one, which has Redraw 0.
TEST_F(ProcessTest, RefreshAllQueuedDuringASingleIndexDrainRefreshesEverything) {
    bool once = false;
    Control(5).Reaction = [this, &once](const CCMsg&) {
        // The refresh reaches this control as well, and without the guard each refresh would queue
        // another one.
        if (!once) {
            once = true;
            Process.NotifyParameterChanged(CVSProcess::RefreshAll);
        }
    };
    Process.NotifyParameterChanged(5);
    Process.NotifyParameterChanged(7);
    Process.UpdateControls();

    ASSERT_EQ(Control(5).Received.size(), 2u);
    EXPECT_EQ(Control(5).Received[0].Redraw, 1);
    EXPECT_EQ(Control(5).Received[1].Redraw, 0);
    for (uint32_t id : {7u, 10u, 11u, 12u}) {
        ASSERT_EQ(Control(id).Received.size(), 1u) << id;
        EXPECT_EQ(Control(id).Received[0].Redraw, 0) << id;
    }
    EXPECT_EQ(Root.Invalidations, 1);
    EXPECT_TRUE(Process.IsQueueEmpty());
}

// UpdateControls goes on until the queue is empty, within its limit, and does not stop at the
// entries that were there when it began.
TEST_F(ProcessTest, IndicesQueuedByAReactionAreDeliveredInTheSameCall) {
    Control(5).Reaction = [this](const CCMsg&) { Process.NotifyParameterChanged(12); };
    Process.NotifyParameterChanged(5);
    Process.UpdateControls();
    EXPECT_EQ(Control(12).Received.size(), 1u);
    EXPECT_TRUE(Process.IsQueueEmpty());
}

// Each delivery to 7 queues 7 again, so the queue never runs dry and UpdateControls has to stop at
// a limit of its own. That limit must let at least Param::Capacity messages through. Index 5 was
// queued first and is served once before the repetition starts.
TEST_F(ProcessTest, AControlThatKeepsRequeueingItselfCannotHoldTheWindowThread) {
    Control(7).Reaction = [this](const CCMsg&) { Process.NotifyParameterChanged(7); };
    Process.NotifyParameterChanged(5);
    Process.NotifyParameterChanged(7);
    Process.UpdateControls(); // returns
    const size_t first = TotalReceived();
    EXPECT_GE(first, Param::Capacity);
    EXPECT_EQ(Control(5).Received.size(), 1u);
    EXPECT_FALSE(Process.IsQueueEmpty());
    // The rest waits for the next call.
    Process.UpdateControls();
    EXPECT_GT(TotalReceived(), first);
}

TEST_F(ProcessTest, EmptyQueueNeitherSendsNorRedraws) {
    Process.UpdateControls();
    EXPECT_EQ(TotalReceived(), 0u);
    EXPECT_EQ(Root.Invalidations, 0);
}

// A binding decides whether an index is queued, and a parameter decides whether a message is sent.
// An index with no parameter must still leave the queue, or it would block the entries behind it.
TEST_F(ProcessTest, ObjectsWithoutAParameterNeverReceiveUpdates) {
    Process.NotifyParameterChanged(3); // bound, so queued, but there is no parameter 3
    Process.UpdateControls();
    EXPECT_TRUE(Control(3).Received.empty());
    EXPECT_TRUE(Process.IsQueueEmpty());
}

// The table holds one object per index, so a later binding replaces the earlier one. UnbindControl
// clears the entry just when it still holds the object passed in.
TEST_F(ProcessTest, TheObjectBoundLastReceivesTheUpdates) {
    FakeControl second(5);
    Process.BindControl(5, &second);
    Process.NotifyParameterChanged(5);
    Process.UpdateControls();
    EXPECT_TRUE(Control(5).Received.empty());
    EXPECT_EQ(second.Received.size(), 1u);

    // The first object leaving does not take the second one's binding with it.
    Process.UnbindControl(5, &Control(5));
    EXPECT_EQ(Process.GetControl(5), &second);
    // Needed for more than the check: second dies with the test body, while Process belongs to the
    // fixture and lives longer.
    Process.UnbindControl(5, &second);
    EXPECT_EQ(Process.GetControl(5), nullptr);
}

TEST_F(ProcessTest, UnbindAllControlsEmptiesEveryEntry) {
    Process.UnbindAllControls();
    for (uint32_t id : {3u, 5u, 12u})
        EXPECT_EQ(Process.GetControl(id), nullptr);
    // Parameter 5 still exists, but with nothing bound its index is no longer queued.
    Process.NotifyParameterChanged(5);
    EXPECT_TRUE(Process.IsQueueEmpty());
}

// The answer comes from the root's DispatchMessage. A process with no root answers false.
TEST_F(ProcessTest, SendToRootRoutesIntoTheTree) {
    CCMsg message(CCMSG_PARAMETER_UPDATE);
    EXPECT_TRUE(Process.SendToRoot(&message));
    EXPECT_EQ(Root.Dispatched, 1);
    CVSProcess rootless;
    EXPECT_FALSE(rootless.SendToRoot(&message));
}

// A parameter built with the integer constructor travels as an integer, redrawn even in a
// refresh of everything.
class IntegerProcess : public CVSProcess {
public:
    // Declared before Parameter, so it is built first and destroyed last; the parameter is given
    // its address.
    PARAMETER_MANAGER Manager{20};
    std::unique_ptr<PARAMETER_SWITCH> Parameter;

    void CreateParameters() override {
        ParameterManager = &Manager;
        Manager.SetOwner(this);
        // The -3 is the value that the test expects to find in the message.
        Parameter = std::make_unique<PARAMETER_SWITCH>(PARAMETER::IntegerInit{}, 4, &Manager, -3,
                                                       -10, 10, 1, 0);
    }
};

TEST(ProcessIntegerParameter, TravelsInParam2) {
    IntegerProcess process;
    // This process has no root, so the control is bound by hand, and both Attach and the refresh
    // must manage without one.
    process.Attach();
    FakeControl control(4);
    process.BindControl(4, &control);
    process.NotifyParameterChanged(4);
    process.NotifyParameterChanged(CVSProcess::RefreshAll);
    process.UpdateControls();
    // One message and not two, because the refresh replaced the index queued before it.
    ASSERT_EQ(control.Received.size(), 1u);
    // Param2 is unsigned, so -3 travels as 0xFFFFFFFD and the cast brings it back.
    EXPECT_EQ(static_cast<int32_t>(control.Received[0].Param2), -3);
    EXPECT_EQ(control.Received[0].Redraw, 1);
}

// The notifier cycles through 10, 11 and 12 while the test thread drains. All messages are
// received on the test thread, so the records need no lock; the queue is what the two threads
// share.
TEST_F(ProcessTest, NotificationsFromAnotherThreadAreAllDelivered) {
    constexpr int Count = 2000;
    std::atomic<bool> done{false};
    std::thread notifier([this, &done] {
        for (int i = 0; i < Count; ++i)
            Process.NotifyParameterChanged(10 + i % 3);
        done = true;
    });
    while (!done)
        Process.UpdateControls();
    notifier.join();
    // Indices can be queued between the last drain and the moment done is set, so the rest is
    // drained after the join. The total then has to be exactly 2000, with none lost or merged.
    while (!Process.IsQueueEmpty())
        Process.UpdateControls();
    EXPECT_EQ(TotalReceived(), static_cast<size_t>(Count));
}

} // namespace

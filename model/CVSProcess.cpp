/*
 * Carries parameter changes from whichever thread reports them to the controls on screen.
 * NotifyParameterChanged puts an index in ChangeQueue; UpdateControls later takes the entries one
 * at a time and has Deliver read the value from the manager and send it to the bound control.
 * Because the queue holds indices and not values, a control gets the value as it stands at
 * delivery. Attach has to run first: until it has sized Bindings, notifications are dropped.
 */
#include "model/CVSProcess.h"

#include <algorithm>

#include "base/CCMsg.h"
#include "model/PARAMETER_MANAGER.h"

namespace {
// Indices stay below the queue's two markers.
constexpr uint32_t MaxBindings = CVSProcess::RefreshAll;
// Deliveries per UpdateControls for each table entry: enough for every reaction of the controls
// to be delivered in the same call, while a control that keeps re-queueing its own index cannot
// hold the window thread; what is left waits for the next call.
constexpr uint32_t DeliveriesPerEntry = 4;
} // namespace

CVSProcess::~CVSProcess() {
    // A virtual call made in a base destructor does not reach a subclass's override, and the
    // qualified name makes that plain.
    CVSProcess::UnbindAllControls();
}

void CVSProcess::UnbindAllControls() {
    CCAutoLock guard(Lock);
    for (ControlBinding& binding : Bindings)
        binding.Control = nullptr;
}

void CVSProcess::Attach() {
    if (ParameterManager == nullptr)
        CreateParameters();
    if (ParameterManager == nullptr)
        return;
    uint32_t count = 0;
    {
        CCAutoLock guard(Lock);
        if (Bindings.empty()) {
            // A manager of 295 parameters gets 295 entries, one of 5000 only 4098, with indices 0
            // to 4097.
            BindingCount = std::min<uint32_t>(
                static_cast<uint32_t>(ParameterManager->MaxParameters), MaxBindings);
            Bindings.assign(BindingCount, ControlBinding{});
        }
        count = BindingCount;
    }
    // Runs after the guard's scope has closed, with the count copied out, so the tree is bound
    // without Lock held.
    if (Root)
        Root->BindToProcess(this, count);
}

uint32_t CVSProcess::GetBindingCount() {
    CCAutoLock guard(Lock);
    return BindingCount;
}

void CVSProcess::BindControl(uint32_t index, CCProcessTarget* object) {
    CCAutoLock guard(Lock);
    if (index < BindingCount)
        Bindings[index].Control = object;
}

void CVSProcess::UnbindControl(uint32_t index, CCProcessTarget* object) {
    CCAutoLock guard(Lock);
    if (index < BindingCount && Bindings[index].Control == object)
        Bindings[index].Control = nullptr;
}

CCProcessTarget* CVSProcess::GetControl(uint32_t index) {
    CCAutoLock guard(Lock);
    return index < BindingCount ? Bindings[index].Control : nullptr;
}

void CVSProcess::NotifyParameterChanged(uint32_t index) {
    CCAutoLock guard(Lock);
    if (Bindings.empty())
        return;
    // Has to come before the range check: 4098 is never below BindingCount, so that check would
    // discard the request.
    if (index == RefreshAll) {
        ChangeQueue.push_front(RefreshAll);
        return;
    }
    if (index >= BindingCount || Bindings[index].Control == nullptr)
        return;
    // Pending is not consulted here, so an index reported twice before a drain is queued twice.
    ChangeQueue.push_back(static_cast<uint16_t>(index));
    Bindings[index].Pending = 1;
}

uint16_t CVSProcess::PeekQueue() {
    CCAutoLock guard(Lock);
    return ChangeQueue.empty() ? QueueEmpty : ChangeQueue.front();
}

uint16_t CVSProcess::PopQueue() {
    CCAutoLock guard(Lock);
    if (ChangeQueue.empty())
        return QueueEmpty;
    const uint16_t front = ChangeQueue.front();
    ChangeQueue.pop_front();
    return front;
}

void CVSProcess::ClearQueue() {
    CCAutoLock guard(Lock);
    ChangeQueue.clear();
}

bool CVSProcess::IsQueueEmpty() {
    CCAutoLock guard(Lock);
    return ChangeQueue.empty();
}

bool CVSProcess::SendToRoot(CCMsg* message) {
    return Root ? Root->DispatchMessage(message) : false;
}

uint16_t CVSProcess::TakeNext() {
    CCAutoLock guard(Lock);
    if (ChangeQueue.empty())
        return QueueEmpty;
    const uint16_t front = ChangeQueue.front();
    if (front != RefreshAll)
        ChangeQueue.pop_front();
    return front;
}

void CVSProcess::UpdateControls() {
    if (IsQueueEmpty() || ParameterManager == nullptr)
        return;
    // A table of 100 entries allows 400 deliveries. The floor of 1 matters for an empty table,
    // where a budget of 0 would wrap round at the first decrement and no longer limit the loop.
    uint32_t budget = std::max<uint32_t>(GetBindingCount(), 1) * DeliveriesPerEntry;
    for (;;) {
        const uint16_t index = TakeNext();
        if (index == QueueEmpty)
            return;
        // A refresh-all request, whether first in the queue or queued by a control's reaction
        // during the drain, replaces everything still waiting.
        if (index == RefreshAll) {
            RefreshAllControls();
            return;
        }
        Deliver(index, false);
        if (--budget == 0)
            return;
    }
}

void CVSProcess::RefreshAllControls() {
    // Emptying comes before the deliveries, so an index that a control queues in reaction to one
    // of them is kept for the next UpdateControls.
    ClearQueue();
    const uint32_t count = GetBindingCount();
    for (uint32_t index = 0; index < count; ++index)
        Deliver(static_cast<uint16_t>(index), true);
    if (Root)
        Root->Invalidate(false);
}

void CVSProcess::Deliver(uint16_t index, bool refreshAll) {
    PARAMETER_MANAGER* manager = ParameterManager;
    if (manager->GetParameter(index) == nullptr)
        return;
    CCProcessTarget* control = GetControl(index);
    if (control == nullptr)
        return;
    CCMsg message(CCMSG_PARAMETER_UPDATE);
    message.Param1 = index;
    message.Redraw = 1;
    if (manager->IsIntParam(index)) {
        // The integer travels as its unsigned bit pattern: -1 arrives as 4294967295.
        message.Param2 = static_cast<uint32_t>(manager->GetIntValue(index));
    } else {
        message.Value = manager->GetValue(index);
        // A refresh of everything redraws the whole tree once at its end instead.
        if (refreshAll)
            message.Redraw = 0;
    }
    message.Disabled = manager->IsEnabled(index) ? 0 : 1;
    control->Receive(&message);
    CCAutoLock guard(Lock);
    if (index < BindingCount)
        Bindings[index].Pending = 0;
}

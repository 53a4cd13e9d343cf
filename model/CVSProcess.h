#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "base/CCCriticalSection.h"
#include "base/CCProcessTarget.h"

class CCMsg;
class CCPreferenceManager;
class PARAMETER_MANAGER;

// One bound object per parameter index. Pending is 1 from the moment the index is queued until
// its message is delivered.
struct ControlBinding {
    CCProcessTarget* Control = nullptr;
    uint8_t Pending = 0;
};

// The model side of one editor: it holds the parameter manager, the one object on screen bound
// to each parameter index, and the queue of changed indices that the window thread drains into
// parameter-update messages (CCMSG_PARAMETER_UPDATE).
//
// Lock guards the table and the queue and is held only for each single access, never while a
// bound object runs; notifying, binding and the queue reads may come from any thread, while
// UpdateControls runs on the window thread under the page manager's lock.
class CVSProcess {
public:
    // The queue entry that stands for every index, and what the queue reads give when it is empty.
    static constexpr uint16_t RefreshAll = 4098;
    static constexpr uint16_t QueueEmpty = 4099;

    PARAMETER_MANAGER* ParameterManager = nullptr;
    CCPreferenceManager* PreferenceManager = nullptr;
    CCProcessTarget* Root = nullptr;
    CCCriticalSection Lock;
    uint32_t Version = 0;

    CVSProcess() = default;
    virtual ~CVSProcess();
    CVSProcess(const CVSProcess&) = delete;
    CVSProcess& operator=(const CVSProcess&) = delete;

    // A subclass creates the manager, stores it in ParameterManager, makes itself its owner and
    // creates every parameter. The manager stays the subclass's to delete.
    virtual void CreateParameters() {}
    virtual void UnbindAllControls();
    virtual void UpdateControls();

    // Creates the parameters when there are none yet and the table on the first call, then binds
    // Root's tree. A second call keeps the table and binds again.
    void Attach();
    PARAMETER_MANAGER* GetParameterManager() const { return ParameterManager; }
    uint32_t GetBindingCount();

    // The object bound last to an index wins.
    void BindControl(uint32_t index, CCProcessTarget* object);
    // Empties the entry only while it still holds this object, so an object leaving the tree
    // never takes a later object's binding with it.
    void UnbindControl(uint32_t index, CCProcessTarget* object);
    CCProcessTarget* GetControl(uint32_t index);

    // Queues the index when an object is bound to it; RefreshAll always goes to the front.
    void NotifyParameterChanged(uint32_t index);
    uint16_t PeekQueue();
    uint16_t PopQueue();
    void ClearQueue();
    bool IsQueueEmpty();

    bool SendToRoot(CCMsg* message);

private:
    std::vector<ControlBinding> Bindings;
    uint32_t BindingCount = 0;
    std::deque<uint16_t> ChangeQueue;

    // The front entry; removed unless it is RefreshAll, which the refresh itself clears.
    uint16_t TakeNext();
    void RefreshAllControls();
    // Sends one CCMSG_PARAMETER_UPDATE for the index when it has a parameter and a bound object.
    void Deliver(uint16_t index, bool refreshAll);
};

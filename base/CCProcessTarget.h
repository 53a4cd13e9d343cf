#pragma once

#include <cstdint>

#include "base/CCMsg.h"

class CVSProcess;

// What the process object needs of the objects it binds and of the root of their tree. Page
// objects implement it; the process object never needs more.
class CCProcessTarget {
public:
    virtual ~CCProcessTarget() = default;

    // Delivers one message to this object alone; true when it handled it.
    virtual bool Receive(CCMsg* message) = 0;
    // Root only: binds every object of the tree whose id is below count into the process.
    virtual void BindToProcess(CVSProcess* process, uint32_t count) {
        (void)process;
        (void)count;
    }
    // Root only: redraws the whole tree (selfOnly false) or the object alone.
    virtual void Invalidate(bool selfOnly) { (void)selfOnly; }
    // Root only: routes a message into the tree.
    virtual bool DispatchMessage(CCMsg* message) {
        (void)message;
        return false;
    }
};

/*
 * Passes binding calls between page objects and the process object, doing nothing or returning
 * null when there is no process.
 */
#include "framework/CCProcessLink.h"

#include "framework/CCPageObject.h"
#include "model/CVSProcess.h"
#include "model/PARAMETER_MANAGER.h"

void CCBindSubtree(CVSProcess* process, CCPageObject* object) {
    PARAMETER_MANAGER* parameters = process ? process->GetParameterManager() : nullptr;
    // The count is tested before the cast below, which would turn -1 into 4294967295. Without
    // parameters there is nothing to bind to.
    if (!parameters || !object || parameters->MaxParameters <= 0)
        return;
    object->BindToProcess(process, static_cast<uint32_t>(parameters->MaxParameters));
}

void CCBindControl(CVSProcess* process, uint32_t id, CCPageObject* object) {
    if (process)
        process->BindControl(id, object);
}

void CCUnbindControl(CVSProcess* process, uint32_t id, CCPageObject* object) {
    if (process)
        process->UnbindControl(id, object);
}

PARAMETER_MANAGER* CCProcessParameterManager(CVSProcess* process) {
    return process ? process->GetParameterManager() : nullptr;
}

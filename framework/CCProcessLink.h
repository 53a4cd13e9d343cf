#pragma once

#include <cstdint>

class CCPageObject;
class CVSProcess;
class PARAMETER_MANAGER;

// The process object's side of the page tree: binding an object (and its subtree) to the
// parameters of their ids as they join the tree, and unbinding them as they leave it.
void CCBindSubtree(CVSProcess* process, CCPageObject* object);
void CCBindControl(CVSProcess* process, uint32_t id, CCPageObject* object);
void CCUnbindControl(CVSProcess* process, uint32_t id, CCPageObject* object);
PARAMETER_MANAGER* CCProcessParameterManager(CVSProcess* process);

#pragma once

#include <functional>

namespace platform {

// One place where every source of "the set of devices may have changed" meets: the udev
// monitor, the virtual pedals' folder watch. The event loop installs the handler that turns a
// raise into a "devices changed" event for the main window. Safe from any thread.
using DevicesChangedHandler = std::function<void()>;

void SetDevicesChangedHandler(DevicesChangedHandler handler);
void RaiseDevicesChanged();

} // namespace platform

#pragma once

// The editor's wiring without its window class: a page manager over a window of the main page's
// size, with the device model as its process object.

#include "device/BriskoProcess.h"
#include "framework/CCPageManager.h"
#include "platform/Window.h"

namespace test_support {

inline void AttachToPageWindow(CCPageManager& manager, BriskoProcess& process) {
    platform::WindowDesc desc;
    desc.Width = 640;
    desc.Height = 650;
    manager.Window = platform::CreateWindow(desc);
    manager.Process = &process;
    process.Root = &manager;
    process.Attach();
}

} // namespace test_support

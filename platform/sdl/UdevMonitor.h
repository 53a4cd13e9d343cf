#pragma once

#include <functional>
#include <memory>
#include <thread>

struct udev;
struct udev_monitor;

namespace platform::sdl {

// Watches udev for hidraw devices coming, going and changing (their access, once a rule is
// installed and triggered), on its own thread, and calls the function for each such event. Without udev (no netlink socket) it watches nothing.
class UdevMonitor {
public:
    explicit UdevMonitor(std::function<void()> changed);
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

private:
    void Run();

    std::function<void()> Changed;
    ::udev* Udev = nullptr;
    ::udev_monitor* Monitor = nullptr;
    int StopPipe[2] = {-1, -1};
    std::thread Thread;
};

} // namespace platform::sdl

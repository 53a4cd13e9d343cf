/*
 * Runs a thread that waits on the udev monitor's socket and on a pipe, and calls the stored
 * function for the hidraw events that matter. The constructor starts the thread only once each
 * setup step has succeeded. The destructor writes to the pipe to wake the thread, joins it, and
 * only then releases what it used. The function runs on that thread, so it must be fit to be
 * called there.
 */
#include "platform/sdl/UdevMonitor.h"

#include "platform/WaitReadable.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstring>

namespace platform::sdl {

UdevMonitor::UdevMonitor(std::function<void()> changed) : Changed(std::move(changed)) {
    Udev = udev_new();
    if (!Udev)
        return;
    Monitor = udev_monitor_new_from_netlink(Udev, "udev");
    // The pipe is made last, so StopPipe keeps its -1 values when an earlier step fails and the
    // destructor closes nothing.
    if (!Monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(Monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(Monitor) < 0 || pipe2(StopPipe, O_CLOEXEC) != 0) {
        if (Monitor)
            udev_monitor_unref(Monitor);
        Monitor = nullptr;
        return;
    }
    Thread = std::thread([this] { Run(); });
}

UdevMonitor::~UdevMonitor() {
    if (Thread.joinable()) {
        char stop = 1;
        [[maybe_unused]] ssize_t written = write(StopPipe[1], &stop, 1);
        // Run still uses the monitor and the pipe until it returns, so the join must come before
        // they are released.
        Thread.join();
    }
    for (int fd : StopPipe)
        if (fd >= 0)
            close(fd);
    if (Monitor)
        udev_monitor_unref(Monitor);
    if (Udev)
        udev_unref(Udev);
}

void UdevMonitor::Run() {
    const int fd = udev_monitor_get_fd(Monitor);
    while (WaitReadable(fd, StopPipe[0])) {
        udev_device* device = udev_monitor_receive_device(Monitor);
        if (!device)
            continue;
        const char* action = udev_device_get_action(device);
        // "change" is what "udevadm trigger" sends once the pedal's rule is installed: the node
        // may now be open to this user.
        bool relevant = action && (std::strcmp(action, "add") == 0 ||
                                   std::strcmp(action, "remove") == 0 ||
                                   std::strcmp(action, "change") == 0);
        udev_device_unref(device);
        if (relevant && Changed)
            Changed();
    }
}

} // namespace platform::sdl

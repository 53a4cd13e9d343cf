#pragma once

// The pedal as the kernel shows it, for a program run under umockdev's preload library: the USB
// device, its interface 0, the hid device and the hidraw node in an emulated sysfs and /dev, add
// and remove uevents, and every write and ioctl on the node handed to a virtual pedal in this
// process, as the kernel's hidraw would hand them to the pedal.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/VirtualPedal.h"

struct _UMockdevTestbed;

namespace hidraw_bed {

class HidrawNode;

class HidrawBed {
public:
    HidrawBed();
    ~HidrawBed();
    HidrawBed(const HidrawBed&) = delete;
    HidrawBed& operator=(const HidrawBed&) = delete;

    // The variables that put a program started with them into the bed (umockdev-wrapper's).
    std::vector<std::string> Environment() const;

    // Plugs a pedal in: the lowest free hidrawN, as the kernel numbers them; the node's mode
    // decides who may open it. Gives the pedal's number for the calls below.
    int Plug(simulator::PedalConfig config = {}, std::uint16_t productId = 0, mode_t mode = 0666);
    // The same pedal (its settings kept) plugged in again after an Unplug.
    void Replug(int pedal, mode_t mode = 0666);
    // Its node and devices go, with the remove uevent; every call on a node opened before
    // fails with ENODEV from then on, those blocked in the kernel at once.
    void Unplug(int pedal);
    // The first moment of an unplug: the kernel answers every call with ENODEV, while the node,
    // its devices and their uevents follow only with the Unplug that ends it.
    void Disconnect(int pedal);
    void SetMode(int pedal, mode_t mode);
    // A "change" uevent for the hidraw device, as "udevadm trigger" sends one.
    void Change(int pedal);
    // The input-report ioctl on hidraw answered EINVAL, as a kernel before Linux 5.11 answers
    // every one and a later kernel one that fails.
    void SetInputReportMissing(bool missing);
    // The kernel's release as uname gives it in the bed (the machine's own until set).
    void SetKernelRelease(const std::string& release);

    simulator::VirtualPedal& Pedal(int pedal);
    std::string Node(int pedal) const;
    // How often the pedal's nodes were opened, over all its pluggings-in.
    int Opens(int pedal) const;
    // The calls on its node held in the kernel now, unanswered.
    int Held(int pedal) const;

private:
    struct Slot;
    void Attach(Slot& slot, mode_t mode);
    void Disconnect(Slot& slot);

    _UMockdevTestbed* Testbed = nullptr;
    std::string Root;
    mutable std::mutex Mutex;
    std::vector<std::unique_ptr<Slot>> Slots;
    std::shared_ptr<std::atomic<bool>> InputReportMissing;
};

} // namespace hidraw_bed

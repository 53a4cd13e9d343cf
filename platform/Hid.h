#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Every report the pedal exchanges is 17 bytes: the report id (0) and 16 data bytes.
inline constexpr std::size_t HidReportSize = 17;
using HidReport = std::span<std::uint8_t, HidReportSize>;
using ConstHidReport = std::span<const std::uint8_t, HidReportSize>;

enum class HidIo { Ok, Failed, TimedOut };

// An input report that has not arrived within this bound counts as failed, so that a device
// that stops answering cannot hang the window thread.
inline constexpr std::chrono::milliseconds HidInputReportTimeout{2000};

// One open HID interface. Real interfaces (hidraw), the virtual pedals' sockets and devices
// served inside this process all implement it. A write that is not finished within its bound
// is abandoned: it reports TimedOut and leaves nothing pending, so a later reply that belongs
// to it can never be taken for the reply of a later request. A termination request cuts every
// wait to DeviceWaitEnd (platform/EventLoop.h), as a bound would.
class HidEndpoint {
public:
    virtual ~HidEndpoint() = default;
    virtual HidIo WriteOutputReport(ConstHidReport report, std::chrono::milliseconds timeout) = 0;
    // Byte 0 of report names the report id on entry; on success the whole report is filled.
    // On failure the report is left as it was.
    virtual bool GetInputReport(HidReport report) = 0;
    // The same fetch, given up after timeout rather than HidInputReportTimeout: a quick look at
    // a device that has stopped answering. An endpoint that cannot bound its fetch makes it
    // within its usual bound.
    virtual bool GetInputReportWithin(HidReport report, std::chrono::milliseconds timeout) {
        (void)timeout;
        return GetInputReport(report);
    }
    // False once the interface this handle was opened on has gone away, even when a new one
    // has since appeared under the same path: such a handle can never work again.
    virtual bool IsConnected() { return true; }
    // False while the device would not answer an open (a virtual pedal served in this process
    // that hangs as a whole, as one whose process is stopped gives no greeting): the open fails.
    virtual bool GreetsOpen() { return true; }
};

// An open interface; copies share it, and the last copy to go closes it.
using HidHandle = std::shared_ptr<HidEndpoint>;

enum class HidAccess { Granted, Denied };

struct HidInterfaceInfo {
    // Contains "vid_%04x&pid_%04x" and stays the same for one interface while it is present.
    std::string Path;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    // Denied: the interface is present but this user may not open it (no udev rule).
    HidAccess Access = HidAccess::Granted;
};

// Unsupported: the system cannot read the pedal's input reports (a Linux kernel before 5.11).
enum class HidOpenStatus { Opened, AccessDenied, NotPresent, Failed, Unsupported };

// The present HID interfaces: the real ones, then the virtual pedals of the folder named by
// BRISKO_VIRTUAL_PEDALS (only when it is set), then the devices attached in this process.
std::vector<HidInterfaceInfo> EnumerateHidInterfaces();

// Opens a path given by EnumerateHidInterfaces. Null on failure, with the reason in status.
HidHandle OpenHidInterface(const std::string& path, HidOpenStatus* status = nullptr);

// Null handles fail without touching anything.
HidIo WriteHidOutputReport(const HidHandle& handle, ConstHidReport report,
                           std::chrono::milliseconds timeout);
bool GetHidInputReport(const HidHandle& handle, HidReport report);
bool GetHidInputReport(const HidHandle& handle, HidReport report,
                       std::chrono::milliseconds timeout);

// Devices served inside this process (the virtual pedal in tests and benchmarks). Attaching
// and detaching raise "devices changed"; handles opened on a detached device fail from then on.
void AttachHidEndpoint(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                       std::shared_ptr<HidEndpoint> endpoint);
void DetachHidEndpoint(const std::string& path);

// The pedal's USB ids as the build configured them.
std::uint16_t PedalVendorId();
std::uint16_t PedalProductId();
std::uint16_t PedalUpdateProductId();

// The folder of the virtual pedals' sockets, empty when BRISKO_VIRTUAL_PEDALS is not set.
std::string VirtualPedalFolder();
// The socket file name a virtual pedal with this name and these ids uses in that folder.
std::string VirtualPedalSocketName(const std::string& name, std::uint16_t vendorId,
                                   std::uint16_t productId);

// Watches the virtual pedals' folder: a socket that appears or goes away raises "devices
// changed". Enumeration starts the watch; Stop ends it (also done at exit).
void StartVirtualPedalWatch();
void StopVirtualPedalWatch();

} // namespace platform

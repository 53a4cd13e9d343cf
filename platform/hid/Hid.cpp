/*
 * Merges three sources of HID interfaces behind one set of functions: hidraw nodes, virtual pedal
 * sockets and endpoints attached within this process. Enumeration lists them in that order and
 * hands out path strings; opening takes such a path, looks for an attached device first and
 * otherwise picks the backend by the path's prefix. The attached devices live in one list guarded
 * by a mutex, and device changes are raised only after that mutex is released.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/DeviceChanges.h"
#include "platform/Hid.h"
#include "platform/hid/Backends.h"
#include "platform/hid/VirtualPedalWire.h"

#ifndef BRISKO_PEDAL_VID
#error "BRISKO_PEDAL_VID must be defined by the build"
#endif

namespace platform {
namespace {

// A device served in this process. Handles opened on it keep the entry alive; once the
// device is detached every handle fails, as a handle on an unplugged interface does.
struct AttachedDevice {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::shared_ptr<HidEndpoint> Endpoint;
    // Cleared under AttachedMutex but read by the handles without it, hence atomic.
    std::atomic<bool> Present{true};
};

class AttachedHandle final : public HidEndpoint {
public:
    explicit AttachedHandle(std::shared_ptr<AttachedDevice> device) : Device(std::move(device)) {}

    HidIo WriteOutputReport(ConstHidReport report, std::chrono::milliseconds timeout) override {
        // Tested once before the call: a detach stops later calls and does not interrupt one
        // already inside the endpoint.
        if (!Device->Present)
            return HidIo::Failed;
        return Device->Endpoint->WriteOutputReport(report, timeout);
    }

    bool GetInputReport(HidReport report) override {
        if (!Device->Present)
            return false;
        return Device->Endpoint->GetInputReport(report);
    }

    bool GetInputReportWithin(HidReport report, std::chrono::milliseconds timeout) override {
        if (!Device->Present)
            return false;
        return Device->Endpoint->GetInputReportWithin(report, timeout);
    }

    bool IsConnected() override { return Device->Present; }

private:
    std::shared_ptr<AttachedDevice> Device;
};

// Held around each use of Attached(). It is not recursive, so code run under it must not attach,
// detach, enumerate or open.
std::mutex AttachedMutex;
// Kept in attachment order, which is the order of enumeration.
std::vector<std::pair<std::string, std::shared_ptr<AttachedDevice>>>& Attached() {
    static std::vector<std::pair<std::string, std::shared_ptr<AttachedDevice>>> devices;
    return devices;
}

bool StartsWith(const std::string& text, const char* prefix) {
    // A search that may only start at position 0 compares the prefix and never scans the rest.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::vector<HidInterfaceInfo> EnumerateHidInterfaces() {
    std::vector<HidInterfaceInfo> result;
    hidbackend::EnumerateHidraw(result);
    const std::string folder = VirtualPedalFolder();
    if (!folder.empty()) {
        // Started before the folder is read, so a socket that appears during the scan still raises
        // a change. Repeated calls for the same folder do nothing.
        StartVirtualPedalWatch();
        hidbackend::EnumerateSockets(folder, result);
    }
    // Taken only after the backends are done, so their file system calls do not hold up an attach
    // or detach.
    std::lock_guard<std::mutex> guard(AttachedMutex);
    for (const auto& [path, device] : Attached())
        result.push_back({path, device->VendorId, device->ProductId, HidAccess::Granted});
    return result;
}

HidHandle OpenHidInterface(const std::string& path, HidOpenStatus* status) {
    // Stays NotPresent when no attached device has the path and neither prefix fits.
    HidOpenStatus local = HidOpenStatus::NotPresent;
    HidHandle handle;
    {
        std::lock_guard<std::mutex> guard(AttachedMutex);
        for (const auto& [attachedPath, device] : Attached()) {
            if (attachedPath == path) {
                local = HidOpenStatus::Failed;
                // Runs with AttachedMutex held, so GreetsOpen must not call back into the attach,
                // detach, enumerate or open functions.
                if (device->Endpoint->GreetsOpen()) {
                    handle = std::make_shared<AttachedHandle>(device);
                    local = HidOpenStatus::Opened;
                }
                break;
            }
        }
    }
    // Also reached when an attached endpoint declined; Failed then stands unless the path has a
    // backend's prefix, in which case the backend sets the status.
    if (!handle) {
        if (StartsWith(path, hidbackend::HidrawPrefix))
            handle = hidbackend::OpenHidraw(path, local);
        else if (StartsWith(path, hidbackend::SocketPrefix))
            handle = hidbackend::OpenSocket(path, local);
    }
    if (status)
        *status = local;
    return handle;
}

HidIo WriteHidOutputReport(const HidHandle& handle, ConstHidReport report,
                           std::chrono::milliseconds timeout) {
    // An empty handle, as a failed open returns it, is accepted and simply fails.
    if (!handle)
        return HidIo::Failed;
    return handle->WriteOutputReport(report, timeout);
}

bool GetHidInputReport(const HidHandle& handle, HidReport report) {
    if (!handle)
        return false;
    return handle->GetInputReport(report);
}

bool GetHidInputReport(const HidHandle& handle, HidReport report,
                       std::chrono::milliseconds timeout) {
    if (!handle)
        return false;
    return handle->GetInputReportWithin(report, timeout);
}

void AttachHidEndpoint(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                       std::shared_ptr<HidEndpoint> endpoint) {
    {
        std::lock_guard<std::mutex> guard(AttachedMutex);
        auto device = std::make_shared<AttachedDevice>();
        device->VendorId = vendorId;
        device->ProductId = productId;
        device->Endpoint = std::move(endpoint);
        auto& devices = Attached();
        for (auto& entry : devices) {
            if (entry.first == path) {
                // Handles on the replaced device share this entry and fail from now on, while the
                // new device takes over its place in the order.
                entry.second->Present = false;
                entry.second = device;
                // An empty pointer marks the device as placed, which skips the append below.
                device.reset();
                break;
            }
        }
        if (device)
            devices.emplace_back(path, std::move(device));
    }
    RaiseDevicesChanged();
}

// An unknown path changes nothing and raises nothing.
void DetachHidEndpoint(const std::string& path) {
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(AttachedMutex);
        auto& devices = Attached();
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if (it->first == path) {
                it->second->Present = false;
                devices.erase(it);
                found = true;
                break;
            }
        }
    }
    if (found)
        RaiseDevicesChanged();
}

std::uint16_t PedalVendorId() {
    return BRISKO_PEDAL_VID;
}
std::uint16_t PedalProductId() {
    return BRISKO_PEDAL_PID;
}
std::uint16_t PedalUpdateProductId() {
    return BRISKO_PEDAL_UPDATE_PID;
}

std::string VirtualPedalFolder() {
    // Read afresh on each call; an unset variable gives an empty string, which callers take as no
    // folder.
    const char* folder = std::getenv("BRISKO_VIRTUAL_PEDALS");
    return folder ? std::string(folder) : std::string();
}

std::string VirtualPedalSocketName(const std::string& name, std::uint16_t vendorId,
                                   std::uint16_t productId) {
    char ids[16];
    // Name "a" with ids 0x12ab and 0x0034 becomes "a.12ab-0034.sock", the form ParseSocketName
    // takes apart. The ids part needs 11 bytes with its terminator.
    std::snprintf(ids, sizeof ids, ".%04x-%04x", vendorId, productId);
    return name + ids + virtualpedal::SocketSuffix;
}

namespace hidbackend {
std::string IdText(std::uint16_t vendorId, std::uint16_t productId) {
    char text[24];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendorId, productId);
    return text;
}
} // namespace hidbackend

} // namespace platform

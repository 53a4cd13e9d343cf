#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Hid.h"

// The record of one HID interface of the pedal: its path as the system gives it and the open
// interface. A closed record has an empty path and no handle. Copies share the open interface,
// so each copy can be closed on its own and the interface stays open while one copy holds it.
class CHidDevice {
public:
    // How long one output report may take before it is given up.
    static constexpr std::uint32_t WriteTimeoutMs = 2000;

    CHidDevice() = default;
    CHidDevice(const CHidDevice& other);
    CHidDevice& operator=(const CHidDevice& other);
    ~CHidDevice();

    // Searches every present HID interface whose lower-cased path contains idText, refills
    // HidDeviceRegistry with all of them and makes this record an open match:
    // 0 nothing could be opened (this record is closed), 1 this record holds a newly opened
    // interface, 2 the interface this record already held is still present (left untouched).
    int Open(const char* idText);

    // One output report: report id 0, then the 16 bytes.
    bool WriteReport(const std::uint8_t data[16]);
    // One input report of id 0; its 16 data bytes go to out, which is untouched on failure.
    bool ReadInputReport(std::uint8_t out[16]);

    void Close();
    bool IsOpen() const { return Handle != nullptr; }
    // True when there is no interface, or the one held has gone away (it never works again).
    bool IsGone() const { return !Handle || !Handle->IsConnected(); }

    std::string Path;
    platform::HidHandle Handle;
};

// Every pedal interface found by the last search, in a stable order: interfaces that were
// known before keep their relative order at the front, new ones follow in enumeration order.
extern std::vector<CHidDevice> HidDeviceRegistry;

// The paths that matched the last search but could not be opened because this user may not
// open them (no udev rule installed), so the editor can say how to fix it.
extern std::vector<std::string> HidAccessDeniedPaths;

// The search text for the pedal's ids: "vid_%04x&pid_%04x" in lower case.
std::string PedalIdText(std::uint16_t vendorId, std::uint16_t productId);

#pragma once

#include <string>
#include <vector>

#include "platform/Hid.h"

// The backends behind platform/Hid.h. Each lists its own interfaces under its own path prefix.
namespace platform::hidbackend {

inline constexpr const char* HidrawPrefix = "hidraw#";
inline constexpr const char* SocketPrefix = "socket#";

void EnumerateHidraw(std::vector<HidInterfaceInfo>& out);

// One entry of hidapi's list.
struct HidrawListing {
    std::string SystemPath;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    int InterfaceNumber = 0;
};
// hidapi lists a device once per top-level collection, every time under the same node: each
// node becomes one interface, in the order it first appears.
void AddHidrawInterfaces(const std::vector<HidrawListing>& listed,
                         std::vector<HidInterfaceInfo>& out);
HidHandle OpenHidraw(const std::string& path, HidOpenStatus& status);

void EnumerateSockets(const std::string& folder, std::vector<HidInterfaceInfo>& out);
HidHandle OpenSocket(const std::string& path, HidOpenStatus& status);

// "vid_%04x&pid_%04x" in lower case.
std::string IdText(std::uint16_t vendorId, std::uint16_t productId);

} // namespace platform::hidbackend

/*
 * Turns a list of hidraw nodes into interface entries, one for each distinct non-empty system
 * path, and builds the path that names the node after a '#'.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "platform/hid/Backends.h"

namespace platform::hidbackend {

void AddHidrawInterfaces(const std::vector<HidrawListing>& listed,
                         std::vector<HidInterfaceInfo>& out) {
    std::unordered_set<std::string> seen;
    for (const HidrawListing& entry : listed) {
        if (entry.SystemPath.empty() || !seen.insert(entry.SystemPath).second)
            continue;
        char ids[48];
        // The mask keeps two digits: interface 2 gives "mi_02", -1 gives "mi_ff".
        std::snprintf(ids, sizeof ids, "%s&mi_%02x",
                      IdText(entry.VendorId, entry.ProductId).c_str(),
                      static_cast<unsigned>(entry.InterfaceNumber & 0xFF));
        HidInterfaceInfo item;
        item.Path = std::string(HidrawPrefix) + ids + "#" + entry.SystemPath;
        item.VendorId = entry.VendorId;
        item.ProductId = entry.ProductId;
        // Only EACCES means Denied; a node that has vanished still counts as Granted.
        item.Access = ::access(entry.SystemPath.c_str(), R_OK | W_OK) == 0 || errno != EACCES
                          ? HidAccess::Granted
                          : HidAccess::Denied;
        out.push_back(std::move(item));
    }
}

} // namespace platform::hidbackend

#include "device/CHidDevice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

std::vector<CHidDevice> HidDeviceRegistry;
std::vector<std::string> HidAccessDeniedPaths;

namespace {
// Paths are compared as the system's detail buffer holds them: cut at 260 characters.
constexpr std::size_t MaxPathLength = 260;

std::string LowerCaseCopy(const std::string& path) {
    std::string lower = path.substr(0, MaxPathLength - 1);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
} // namespace

CHidDevice::CHidDevice(const CHidDevice& other) {
    *this = other;
}

CHidDevice& CHidDevice::operator=(const CHidDevice& other) {
    if (this == &other)
        return *this;
    // Take the other's handle before closing ours: it may be the same interface.
    platform::HidHandle handle = other.Handle;
    std::string path = other.Path;
    Close();
    Handle = std::move(handle);
    Path = std::move(path);
    return *this;
}

CHidDevice::~CHidDevice() {
    Close();
}

void CHidDevice::Close() {
    Handle.reset();
    Path.clear();
}

int CHidDevice::Open(const char* idText) {
    const std::string id = idText ? idText : "";

    std::vector<std::string> remembered;
    remembered.reserve(HidDeviceRegistry.size());
    for (const CHidDevice& record : HidDeviceRegistry)
        remembered.push_back(record.Path);
    HidDeviceRegistry.clear();
    HidAccessDeniedPaths.clear();

    int result = 0;
    CHidDevice firstOpened;
    bool haveFirst = false;
    for (const platform::HidInterfaceInfo& info : platform::EnumerateHidInterfaces()) {
        if (id.empty() || LowerCaseCopy(info.Path).find(id) == std::string::npos)
            continue;
        // The interface this record holds, still present. A handle whose interface went away
        // never works again, even when the pedal is back under the same path: it is reopened.
        if (info.Path == Path && Handle && Handle->IsConnected()) {
            HidDeviceRegistry.push_back(*this);
            result = 2;
            continue;
        }
        platform::HidOpenStatus status = platform::HidOpenStatus::Failed;
        CHidDevice record;
        record.Handle = platform::OpenHidInterface(info.Path, &status);
        if (!record.Handle) {
            if (status == platform::HidOpenStatus::AccessDenied ||
                info.Access == platform::HidAccess::Denied)
                HidAccessDeniedPaths.push_back(info.Path);
            continue;
        }
        record.Path = info.Path;
        HidDeviceRegistry.push_back(record);
        // The pedal this record held, opened anew, stays the record's choice.
        if (!haveFirst || (!Path.empty() && info.Path == Path)) {
            firstOpened = record;
            haveFirst = true;
        }
        if (result != 2)
            result = 1;
    }

    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it) {
        auto found = std::find_if(HidDeviceRegistry.begin(), HidDeviceRegistry.end(),
                                  [&](const CHidDevice& record) { return record.Path == *it; });
        if (found != HidDeviceRegistry.end())
            std::rotate(HidDeviceRegistry.begin(), found, found + 1);
    }

    if (result != 2) {
        Close();
        *this = firstOpened;
    }
    return result;
}

bool CHidDevice::WriteReport(const std::uint8_t data[16]) {
    std::array<std::uint8_t, platform::HidReportSize> report{};
    std::memcpy(report.data() + 1, data, 16);
    return platform::WriteHidOutputReport(
               Handle, report, std::chrono::milliseconds(WriteTimeoutMs)) == platform::HidIo::Ok;
}

bool CHidDevice::ReadInputReport(std::uint8_t out[16]) {
    std::array<std::uint8_t, platform::HidReportSize> report{};
    if (!platform::GetHidInputReport(Handle, report))
        return false;
    std::memcpy(out, report.data() + 1, 16);
    return true;
}

std::string PedalIdText(std::uint16_t vendorId, std::uint16_t productId) {
    char text[24];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendorId, productId);
    return text;
}

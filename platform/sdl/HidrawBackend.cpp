#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid/Backends.h"
#include "platform/hid/TimedWorker.h"

namespace platform::hidbackend {
namespace {

// hid_init is not safe to race; every call into hidapi goes through here first.
bool EnsureHidapi() {
    static const bool ready = hid_init() == 0;
    return ready;
}

// Linux has the input-report request on hidraw (HIDIOCGINPUT) only since 5.11, and older
// kernels answer it with EINVAL (or ENOTTY), as a newer one answers a request that failed. The
// kernel's version tells the two apart; where it cannot be read, only an interface that has
// answered none of its requests since it was opened is taken for one on an old kernel. One that
// has answered has the request, whatever the version says (a distribution may have added it).
bool KernelLacksInputReports(bool answeredBefore) {
    if (answeredBefore)
        return false;
    utsname names{};
    unsigned major = 0, minor = 0;
    if (::uname(&names) != 0 || std::sscanf(names.release, "%u.%u", &major, &minor) != 2)
        return true;
    return major < 5 || (major == 5 && minor < 11);
}

// A node's identity. A pedal plugged in again gets a new node under the same name, which may
// even have the old one's inode number; the time it was made tells them apart (nothing writes
// to a device node's contents).
struct NodeIdentity {
    ino_t Inode = 0;
    std::int64_t MadeNs = 0;
    bool operator==(const NodeIdentity&) const = default;
};

std::optional<NodeIdentity> IdentityOf(const std::string& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0)
        return std::nullopt;
    return NodeIdentity{st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The nodes found on a kernel without the request, each as it was then: they are not opened
// again, and a node plugged in since is tried anew.
std::mutex UnreadableMutex;
std::vector<std::pair<std::string, NodeIdentity>> UnreadableNodes;

void NoteUnreadable(const std::string& node, const NodeIdentity& identity) {
    std::lock_guard<std::mutex> guard(UnreadableMutex);
    std::erase_if(UnreadableNodes, [&](const auto& entry) { return entry.first == node; });
    UnreadableNodes.emplace_back(node, identity);
}

bool IsUnreadable(const std::string& node, const std::optional<NodeIdentity>& identity) {
    std::lock_guard<std::mutex> guard(UnreadableMutex);
    return identity && std::find(UnreadableNodes.begin(), UnreadableNodes.end(),
                                 std::pair{node, *identity}) != UnreadableNodes.end();
}

// A call's failure as the kernel gave it: -errno, so that the caller can tell a removed device
// (ENODEV) and a request the kernel does not know from a transfer that failed.
int Outcome(int result) {
    return result >= 0 ? result : -(errno ? errno : EIO);
}

// The system path sits after the second '#': "hidraw#vid_xxxx&pid_xxxx&mi_xx#/dev/hidrawN".
std::string SystemPath(const std::string& path) {
    const auto first = path.find('#');
    if (first == std::string::npos)
        return {};
    const auto second = path.find('#', first + 1);
    if (second == std::string::npos)
        return {};
    return path.substr(second + 1);
}

// Reads and writes on hidraw block in the kernel and cannot be cancelled, so they run on a
// worker of their own and the caller waits for them only as long as it was told. A call that
// overruns its bound holds the interface until it returns (the kernel ends a transfer the pedal
// does not answer after 5 s): the calls made meanwhile fail within their own bounds, and the
// interface is still the same one, not gone. Opening the node again would only start another
// call that waits on the same hung pedal, beside the one still blocked.
class HidrawHandle final : public HidEndpoint {
public:
    HidrawHandle(hid_device* device, std::string node)
        : Device(device), Node(std::move(node)), Identity(IdentityOf(Node)),
          Worker([device] { hid_close(device); }) {}

    HidIo WriteOutputReport(ConstHidReport report, std::chrono::milliseconds timeout) override {
        TimedWorker::Buffer buffer;
        std::copy(report.begin(), report.end(), buffer.begin());
        int written = 0;
        const auto write = [device = Device](TimedWorker::Buffer& data) {
            errno = 0;
            return Outcome(hid_write(device, data.data(), data.size()));
        };
        switch (Worker.Run(write, buffer, written, timeout)) {
        case TimedWorker::Outcome::Finished:
            Note(written);
            return written == static_cast<int>(HidReportSize) ? HidIo::Ok : HidIo::Failed;
        case TimedWorker::Outcome::TimedOut:
            return HidIo::TimedOut;
        case TimedWorker::Outcome::Refused:
            break;
        }
        return HidIo::Failed;
    }

    bool GetInputReport(HidReport report) override {
        return GetInputReportWithin(report, HidInputReportTimeout);
    }

    bool GetInputReportWithin(HidReport report, std::chrono::milliseconds timeout) override {
        TimedWorker::Buffer buffer{};
        buffer[0] = report[0];
        int got = 0;
        const auto read = [device = Device](TimedWorker::Buffer& data) {
            errno = 0;
            return Outcome(hid_get_input_report(device, data.data(), data.size()));
        };
        if (Worker.Run(read, buffer, got, timeout) != TimedWorker::Outcome::Finished)
            return false;
        Note(got);
        if ((got == -EINVAL || got == -ENOTTY) && KernelLacksInputReports(Answered)) {
            if (Identity)
                NoteUnreadable(Node, *Identity);
            Gone = true;
        }
        if (got < static_cast<int>(HidReportSize))
            return false;
        Answered = true;
        std::copy(buffer.begin(), buffer.end(), report.begin());
        return true;
    }

    // A pedal unplugged and plugged in again gets a new device node under the same name. A call
    // still blocked in the kernel says nothing of that: a hung pedal keeps its node.
    bool IsConnected() override {
        return !Gone && Identity && IdentityOf(Node) == Identity;
    }

private:
    // The kernel answers every call on a node whose device has gone with ENODEV.
    void Note(int result) {
        if (result == -ENODEV)
            Gone = true;
    }

    std::atomic<bool> Gone{false};
    // An input report came through on this interface: the kernel has the request.
    std::atomic<bool> Answered{false};
    hid_device* Device;
    std::string Node;
    std::optional<NodeIdentity> Identity;
    // Closes Device once no call is running on it any more, which may be after this handle
    // has gone.
    TimedWorker Worker;
};

} // namespace

void EnumerateHidraw(std::vector<HidInterfaceInfo>& out) {
    if (!EnsureHidapi())
        return;
    std::vector<HidrawListing> listed;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* info = list; info; info = info->next)
        if (info->path)
            listed.push_back({info->path, info->vendor_id, info->product_id, info->interface_number});
    hid_free_enumeration(list);
    AddHidrawInterfaces(listed, out);
}

HidHandle OpenHidraw(const std::string& path, HidOpenStatus& status) {
    const std::string system = SystemPath(path);
    if (system.empty() || !EnsureHidapi()) {
        status = HidOpenStatus::NotPresent;
        return nullptr;
    }
    if (::access(system.c_str(), F_OK) != 0) {
        status = HidOpenStatus::NotPresent;
        return nullptr;
    }
    if (::access(system.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        status = HidOpenStatus::AccessDenied;
        return nullptr;
    }
    if (IsUnreadable(system, IdentityOf(system))) {
        status = HidOpenStatus::Unsupported;
        return nullptr;
    }
    errno = 0;
    hid_device* device = hid_open_path(system.c_str());
    if (!device) {
        // An unplugged pedal's node may still be listed a moment, and answers ENODEV: it is
        // not there, not a pedal that did not answer its open.
        const bool gone = errno == ENODEV || errno == ENOENT || ::access(system.c_str(), F_OK) != 0;
        status = gone ? HidOpenStatus::NotPresent : HidOpenStatus::Failed;
        return nullptr;
    }
    status = HidOpenStatus::Opened;
    return std::make_shared<HidrawHandle>(device, system);
}

} // namespace platform::hidbackend

#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/hid/Backends.h"

namespace platform::hidbackend {
namespace {

// hid_init is not safe to race; every call into hidapi goes through here first.
bool EnsureHidapi() {
    static const bool ready = hid_init() == 0;
    return ready;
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

// A write on hidraw blocks in the kernel and cannot be cancelled, so it runs on a worker of
// its own and the caller waits for it only as long as it was told. A write that overruns its
// bound leaves the interface unusable until it is opened again: every later call fails, so no
// report can follow one whose fate is unknown.
class HidrawHandle final : public HidEndpoint {
public:
    HidrawHandle(hid_device* device, std::string node)
        : Device(device), Node(std::move(node)), Worker([this] { Run(); }) {
        struct stat st {};
        if (::stat(Node.c_str(), &st) == 0)
            Identity = st.st_ino;
    }

    ~HidrawHandle() override {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Stopping = true;
        }
        Wake.notify_all();
        Worker.join();
        hid_close(Device);
    }

    HidIo WriteOutputReport(ConstHidReport report, std::chrono::milliseconds timeout) override {
        std::unique_lock<std::mutex> lock(Mutex);
        if (Broken || Pending)
            return HidIo::Failed;
        std::memcpy(Outgoing, report.data(), HidReportSize);
        Pending = true;
        Done = false;
        Wake.notify_all();
        if (!Finished.wait_for(lock, timeout, [this] { return Done; })) {
            Broken = true;
            return HidIo::TimedOut;
        }
        return Written ? HidIo::Ok : HidIo::Failed;
    }

    bool GetInputReport(HidReport report) override {
        std::lock_guard<std::mutex> guard(Mutex);
        if (Broken || Pending)
            return false;
        unsigned char buffer[HidReportSize];
        buffer[0] = report[0];
        const int got = hid_get_input_report(Device, buffer, sizeof buffer);
        if (got < static_cast<int>(HidReportSize))
            return false;
        std::memcpy(report.data(), buffer, HidReportSize);
        return true;
    }

    // A pedal unplugged and plugged in again gets a new device node under the same name.
    bool IsConnected() override {
        struct stat st {};
        std::lock_guard<std::mutex> guard(Mutex);
        return !Broken && ::stat(Node.c_str(), &st) == 0 && st.st_ino == Identity;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            Wake.wait(lock, [this] { return Stopping || Pending; });
            if (Stopping)
                return;
            unsigned char buffer[HidReportSize];
            std::memcpy(buffer, Outgoing, HidReportSize);
            lock.unlock();
            const int written = hid_write(Device, buffer, sizeof buffer);
            lock.lock();
            Written = written == static_cast<int>(HidReportSize);
            Pending = false;
            Done = true;
            Finished.notify_all();
        }
    }

    hid_device* Device;
    std::string Node;
    ino_t Identity = 0;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Finished;
    unsigned char Outgoing[HidReportSize] = {};
    bool Pending = false;
    bool Done = false;
    bool Written = false;
    bool Broken = false;
    bool Stopping = false;
    std::thread Worker;
};

} // namespace

void EnumerateHidraw(std::vector<HidInterfaceInfo>& out) {
    if (!EnsureHidapi())
        return;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* info = list; info; info = info->next) {
        if (!info->path)
            continue;
        char ids[48];
        std::snprintf(ids, sizeof ids, "%s&mi_%02x",
                      IdText(info->vendor_id, info->product_id).c_str(),
                      static_cast<unsigned>(info->interface_number & 0xFF));
        HidInterfaceInfo item;
        item.Path = std::string(HidrawPrefix) + ids + "#" + info->path;
        item.VendorId = info->vendor_id;
        item.ProductId = info->product_id;
        item.Access = ::access(info->path, R_OK | W_OK) == 0 || errno != EACCES ? HidAccess::Granted
                                                                                : HidAccess::Denied;
        out.push_back(std::move(item));
    }
    hid_free_enumeration(list);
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
    hid_device* device = hid_open_path(system.c_str());
    if (!device) {
        status = HidOpenStatus::Failed;
        return nullptr;
    }
    status = HidOpenStatus::Opened;
    return std::make_shared<HidrawHandle>(device, system);
}

} // namespace platform::hidbackend

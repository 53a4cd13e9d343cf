#include "tests/hidraw/HidrawBed.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/Hid.h"
#include "tests/hidraw/UnderPreload.h"

namespace hidraw_bed {
namespace {

// What the kernel gives for a transfer the device does not answer: USB_CTRL_SET_TIMEOUT for the
// output report over the interrupt pipe, USB_CTRL_GET_TIMEOUT for the input report's
// GET_REPORT, both 5 s.
constexpr std::uint32_t KernelTransferTimeoutMs = 5000;
constexpr unsigned HidrawMajor = 243;

// The pedal's report descriptor: one vendor collection, 16-byte input and output reports, no
// report ids (so byte 0 of every write and HIDIOCGINPUT is the report number 0).
constexpr std::uint8_t ReportDescriptor[] = {
    0x06, 0x00, 0xFF, // usage page (vendor 0xFF00)
    0x09, 0x01,       // usage 1
    0xA1, 0x01,       // collection (application)
    0x15, 0x00,       //   logical minimum 0
    0x26, 0xFF, 0x00, //   logical maximum 255
    0x75, 0x08,       //   report size 8
    0x95, 0x10,       //   report count 16
    0x09, 0x01,       //   usage 1
    0x81, 0x02,       //   input (data, variable, absolute)
    0x09, 0x01,       //   usage 1
    0x91, 0x02,       //   output (data, variable, absolute)
    0xC0,             // end collection
};

void SleepMicroseconds(std::uint32_t us) {
    if (us)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

} // namespace

// One plugging-in of a pedal: the handler of its node and the state the kernel keeps for it.
// Clients that opened the node while it was present keep this object after an unplug and get
// ENODEV from it; a replug makes a new one.
class HidrawNode {
public:
    HidrawNode(std::shared_ptr<simulator::VirtualPedal> pedal, std::uint16_t productId,
               std::shared_ptr<std::atomic<bool>> inputMissing)
        : Pedal(std::move(pedal)), ProductId(productId), InputMissing(std::move(inputMissing)) {
        Handler = umockdev_ioctl_base_new();
        g_signal_connect(Handler, "handle-ioctl", G_CALLBACK(&HidrawNode::OnIoctl), this);
        g_signal_connect(Handler, "handle-write", G_CALLBACK(&HidrawNode::OnWrite), this);
        g_signal_connect(Handler, "handle-read", G_CALLBACK(&HidrawNode::OnRead), this);
        g_signal_connect(Handler, "client-connected", G_CALLBACK(&HidrawNode::OnOpen), this);
    }
    ~HidrawNode() { g_object_unref(Handler); }

    UMockdevIoctlBase* Handler = nullptr;
    std::atomic<int> Opens{0};

    int Held() {
        std::lock_guard<std::mutex> guard(Mutex);
        return static_cast<int>(Blocked.size());
    }

    // Every call blocked in the kernel ends with ENODEV, and every later one too.
    void Remove() {
        std::lock_guard<std::mutex> guard(Mutex);
        Removed = true;
        for (Pending* pending : Blocked) {
            Complete(*pending, -1, ENODEV);
            // Frees it, now or once its timer's callback has returned.
            g_source_destroy(pending->Timer);
        }
        Blocked.clear();
    }

private:
    // A call held in the kernel: completed by its timer or by the removal, whichever is first.
    // Its timer owns it.
    struct Pending {
        HidrawNode* Node;
        UMockdevIoctlClient* Client;
        UMockdevIoctlData* Buffer; // the input report's buffer, null for a write
        bool TimesOut;
        GSource* Timer = nullptr;
    };

    static void OnOpen(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self) {
        ++static_cast<HidrawNode*>(self)->Opens;
    }
    static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<HidrawNode*>(self)->Write(client);
    }
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<HidrawNode*>(self)->Ioctl(client);
    }
    static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        // Nothing of ours reads the interrupt pipe; a removed node says so as the kernel does.
        auto* node = static_cast<HidrawNode*>(self);
        std::lock_guard<std::mutex> guard(node->Mutex);
        umockdev_ioctl_client_complete(client, -1, node->Removed ? ENODEV : EAGAIN);
        return TRUE;
    }

    bool IsRemoved() {
        std::lock_guard<std::mutex> guard(Mutex);
        return Removed;
    }

    gboolean Write(UMockdevIoctlClient* client) {
        if (IsRemoved()) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const auto length = static_cast<std::size_t>(arg->data_len);
        // The pedal's reports are unnumbered: byte 0 is the report number 0, which the kernel
        // drops before the 16 bytes go out; anything else does not fit the pedal's report.
        if (length != platform::HidReportSize || arg->data[0] != 0) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        std::uint8_t report[platform::HidReportSize];
        std::memcpy(report, arg->data, sizeof report);
        const simulator::ReportPlan plan = Pedal->PlanOutputReport();
        SleepMicroseconds(plan.LatencyUs);
        if (!plan.Present) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        if (plan.Fail) {
            umockdev_ioctl_client_complete(client, -1, EPIPE);
            return TRUE;
        }
        if (plan.Frozen == simulator::Freeze::Writes || plan.Frozen == simulator::Freeze::Whole) {
            Hold(client, nullptr, KernelTransferTimeoutMs, true);
            return TRUE;
        }
        if (plan.Late) {
            // Lost on the way: the transfer ends late, or not at all within the kernel's bound.
            const bool timesOut = plan.DelayMs >= KernelTransferTimeoutMs;
            Hold(client, nullptr, timesOut ? KernelTransferTimeoutMs : plan.DelayMs, timesOut);
            return TRUE;
        }
        if (plan.Frozen == simulator::Freeze::None)
            Pedal->TakeOutputReport(report);
        umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
        return TRUE;
    }

    gboolean Ioctl(UMockdevIoctlClient* client) {
        if (IsRemoved()) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        auto resolve = [&](std::size_t size) {
            return umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
        };
        if (request == HIDIOCGRDESCSIZE) {
            UMockdevIoctlData* data = resolve(sizeof(int));
            const int size = sizeof ReportDescriptor;
            std::memcpy(data->data, &size, sizeof size);
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        if (request == HIDIOCGRDESC) {
            UMockdevIoctlData* data = resolve(sizeof(hidraw_report_descriptor));
            hidraw_report_descriptor descriptor{};
            std::memcpy(&descriptor, data->data, sizeof descriptor);
            // The kernel refuses a size larger than the descriptor or than its buffer.
            if (descriptor.size < sizeof ReportDescriptor || descriptor.size > HID_MAX_DESCRIPTOR_SIZE) {
                g_object_unref(data);
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            std::memcpy(descriptor.value, ReportDescriptor, sizeof ReportDescriptor);
            std::memcpy(data->data, &descriptor, sizeof descriptor);
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        if (request == HIDIOCGRAWINFO) {
            UMockdevIoctlData* data = resolve(sizeof(hidraw_devinfo));
            hidraw_devinfo info{};
            info.bustype = 3; // BUS_USB
            info.vendor = static_cast<__s16>(platform::PedalVendorId());
            info.product = static_cast<__s16>(ProductId);
            std::memcpy(data->data, &info, sizeof info);
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGINPUT(0))) {
            if (*InputMissing) {
                // Linux before 5.11 knows no such request on hidraw.
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            return InputReport(client, _IOC_SIZE(request), resolve(_IOC_SIZE(request)));
        }
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }

    gboolean InputReport(UMockdevIoctlClient* client, std::size_t length, UMockdevIoctlData* data) {
        // The kernel's GET_REPORT for report number 0 reads 16 bytes after byte 0.
        if (!data || length < platform::HidReportSize || data->data[0] != 0) {
            if (data)
                g_object_unref(data);
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        const simulator::ReportPlan plan = Pedal->PlanInputReport();
        SleepMicroseconds(plan.LatencyUs);
        if (!plan.Present) {
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        if (plan.Frozen != simulator::Freeze::None) {
            Hold(client, data, KernelTransferTimeoutMs, true);
            return TRUE;
        }
        if (plan.Late) {
            const bool timesOut = plan.DelayMs >= KernelTransferTimeoutMs;
            Hold(client, data, timesOut ? KernelTransferTimeoutMs : plan.DelayMs, timesOut);
            return TRUE;
        }
        Answer(client, data, plan.Fail);
        return TRUE;
    }

    // The reply the pedal has, or a stall (EPIPE) when it has none.
    void Answer(UMockdevIoctlClient* client, UMockdevIoctlData* data, bool fail) {
        std::uint8_t report[platform::HidReportSize] = {};
        const bool answered = !fail && Pedal->GiveInputReport(report);
        if (answered) {
            report[0] = 0;
            std::memcpy(data->data, report, sizeof report);
        }
        g_object_unref(data);
        umockdev_ioctl_client_complete(client, answered ? static_cast<glong>(sizeof report) : -1,
                                       answered ? 0 : EPIPE);
    }

    // The call stays blocked in the kernel; the timer ends it unless the removal does first.
    void Hold(UMockdevIoctlClient* client, UMockdevIoctlData* data, std::uint32_t ms, bool timesOut) {
        auto* pending = new Pending{this, client, data, timesOut};
        g_object_ref(client);
        GMainContext* context = g_main_context_ref_thread_default();
        pending->Timer = g_timeout_source_new(ms);
        g_source_set_callback(pending->Timer, &HidrawNode::OnHeld, pending,
                              [](gpointer held) { delete static_cast<Pending*>(held); });
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Blocked.push_back(pending);
            g_source_attach(pending->Timer, context);
        }
        g_source_unref(pending->Timer);
        g_main_context_unref(context);
    }

    static gboolean OnHeld(gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        HidrawNode* node = pending->Node;
        std::lock_guard<std::mutex> guard(node->Mutex);
        auto found = std::find(node->Blocked.begin(), node->Blocked.end(), pending);
        // The removal has ended it already.
        if (found == node->Blocked.end())
            return G_SOURCE_REMOVE;
        node->Blocked.erase(found);
        if (pending->TimesOut) {
            node->Complete(*pending, -1, ETIMEDOUT);
        } else if (pending->Buffer) {
            node->Answer(pending->Client, pending->Buffer, false);
            pending->Buffer = nullptr;
            node->Complete(*pending, 0, 0, false);
        } else {
            // A late output report arrives too late for the pedal's firmware, which drops it.
            node->Complete(*pending, platform::HidReportSize, 0);
        }
        return G_SOURCE_REMOVE;
    }

    void Complete(Pending& pending, glong result, int error, bool complete = true) {
        if (pending.Buffer)
            g_object_unref(pending.Buffer);
        pending.Buffer = nullptr;
        if (complete)
            umockdev_ioctl_client_complete(pending.Client, result, error);
        g_object_unref(pending.Client);
        pending.Client = nullptr;
    }

    std::shared_ptr<simulator::VirtualPedal> Pedal;
    std::uint16_t ProductId;
    std::shared_ptr<std::atomic<bool>> InputMissing;
    std::mutex Mutex;
    bool Removed = false;
    std::vector<Pending*> Blocked;
};

struct HidrawBed::Slot {
    std::shared_ptr<simulator::VirtualPedal> Pedal;
    std::uint16_t ProductId = 0;
    int Usb = 0;        // the port: the USB device is 1-<Usb>
    int Minor = -1;     // hidraw<Minor> while plugged in
    int Sequence = 0;   // the hid device's instance number, new at each plug
    std::string UsbPath; // sysfs path of the USB device
    std::string RawPath; // sysfs path of the hidraw device
    std::unique_ptr<HidrawNode> Node;
    bool Disconnected = false; // Node's device gone from the kernel, the node still there
    std::vector<std::unique_ptr<HidrawNode>> Gone; // kept for the clients still holding them
};

HidrawBed::HidrawBed() : InputReportMissing(std::make_shared<std::atomic<bool>>(false)) {
    Testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(Testbed);
    Root = root;
    g_free(root);
}

// Set while this thread's unplug tells the pedal it is unplugged.
static thread_local bool UnpluggingHere = false;

HidrawBed::~HidrawBed() {
    for (auto& slot : Slots)
        if (slot->Node)
            slot->Node->Remove();
    g_object_unref(Testbed);
}

std::vector<std::string> HidrawBed::Environment() const {
    return {std::string("LD_PRELOAD=") + PreloadLibraries, "UMOCKDEV_DIR=" + Root};
}

int HidrawBed::Plug(simulator::PedalConfig config, std::uint16_t productId, mode_t mode) {
    auto slot = std::make_unique<Slot>();
    slot->Pedal = std::make_shared<simulator::VirtualPedal>(config);
    slot->ProductId = productId ? productId : platform::PedalProductId();
    int pedal = 0;
    {
        std::lock_guard<std::mutex> guard(Mutex);
        slot->Usb = static_cast<int>(Slots.size()) + 1;
        pedal = static_cast<int>(Slots.size());
        Slots.push_back(std::move(slot));
    }
    // The pedal unplugging itself (a disconnect fault, the update mode) is an unplug. The bed's
    // own unplug tells the pedal too, and must not come back as a second one: on a busy machine
    // that one could land after a replug and take the new node away.
    Pedal(pedal).SetUnplugHandler([this, pedal] {
        if (UnpluggingHere)
            return;
        std::thread([this, pedal] { Unplug(pedal); }).detach();
    });
    Replug(pedal, mode);
    return pedal;
}

void HidrawBed::Replug(int pedal, mode_t mode) {
    std::lock_guard<std::mutex> guard(Mutex);
    Slot& slot = *Slots.at(static_cast<std::size_t>(pedal));
    if (slot.Node)
        return;
    slot.Pedal->Control("plug");
    Attach(slot, mode);
}

void HidrawBed::Attach(Slot& slot, mode_t mode) {
    // The kernel gives the lowest free minor.
    int minor = 0;
    for (bool taken = true; taken; ++minor) {
        taken = false;
        for (auto& other : Slots)
            taken = taken || (other->Node && other->Minor == minor);
        if (!taken)
            break;
    }
    slot.Minor = minor;
    static int sequence = 0;
    slot.Sequence = ++sequence;
    char ids[64];
    std::snprintf(ids, sizeof ids, "%04X:%04X", platform::PedalVendorId(), slot.ProductId);
    const std::string port = "1-" + std::to_string(slot.Usb);
    slot.UsbPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + port;
    char hidName[96];
    std::snprintf(hidName, sizeof hidName, "0003:%s.%04X", ids, slot.Sequence);
    const std::string interface = slot.UsbPath + "/" + port + ":1.0";
    const std::string hid = interface + "/" + hidName;
    const std::string raw = "hidraw" + std::to_string(minor);
    slot.RawPath = hid + "/hidraw/" + raw;
    char vendor[8], product[8], hidId[40];
    std::snprintf(vendor, sizeof vendor, "%04x", platform::PedalVendorId());
    std::snprintf(product, sizeof product, "%04x", slot.ProductId);
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", platform::PedalVendorId(), slot.ProductId);
    std::string descriptor;
    for (std::uint8_t b : ReportDescriptor) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        descriptor += hex;
    }
    auto chop = [](const std::string& path) { return path.substr(4); }; // "/sys" off
    const std::string record =
        "P: " + chop(slot.UsbPath) + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" +
        "E: BUSNUM=001\nE: DEVNUM=00" + std::to_string(slot.Usb + 1) + "\nE: PRODUCT=" + vendor +
        "/" + product + "/100\nA: idVendor=" + vendor + "\nA: idProduct=" + product +
        "\nA: manufacturer=Kestro\nA: product=Brisko\nA: serial=KS" + std::to_string(slot.Usb) +
        "\nA: bcdDevice=0100\nA: busnum=1\nA: devnum=" + std::to_string(slot.Usb + 1) +
        "\nA: speed=12\n\n"
        "P: " + chop(interface) + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n" +
        "E: DRIVER=usbhid\nE: INTERFACE=3/0/0\nA: bInterfaceNumber=00\nA: bInterfaceClass=03\n" +
        "A: bAlternateSetting= 0\nA: bNumEndpoints=02\n\n"
        "P: " + chop(hid) + "\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\nE: HID_ID=" + hidId +
        "\nE: HID_NAME=Kestro Brisko\nE: HID_PHYS=usb-0000:00:14.0-" + std::to_string(slot.Usb) +
        "/input0\nE: HID_UNIQ=KS" + std::to_string(slot.Usb) + "\nE: MODALIAS=hid:b0003g0001v0000" +
        std::string(ids).substr(0, 4) + "p0000" + std::string(ids).substr(5) +
        "\nH: report_descriptor=" + descriptor + "\n\n"
        "P: " + chop(slot.RawPath) + "\nN: " + raw + "=00\nL: device=../../\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + raw +
        "\nE: MAJOR=" + std::to_string(HidrawMajor) + "\nE: MINOR=" + std::to_string(minor) +
        "\nA: dev=" + std::to_string(HidrawMajor) + ":" + std::to_string(minor) + "\n";
    // The handler first: a node that a program may open before its calls are served would be
    // a device the kernel never shows.
    GError* error = nullptr;
    slot.Node = std::make_unique<HidrawNode>(slot.Pedal, slot.ProductId, InputReportMissing);
    if (!umockdev_testbed_attach_ioctl(Testbed, ("/dev/" + raw).c_str(), slot.Node->Handler, &error)) {
        const std::string message = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("the bed's node has no handler: " + message);
    }
    if (!umockdev_testbed_add_from_string(Testbed, record.c_str(), &error)) {
        const std::string message = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("the bed took no device: " + message);
    }
    ::chmod((Root + "/dev/" + raw).c_str(), mode);
    for (const std::string& path : {slot.UsbPath, interface, hid, slot.RawPath})
        umockdev_testbed_uevent(Testbed, path.c_str(), "add");
}

void HidrawBed::Disconnect(int pedal) {
    std::lock_guard<std::mutex> guard(Mutex);
    Slot& slot = *Slots.at(static_cast<std::size_t>(pedal));
    if (slot.Node)
        Disconnect(slot);
}

void HidrawBed::Disconnect(Slot& slot) {
    if (slot.Disconnected)
        return;
    slot.Disconnected = true;
    UnpluggingHere = true;
    slot.Pedal->Control("unplug");
    UnpluggingHere = false;
    // The kernel: the calls on the node end with ENODEV.
    slot.Node->Remove();
}

void HidrawBed::Unplug(int pedal) {
    std::lock_guard<std::mutex> guard(Mutex);
    Slot& slot = *Slots.at(static_cast<std::size_t>(pedal));
    if (!slot.Node)
        return;
    Disconnect(slot);
    const std::string raw = "/dev/hidraw" + std::to_string(slot.Minor);
    // Then the uevents, children first, and the devices and the node go; the node answers
    // ENODEV until it has gone.
    const std::string hid = slot.RawPath.substr(0, slot.RawPath.find("/hidraw/"));
    const std::string interface = hid.substr(0, hid.rfind('/'));
    for (const std::string& path : {slot.RawPath, hid, interface, slot.UsbPath}) {
        umockdev_testbed_uevent(Testbed, path.c_str(), "remove");
        umockdev_testbed_remove_device(Testbed, path.c_str());
    }
    // What the removal leaves of the links beside sysfs's tree, so that a replug can make them.
    const std::string port = slot.UsbPath.substr(slot.UsbPath.rfind('/') + 1);
    const std::string node = raw.substr(5);
    for (const std::string& link :
         {"/sys/bus/usb/devices/" + port, "/sys/bus/usb/devices/" + port + ":1.0",
          "/sys/class/usb/" + port, "/sys/class/usb/" + port + ":1.0",
          "/sys/class/hid/" + hid.substr(hid.rfind('/') + 1), "/sys/class/hidraw/" + node,
          "/sys/dev/char/" + std::to_string(HidrawMajor) + ":" + std::to_string(slot.Minor),
          "/dev/.node/" + node, raw})
        ::unlink((Root + link).c_str());
    GError* error = nullptr;
    umockdev_testbed_detach_ioctl(Testbed, raw.c_str(), &error);
    g_clear_error(&error);
    slot.Gone.push_back(std::move(slot.Node));
    slot.Disconnected = false;
}

void HidrawBed::SetMode(int pedal, mode_t mode) {
    std::lock_guard<std::mutex> guard(Mutex);
    Slot& slot = *Slots.at(static_cast<std::size_t>(pedal));
    ::chmod((Root + "/dev/hidraw" + std::to_string(slot.Minor)).c_str(), mode);
}

void HidrawBed::Change(int pedal) {
    std::lock_guard<std::mutex> guard(Mutex);
    umockdev_testbed_uevent(Testbed, Slots.at(static_cast<std::size_t>(pedal))->RawPath.c_str(),
                            "change");
}

void HidrawBed::SetInputReportMissing(bool missing) {
    *InputReportMissing = missing;
}

void HidrawBed::SetKernelRelease(const std::string& release) {
    std::ofstream(Root + "/kernel-release", std::ios::trunc) << release;
}

simulator::VirtualPedal& HidrawBed::Pedal(int pedal) {
    std::lock_guard<std::mutex> guard(Mutex);
    return *Slots.at(static_cast<std::size_t>(pedal))->Pedal;
}

int HidrawBed::Opens(int pedal) const {
    std::lock_guard<std::mutex> guard(Mutex);
    const Slot& slot = *Slots.at(static_cast<std::size_t>(pedal));
    int opens = slot.Node ? slot.Node->Opens.load() : 0;
    for (const auto& gone : slot.Gone)
        opens += gone->Opens;
    return opens;
}

int HidrawBed::Held(int pedal) const {
    std::lock_guard<std::mutex> guard(Mutex);
    const Slot& slot = *Slots.at(static_cast<std::size_t>(pedal));
    return slot.Node ? slot.Node->Held() : 0;
}

std::string HidrawBed::Node(int pedal) const {
    std::lock_guard<std::mutex> guard(Mutex);
    return "/dev/hidraw" + std::to_string(Slots.at(static_cast<std::size_t>(pedal))->Minor);
}

} // namespace hidraw_bed

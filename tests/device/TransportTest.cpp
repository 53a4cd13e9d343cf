#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "platform/Backend.h"
#include "platform/DeviceChanges.h"
#include "platform/EventLoop.h"
#include "platform/Hid.h"
#include "platform/hid/Backends.h"
#include "platform/hid/VirtualPedalWire.h"
#include "simulator/InProcessPedal.h"
#include "tests/device/TestSupport.h"
#include "tests/support/Watchdog.h"

using simulator::InProcessPedal;
using simulator::PedalConfig;
using devicetest::ListenAt;
using devicetest::RunAsOtherUser;
using devicetest::SocketFolder;

namespace {

using devicetest::PedalId;

PedalConfig Named(const std::string& name) {
    PedalConfig config;
    config.Name = name;
    return config;
}

std::string ReadName(CHidDevice& device) {
    std::uint8_t reply[16] = {};
    if (!SendDeviceCommandWithRetry(device, wire::CategoryDevice, wire::DeviceCommand::DeviceName,
                                    nullptr, wire::DirectionRead, reply))
        return "<no answer>";
    return std::string(reinterpret_cast<const char*>(reply),
                       strnlen(reinterpret_cast<const char*>(reply), 16));
}

std::vector<std::string> RegistryPaths() {
    std::vector<std::string> paths;
    for (const CHidDevice& record : HidDeviceRegistry)
        paths.push_back(record.Path);
    return paths;
}

class TransportTest : public ::testing::Test {
protected:
    void TearDown() override { HidDeviceRegistry.clear(); }
};

TEST_F(TransportTest, UpperCasePathMatchesLowerCaseIdButUpperCaseIdMatchesNothing) {
    char upper[64];
    std::snprintf(upper, sizeof upper, "INPROC#VID_%04X&PID_%04X#CASED", platform::PedalVendorId(),
                  platform::PedalProductId());
    InProcessPedal pedal(Named("Cased"), upper);

    CHidDevice device;
    std::string upperId = PedalId;
    for (char& c : upperId)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(device.Open(upperId.c_str()), HidOpen::NotOpened);
    EXPECT_FALSE(device.IsOpen());

    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_EQ(device.Path, upper); // the system's own letter case is kept
    EXPECT_EQ(ReadName(device), "Cased");
}

TEST_F(TransportTest, OtherIdsAreLeftOut) {
    InProcessPedal other(Named("Other"), "inproc#vid_1234&pid_5678#other", 0x1234, 0x5678);
    InProcessPedal pedal(Named("Mine"));
    CHidDevice device;
    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_EQ(RegistryPaths(), std::vector<std::string>{pedal.Path()});
}

TEST_F(TransportTest, RescanWithTheSamePedalReturns2AndKeepsItsHandle) {
    InProcessPedal pedal(Named("Kept"));
    CHidDevice device;
    ASSERT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    const platform::HidHandle before = device.Handle;

    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::Kept);
    EXPECT_EQ(device.Handle, before); // not closed, not reopened
    ASSERT_EQ(HidDeviceRegistry.size(), 1u);
    EXPECT_EQ(HidDeviceRegistry[0].Handle, before); // the registry shares it
    EXPECT_EQ(ReadName(device), "Kept");
}

TEST_F(TransportTest, KnownPedalsKeepTheirOrderAndNewOnesFollow) {
    // The system lists P3 first (it is attached first), then P1, P2.
    auto p3 = std::make_unique<InProcessPedal>(Named("P3"), "inproc#vid_1209&pid_0001#p3");
    auto p1 = std::make_unique<InProcessPedal>(Named("P1"), "inproc#vid_1209&pid_0001#p1");
    auto p2 = std::make_unique<InProcessPedal>(Named("P2"), "inproc#vid_1209&pid_0001#p2");
    p3->Unplug();
    CHidDevice device;
    ASSERT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    ASSERT_EQ(RegistryPaths(), (std::vector<std::string>{p1->Path(), p2->Path()}));

    // P3 is back, and the system now enumerates it before both.
    p1.reset();
    p2.reset();
    p3->Plug();
    p1 = std::make_unique<InProcessPedal>(Named("P1"), "inproc#vid_1209&pid_0001#p1");
    p2 = std::make_unique<InProcessPedal>(Named("P2"), "inproc#vid_1209&pid_0001#p2");
    EXPECT_EQ(device.Open(PedalId.c_str()),
              HidOpen::Opened); // P1 is back, with an interface of its own
    EXPECT_EQ(RegistryPaths(), (std::vector<std::string>{p1->Path(), p2->Path(), p3->Path()}));
    std::vector<std::string> names;
    for (CHidDevice& record : HidDeviceRegistry)
        names.push_back(ReadName(record));
    EXPECT_EQ(names, (std::vector<std::string>{"P1", "P2", "P3"}));
}

TEST_F(TransportTest, UnpluggedPedalIsReplacedByAnotherOrLeavesTheRecordEmpty) {
    auto first = std::make_unique<InProcessPedal>(Named("First"), "inproc#vid_1209&pid_0001#a");
    auto second = std::make_unique<InProcessPedal>(Named("Second"), "inproc#vid_1209&pid_0001#b");
    CHidDevice device;
    ASSERT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    ASSERT_EQ(device.Path, first->Path());

    first->Unplug();
    EXPECT_EQ(ReadName(device), "<no answer>"); // the stale record fails until the rescan
    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_EQ(device.Path, second->Path());
    EXPECT_EQ(ReadName(device), "Second");

    second->Unplug();
    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::NotOpened);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.Path.empty());
    EXPECT_TRUE(HidDeviceRegistry.empty());
}

TEST_F(TransportTest, PedalBackUnderTheSamePathIsOpenedAgain) {
    InProcessPedal other(Named("Other"), "inproc#vid_1209&pid_0001#first-listed");
    InProcessPedal pedal(Named("Again"), "inproc#vid_1209&pid_0001#second-listed");
    CHidDevice device;
    ASSERT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    device = HidDeviceRegistry[1];
    const platform::HidHandle stale = device.Handle;
    pedal.Unplug();
    pedal.Plug();
    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_NE(device.Handle, stale);
    EXPECT_EQ(device.Path, pedal.Path()); // still the same pedal, not the first one listed
    EXPECT_EQ(ReadName(device), "Again");
}

TEST_F(TransportTest, CopiesShareTheInterfaceAndCloseOnTheirOwn) {
    InProcessPedal pedal(Named("Shared"));
    CHidDevice device;
    ASSERT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);
    CHidDevice copy = device;
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(copy.Path, pedal.Path());
    EXPECT_EQ(ReadName(copy), "Shared");
    HidDeviceRegistry.clear();
    EXPECT_EQ(ReadName(copy), "Shared"); // still open while one copy holds it
}

TEST_F(TransportTest, WriteThatTimesOutLeavesNothingPending) {
    InProcessPedal pedal(Named("Slow"));
    CHidDevice device;
    ASSERT_EQ(device.Open(PedalId.c_str()), HidOpen::Opened);

    pedal.Pedal().LateOutputReport(2500);
    const std::uint8_t data[16] = {1, 2, 3};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.WriteReport(data));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(CHidDevice::WriteTimeoutMs));

    // The abandoned report never reached the pedal, and the next transaction is whole.
    EXPECT_TRUE(devicetest::HostReports(pedal.Pedal()).empty());
    EXPECT_EQ(ReadName(device), "Slow");
    EXPECT_TRUE(pedal.Pedal().ProtocolErrors().empty());
}

TEST_F(TransportTest, ReadOnAClosedRecordFailsAndLeavesTheBufferAlone) {
    CHidDevice device;
    std::uint8_t out[16];
    std::memset(out, 0xAB, sizeof out);
    const std::uint8_t data[16] = {};
    EXPECT_FALSE(device.WriteReport(data));
    EXPECT_FALSE(device.ReadInputReport(out));
    for (std::uint8_t b : out)
        EXPECT_EQ(b, 0xAB);
}

TEST_F(TransportTest, AttachingAndDetachingRaiseDevicesChanged) {
    std::atomic<int> raised{0};
    platform::SetDevicesChangedHandler([&] { ++raised; });
    {
        InProcessPedal pedal(Named("Event"));
        EXPECT_EQ(raised.load(), 1);
    }
    EXPECT_EQ(raised.load(), 2);
    platform::SetDevicesChangedHandler(nullptr);
}

TEST_F(TransportTest, PedalWithoutAccessIsToldApartFromNoPedal) {
    SocketFolder folder;
    const std::string socket = folder.Path + "/" +
                               platform::VirtualPedalSocketName("locked", platform::PedalVendorId(),
                                                                platform::PedalProductId());
    const int fd = ListenAt(socket);
    ASSERT_GE(fd, 0);
    ::chmod(folder.Path.c_str(), 0755);
    ::chmod(socket.c_str(), 0600);

    // Root may open anything, so the search runs as another user in a child process.
    const int result = RunAsOtherUser([&] {
        if (::geteuid() != 0)
            ::chmod(socket.c_str(), 0); // no effect unless we own it; the owner is us here
        CHidDevice device;
        const HidOpen opened = device.Open(PedalId.c_str());
        const bool denied = HidAccessDeniedPaths.size() == 1 &&
                            HidAccessDeniedPaths[0].find(socket) != std::string::npos;
        return opened == HidOpen::NotOpened && denied && HidDeviceRegistry.empty() ? 0 : 1;
    });
    ::close(fd);
    EXPECT_EQ(result, 0);

    // With no pedal at all nothing is reported as denied.
    ::unlink(socket.c_str());
    CHidDevice device;
    EXPECT_EQ(device.Open(PedalId.c_str()), HidOpen::NotOpened);
    EXPECT_TRUE(HidAccessDeniedPaths.empty());
}

// A pedal's side written out by hand, so that it can answer out of turn.
class HandServedSocket {
public:
    explicit HandServedSocket(const SocketFolder& folder)
        : Path(folder.Path + "/" +
               platform::VirtualPedalSocketName("hand", platform::PedalVendorId(),
                                                platform::PedalProductId())),
          Listener(ListenAt(Path)) {}
    ~HandServedSocket() {
        if (Server.joinable())
            Server.join();
        if (Client >= 0)
            ::close(Client);
        ::close(Listener);
    }

    // Takes the host's connection and greets it, then serves it with the rest, on a thread.
    void Serve(std::function<void()> rest) {
        Server = std::thread([this, rest = std::move(rest)] {
            Client = ::accept(Listener, nullptr, nullptr);
            Send(platform::virtualpedal::MessageKind::Welcome, 0, 1);
            rest();
        });
    }
    // The host's side: this pedal found and opened, or null.
    platform::HidHandle Open(const SocketFolder& folder) const {
        std::vector<platform::HidInterfaceInfo> found;
        platform::hidbackend::EnumerateSockets(folder.Path, found);
        return found.size() == 1 ? platform::OpenHidInterface(found[0].Path) : nullptr;
    }

    std::optional<platform::virtualpedal::Message> Receive() {
        std::uint8_t buffer[platform::virtualpedal::MessageSize];
        const ssize_t got = ::recv(Client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return std::nullopt;
        return platform::virtualpedal::Decode(buffer, static_cast<std::size_t>(got));
    }
    void Send(platform::virtualpedal::MessageKind kind, std::uint32_t sequence,
              std::uint8_t status) {
        platform::virtualpedal::Message message;
        message.Kind = kind;
        message.Sequence = sequence;
        message.Status = status;
        const auto bytes = platform::virtualpedal::Encode(message);
        ::send(Client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    std::string Path;
    int Listener;
    int Client = -1;
    std::thread Server;
};

// The reply to a request the host gave up on comes after all, just before the reply to the
// next request of the same kind: only the number tells them apart.
TEST_F(TransportTest, SocketReplyToARequestGivenUpOnIsNotTakenForTheNext) {
    using platform::virtualpedal::MessageKind;
    SocketFolder folder;
    HandServedSocket pedal(folder);
    ASSERT_GE(pedal.Listener, 0);
    std::uint32_t firstSequence = 0, secondSequence = 0;
    pedal.Serve([&] {
        const auto first = pedal.Receive(); // left unanswered past its bound
        const auto second = pedal.Receive();
        if (!first || !second)
            return;
        firstSequence = first->Sequence;
        secondSequence = second->Sequence;
        pedal.Send(MessageKind::OutputAck, first->Sequence, 0); // "refused", for the first
        pedal.Send(MessageKind::OutputAck, second->Sequence, 1);
    });

    platform::HidHandle handle = pedal.Open(folder);
    ASSERT_TRUE(handle);
    std::array<std::uint8_t, platform::HidReportSize> report{};
    EXPECT_EQ(handle->WriteOutputReport(report, std::chrono::milliseconds(100)),
              platform::HidIo::TimedOut);
    EXPECT_EQ(handle->WriteOutputReport(report, std::chrono::milliseconds(2000)),
              platform::HidIo::Ok);
    pedal.Server.join();
    EXPECT_NE(firstSequence, secondSequence);
}

// A termination request wakes a wait for a pedal that does not answer, and past the grace
// nothing more is asked of it; a pedal that answers is still heard within the grace.
TEST_F(TransportTest, TerminationCutsASocketWaitToItsGraceAndThenAsksNothing) {
    using platform::virtualpedal::MessageKind;
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "a pedal that answers" : "a silent pedal");
        platform::ScopedBackend backend(platform::BackendKind::Headless);
        ASSERT_TRUE(backend.Ok());
        SocketFolder folder;
        HandServedSocket pedal(folder);
        ASSERT_GE(pedal.Listener, 0);
        std::atomic<int> requests{0};
        std::atomic<std::uint32_t> lastSequence{0};
        pedal.Serve([&] {
            while (const auto request = pedal.Receive()) {
                ++requests;
                lastSequence = request->Sequence;
                if (answers)
                    pedal.Send(MessageKind::OutputAck, request->Sequence, 1);
            }
        });
        platform::HidHandle handle = pedal.Open(folder);
        ASSERT_TRUE(handle);
        std::array<std::uint8_t, platform::HidReportSize> report{};
        std::thread ending([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            platform::RequestTermination();
        });
        if (answers) {
            ending.join();
            EXPECT_EQ(handle->WriteOutputReport(report, std::chrono::seconds(20)),
                      platform::HidIo::Ok);
        } else {
            // Ended only by the request: the write's own bound is an hour, and a wait that the
            // request did not end hears the pedal's answer when the watchdog gives it.
            test_support::Watchdog watchdog(
                [&] { pedal.Send(MessageKind::OutputAck, lastSequence, 1); });
            EXPECT_EQ(handle->WriteOutputReport(report, std::chrono::hours(1)),
                      platform::HidIo::TimedOut);
            ending.join();
        }
        std::this_thread::sleep_for(platform::TerminationGrace);
        EXPECT_EQ(handle->WriteOutputReport(report, std::chrono::seconds(20)),
                  platform::HidIo::TimedOut);
        handle.reset();
        pedal.Server.join();
        EXPECT_EQ(requests, 1) << "nothing is sent past the grace";
    }
}

// A pedal served in this process holds its late reports on the host's own thread: a termination
// request ends those waits as it ends a socket's, and a reply it cut short is not taken.
TEST_F(TransportTest, TerminationEndsTheWaitsOfAPedalInThisProcess) {
    platform::ScopedBackend backend(platform::BackendKind::Headless);
    ASSERT_TRUE(backend.Ok());
    InProcessPedal pedal(Named("Late"));
    platform::HidHandle handle = platform::OpenHidInterface(pedal.Path());
    ASSERT_TRUE(handle);
    ASSERT_EQ(pedal.Pedal().Control("fault late-write 20000"), "ok");
    std::thread ending([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform::RequestTermination();
    });
    std::array<std::uint8_t, platform::HidReportSize> report{};
    // Ended only by the request: the write's own bound is an hour, and a wait that the request
    // did not end takes the late reply after its 20 s.
    EXPECT_EQ(handle->WriteOutputReport(report, std::chrono::hours(1)),
              platform::HidIo::TimedOut);
    ending.join();
    // A request the pedal takes at once, its reply late within the bound of a fetch but past
    // the grace.
    const auto request = DeviceCommandPacket(wire::CategoryDevice, wire::DeviceCommand::DeviceName,
                                             nullptr, wire::DirectionRead)
                             .Bytes();
    std::copy(request.begin(), request.end(), report.begin() + 1);
    ASSERT_EQ(handle->WriteOutputReport(report, std::chrono::seconds(2)), platform::HidIo::Ok);
    ASSERT_EQ(pedal.Pedal().Control("fault late-reply 1500"), "ok");
    EXPECT_FALSE(handle->GetInputReport(report));
}

// hidapi lists a device once for each of its top-level collections, all under one node.
TEST(HidrawListing, OneInterfacePerNodeInTheOrderFirstListed) {
    using platform::hidbackend::HidrawListing;
    const std::vector<HidrawListing> listed = {
        {"/dev/hidraw3", 0x1209, 0x0001, 0},
        {"/dev/hidraw3", 0x1209, 0x0001, 0}, // a second collection of the same interface
        {"/dev/hidraw1", 0x046d, 0xc52b, 2},
        {"/dev/hidraw3", 0x1209, 0x0001, 0},
        {"", 0x1209, 0x0001, 0},
    };
    std::vector<platform::HidInterfaceInfo> out;
    platform::hidbackend::AddHidrawInterfaces(listed, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Path, "hidraw#vid_1209&pid_0001&mi_00#/dev/hidraw3");
    EXPECT_EQ(out[0].VendorId, 0x1209);
    EXPECT_EQ(out[1].Path, "hidraw#vid_046d&pid_c52b&mi_02#/dev/hidraw1");
    EXPECT_EQ(out[1].ProductId, 0xc52b);
}

TEST(UdevRule, GrantsTheSeatUserBothIdsOfARealPedalOnly) {
    std::ifstream file(BRISKO_UDEV_RULE_FILE);
    ASSERT_TRUE(file);
    char vid[8], pid[8], update[8];
    std::snprintf(vid, sizeof vid, "%04x", platform::PedalVendorId());
    std::snprintf(pid, sizeof pid, "%04x", platform::PedalProductId());
    std::snprintf(update, sizeof update, "%04x", platform::PedalUpdateProductId());
    std::string active, all;
    for (std::string line; std::getline(file, line); all += line + "\n")
        if (!line.empty() && line[0] != '#')
            active += line + "\n";
    // Other devices may carry the placeholder ids: for them the rule is there, left out.
    const bool placeholder = std::string(vid) == "1209" && std::string(pid) == "0001" &&
                             std::string(update) == "0002";
    const std::string& rules = placeholder ? all : active;
    if (placeholder) {
        EXPECT_EQ(active, "");
        EXPECT_NE(all.find("placeholder USB ids 1209:0001 and 1209:0002"), std::string::npos);
    }
    EXPECT_NE(rules.find(std::string("ATTRS{idVendor}==\"") + vid + "\", ATTRS{idProduct}==\"" +
                         pid + "\", TAG+=\"uaccess\""),
              std::string::npos);
    EXPECT_NE(rules.find(std::string("ATTRS{idProduct}==\"") + update + "\", TAG+=\"uaccess\""),
              std::string::npos);
}

} // namespace

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "device/BriskoProcess.h"
#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "device/ParameterIndex.h"
#include "platform/DeviceChanges.h"
#include "platform/Hid.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string PedalId = PedalIdText(platform::PedalVendorId(), platform::PedalProductId());

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The program, started with its own folder of pedals; stopped with SIGTERM at the end.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brisko-program-XXXXXX";
        Folder = mkdtemp(pattern);
        ::setenv("BRISKO_VIRTUAL_PEDALS", Folder.c_str(), 1);
        platform::SetDevicesChangedHandler([this] { ++Changes; });
        platform::StartVirtualPedalWatch();
    }

    void TearDown() override {
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
        if (Output >= 0)
            ::close(Output);
        HidDeviceRegistry.clear();
        platform::StopVirtualPedalWatch();
        platform::SetDevicesChangedHandler(nullptr);
        ::unsetenv("BRISKO_VIRTUAL_PEDALS");
        std::filesystem::remove_all(Folder);
    }

    // Starts the program and waits for its "ready" line.
    bool Start(std::vector<std::string> args) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        args.insert(args.begin(), BRISKO_VIRTUAL_PEDAL_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&Child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        Output = pipeFds[0];
        if (spawned != 0) {
            Child = -1;
            return false;
        }
        std::string line;
        pollfd entry{Output, POLLIN, 0};
        while (line.find('\n') == std::string::npos) {
            if (::poll(&entry, 1, 5000) <= 0)
                return false;
            char buffer[256];
            const ssize_t got = ::read(Output, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line.rfind("ready ", 0) == 0;
    }

    std::string Control(const std::string& name, const std::string& command) {
        const std::string path = Folder + "/" + name + ".control";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return "<no control channel>";
        }
        ::send(fd, command.data(), command.size(), 0);
        char answer[512] = {};
        const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
        ::close(fd);
        return got > 0 ? std::string(answer, static_cast<std::size_t>(got)) : "<no answer>";
    }

    std::string Folder;
    pid_t Child = -1;
    int Output = -1;
    std::atomic<int> Changes{0};
};

std::string ReadText(CHidDevice& device, std::uint8_t category, std::uint8_t command) {
    std::uint8_t reply[16] = {};
    if (!SendDeviceCommandWithRetry(device, category, command, nullptr, wire::DirectionRead, reply))
        return "<no answer>";
    return std::string(reinterpret_cast<const char*>(reply),
                       strnlen(reinterpret_cast<const char*>(reply), 16));
}

TEST_F(ProgramTest, IsFoundTalkedToAndGoneAfterSigterm) {
    ASSERT_TRUE(Start({"--name", "stage", "--device-name", "Stage Left", "--firmware", "1.3.1"}));
    EXPECT_TRUE(WaitFor([&] { return Changes.load() > 0; }))
        << "the new socket raised no device change";

    BriskoProcess process;
    process.Attach();
    ASSERT_EQ(process.Device.Open(PedalId.c_str()), 1);
    process.Connected = 1;
    EXPECT_NE(process.Device.Path.find(Folder + "/stage."), std::string::npos);
    EXPECT_NE(process.Device.Path.find(PedalId), std::string::npos);
    EXPECT_EQ(ReadText(process.Device, 4, 2), "Stage Left");
    std::uint8_t versions[16] = {};
    ASSERT_TRUE(SendDeviceCommandWithRetry(process.Device, 4, 0, nullptr, 1, versions));
    EXPECT_EQ(versions[0] * 65536 + versions[1] * 256 + versions[2], 0x010301);

    // A knob turned on the pedal shows in the status, the bitmap and the value.
    EXPECT_EQ(Control("stage", "set 6 3 0 0 0 77"), "ok");
    DeviceStatusReport status;
    ASSERT_TRUE(process.ReadStatus(status));
    EXPECT_TRUE(status.ParametersChanged());
    std::uint8_t bitmap[16] = {};
    ASSERT_TRUE(SendDeviceCommandWithRetry(process.Device, 5, 8, nullptr, 1, bitmap));
    EXPECT_EQ(ChangedParameterBitmap::Decode(bitmap).Words[2], 0x00080000u);
    ParameterReadResponse level;
    ASSERT_TRUE(process.ReadDeviceParameter(Param::VolumeLevel, level));
    EXPECT_EQ(level.Value, 77);

    // Faults over the socket: a garbage reply is retried, and a write held past its bound is
    // given up without its late acknowledgement spoiling the next transaction.
    EXPECT_EQ(Control("stage", "fault garbage 1"), "ok");
    ASSERT_TRUE(process.ReadDeviceParameter(Param::VolumeLevel, level));
    EXPECT_EQ(level.Value, 77);
    EXPECT_EQ(Control("stage", "fault late-write 2300"), "ok");
    EXPECT_TRUE(process.WriteDeviceParameter(Param::VolumeLevel, 12)); // second attempt
    ASSERT_TRUE(process.ReadDeviceParameter(Param::VolumeLevel, level));
    EXPECT_EQ(level.Value, 12);
    EXPECT_EQ(Control("stage", "get 6 3 0 0 0"), "ok 12");
    EXPECT_EQ(Control("stage", "errors").substr(0, 4), "ok 0");

    // Unplugged: the socket goes, the change is raised, the next search lacks the pedal.
    const int before = Changes.load();
    ASSERT_EQ(::kill(Child, SIGTERM), 0);
    int exitStatus = 0;
    ASSERT_EQ(::waitpid(Child, &exitStatus, 0), Child);
    Child = -1;
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
    EXPECT_TRUE(WaitFor([&] { return Changes.load() > before; }));
    EXPECT_FALSE(process.ReadStatus(status));
    EXPECT_EQ(process.Device.Open(PedalId.c_str()), 0);
    EXPECT_TRUE(HidDeviceRegistry.empty());
}

TEST_F(ProgramTest, ServesOneEditorAtATime) {
    ASSERT_TRUE(Start({"--name", "solo"}));
    CHidDevice first;
    ASSERT_EQ(first.Open(PedalId.c_str()), 1);
    EXPECT_EQ(ReadText(first, 4, 2), "Virtual Brisko");

    // A second editor gets no answer while the first holds the pedal...
    CHidDevice second;
    second.Path = first.Path;
    second.Handle = platform::OpenHidInterface(first.Path);
    ASSERT_TRUE(second.IsOpen());
    std::uint8_t packet[16] = {0x4F, 0x0E, 0xB0, 0x3E, 1, 4, 2};
    EXPECT_FALSE(second.WriteReport(packet));

    // ...and is served once the first lets go.
    first.Close();
    HidDeviceRegistry.clear();
    EXPECT_EQ(ReadText(second, 4, 2), "Virtual Brisko");
    EXPECT_EQ(Control("solo", "state").substr(0, 9), "ok preset");
}

TEST_F(ProgramTest, DisconnectInTheMiddleOfATransferAndPlugBackIn) {
    ASSERT_TRUE(Start({"--name", "loose"}));
    BriskoProcess process;
    process.Attach();
    ASSERT_EQ(process.Device.Open(PedalId.c_str()), 1);
    const std::string socket = process.Device.Path.substr(process.Device.Path.rfind('#') + 1);

    // The command report arrives, the pedal goes before its data report.
    EXPECT_EQ(Control("loose", "fault disconnect 2"), "ok");
    EXPECT_FALSE(process.WriteDeviceParameter(Param::GateAmount, 20));
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(socket); }));
    EXPECT_EQ(process.Device.Open(PedalId.c_str()), 0);
    EXPECT_EQ(Control("loose", "get 6 0 0 0 0").substr(0, 3), "ok ");
    EXPECT_NE(Control("loose", "get 6 0 0 0 0"), "ok 20");

    EXPECT_EQ(Control("loose", "plug"), "ok");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }));
    ASSERT_EQ(process.Device.Open(PedalId.c_str()), 1);
    EXPECT_TRUE(process.WriteDeviceParameter(Param::GateAmount, 20));
    EXPECT_EQ(Control("loose", "get 6 0 0 0 0"), "ok 20");
    EXPECT_EQ(Control("loose", "errors").substr(0, 4), "ok 0");
}

TEST_F(ProgramTest, RefusesBadArguments) {
    EXPECT_FALSE(Start({"--name", "a/b"}));
    ASSERT_GT(Child, 0);
    int exitStatus = 0;
    ::waitpid(Child, &exitStatus, 0);
    Child = -1;
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 2);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

} // namespace

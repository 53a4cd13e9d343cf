/*
 * Runs the virtual pedal program as a child process and checks it from outside: through its packet
 * socket, its control socket, its files and its exit status. A test calls Start first, which puts
 * the program's sockets in a fresh temporary folder that SetUp names in an environment variable.
 * It then talks to the pedal as an editor does, through CHidDevice or BriskoProcess, or by raw
 * packets with Connect, SendMessage and Receive where the wire itself matters. Control steers
 * faults and reads the pedal's own state over a second socket. Child is shared by all of this:
 * whoever reaps the program sets it to -1, so that TearDown signals no foreign process.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "device/BriskoProcess.h"
#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "model/ParameterIndex.h"
#include "platform/DeviceChanges.h"
#include "platform/Hid.h"
#include "platform/hid/VirtualPedalWire.h"
#include "tests/device/TestSupport.h"

// POSIX leaves this declaration to the program. Start hands it to the child, which is how the
// folder variable set in SetUp reaches it.
extern char** environ;

namespace {

using namespace std::chrono_literals;

using devicetest::PedalId;

// Tries the condition about every 10 ms until it holds or the limit has passed. The condition may
// have side effects, since it is not called again once it returned true; WaitForExit reaps the
// child inside it.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 3000ms) {
    // The steady clock keeps the limit right when the system time is changed during a test.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The time is looked at only after the condition failed, so a condition that becomes true
        // during the last sleep still counts.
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
        // mkdtemp writes the folder's final name over the X's, so the pattern has to be a writable
        // string; Folder then keeps its own copy.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-program-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        ::setenv("BRISKO_VIRTUAL_PEDALS", Folder.c_str(), 1);
        // The handler is set before the watch starts, so that no change raised by the watch goes
        // uncounted.
        platform::SetDevicesChangedHandler([this] { ++Changes; });
        platform::StartVirtualPedalWatch();
    }

    void TearDown() override {
        // The test matters: kill with -1 would signal every process the user may signal. SIGKILL
        // leaves the program no chance to remove its sockets, which then go with the folder below.
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
        if (Output >= 0)
            ::close(Output);
        // The registry outlives the test, so entries of this test's pedal would still be there for
        // the next one.
        HidDeviceRegistry.clear();
        // The watch ends before its handler is taken away and before the folder is removed, so the
        // clean-up raises no change on a fixture about to be destroyed.
        platform::StopVirtualPedalWatch();
        platform::SetDevicesChangedHandler(nullptr);
        ::unsetenv("BRISKO_VIRTUAL_PEDALS");
        std::filesystem::remove_all(Folder);
    }

    // Starts the program and waits for its "ready" line.
    bool Start(std::vector<std::string> args) {
        // A test may start several programs in turn, but the one before must have been reaped,
        // because Child is overwritten here.
        if (Output >= 0)
            ::close(Output);
        // Forgotten at once: if the pipe fails below, TearDown would otherwise close this number a
        // second time, when it may belong to something else.
        Output = -1;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the write end becomes standard output, where the "ready" line is expected,
        // and the read end is closed because only the test reads.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        args.insert(args.begin(), BRISKO_VIRTUAL_PEDAL_PROGRAM);
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn; the program's path was inserted before for that reason.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&Child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        Output = pipeFds[0];
        if (spawned != 0) {
            // After a failed spawn the pid has no defined value, and TearDown must not act on it.
            Child = -1;
            return false;
        }
        std::string line;
        // The 5 s bound is for one wait, not for the whole line; output that keeps coming in
        // pieces starts it anew.
        pollfd entry{Output, POLLIN, 0};
        while (line.find('\n') == std::string::npos) {
            if (::poll(&entry, 1, 5000) <= 0)
                return false;
            char buffer[256];
            // Gives 0 once the program has ended, because the parent closed its own copy of the
            // write end above. With that copy open, a program that ended without a line would cost
            // the full 5 s.
            const ssize_t got = ::read(Output, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        // Only a match at position 0 counts. On false the program may still be running or wait to
        // be reaped, and Child still names it for WaitForExit.
        return line.rfind("ready ", 0) == 0;
    }

    // Waits at most 3 s for the answer.
    std::string Control(const std::string& name, const std::string& command) {
        // One connection carries one command. The texts for failure start with "<", so they can't
        // pass for an "ok" answer and show in the test's message which step failed.
        const int fd = Connect(Folder + "/" + name + ".control");
        if (fd < 0)
            return "<no control channel>";
        ::send(fd, command.data(), command.size(), 0);
        char answer[8192] = {};
        // A sequenced-packet socket keeps message borders, so one receive takes a whole answer, up
        // to the buffer's 8192 bytes.
        const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
        ::close(fd);
        return got > 0 ? std::string(answer, static_cast<std::size_t>(got)) : "<no answer>";
    }

    std::string SocketPath(const std::string& name) const {
        return Folder + "/" +
               platform::VirtualPedalSocketName(name, platform::PedalVendorId(),
                                                platform::PedalProductId());
    }

    // A blocking connection whose every receive gives up after 3 s; -1 when none.
    static int Connect(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed structure supplies the
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Close-on-exec keeps this connection out of a program started later, which would
        // otherwise hold it open after the test closed it.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const timeval limit{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // The exit status once the program has ended on its own, waiting at most the limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit) {
        std::optional<int> result;
        WaitFor(
            [&] {
                int status = 0;
                // With WNOHANG the call returns 0 while the program runs, so WaitFor can keep to
                // its limit.
                if (::waitpid(Child, &status, WNOHANG) != Child)
                    return false;
                // Once reaped, the pid may be given to another process, so it is forgotten at
                // once.
                Child = -1;
                // An end by a signal gives -1, which no exit status (0 to 255) can equal; running
                // past the limit gives an empty result instead.
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            limit);
        return result;
    }

    std::string Folder;
    pid_t Child = -1;
    int Output = -1;
    // Atomic, so the count holds even if the handler runs on another thread than the test.
    std::atomic<int> Changes{0};
};

std::string ReadText(CHidDevice& device, std::uint8_t category, std::uint8_t command) {
    std::uint8_t reply[16] = {};
    if (!SendDeviceCommandWithRetry(device, category, command, nullptr, wire::DirectionRead, reply))
        return "<no answer>";
    // A name may fill all 16 bytes and then has no terminator, so the length is bounded: "Stage
    // Left" stops at 10.
    return std::string(reinterpret_cast<const char*>(reply),
                       strnlen(reinterpret_cast<const char*>(reply), 16));
}

using platform::virtualpedal::Message;
using platform::virtualpedal::MessageKind;

bool SendMessage(int fd, MessageKind kind, std::uint32_t sequence,
                 const std::vector<std::uint8_t>& report = {}) {
    Message message;
    message.Kind = kind;
    message.Sequence = sequence;
    // Byte 0 of the message's report is left as it is and the given bytes follow it, so the report
    // must be at least one byte shorter than that field. An empty one, as for an input request,
    // copies nothing.
    std::copy(report.begin(), report.end(), message.Report.begin() + 1);
    const auto bytes = platform::virtualpedal::Encode(message);
    // Without MSG_NOSIGNAL, sending to a pedal that has gone would end the test program with
    // SIGPIPE instead of returning false.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// The next message, or none when the connection ended or nothing came within its bound.
std::optional<Message> Receive(int fd) {
    // One byte more than a message, so that a packet too long shows a wrong size instead of being
    // cut to a fitting one.
    std::uint8_t buffer[platform::virtualpedal::MessageSize + 1];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return std::nullopt;
    return platform::virtualpedal::Decode(buffer, static_cast<std::size_t>(got));
}

bool Welcomed(int fd) {
    // Takes the greeting off the connection, so the next Receive gets the answer to the test's
    // first message. An editor turned away gets the same kind with status 0.
    const auto welcome = Receive(fd);
    return welcome && welcome->Kind == MessageKind::Welcome && welcome->Status == 1;
}

// User and system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so counting starts after the last one; the 2 skips it and the space behind it.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    // The text now begins with field 3, the state, hence the start at 3; fields 14 and 15 are user
    // and system time.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return user + system;
}

// The lowest descriptor number a process has free.
int LowestFreeDescriptor(pid_t pid) {
    std::set<int> used;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        used.insert(std::stoi(entry.path().filename().string()));
    // With 0, 1, 2 and 4 in use, the loop stops at 3, the number the process would get next.
    int free = 0;
    while (used.count(free))
        ++free;
    return free;
}

std::string FileText(const std::string& path) {
    // A missing file reads as empty text, so a comparison with the expected contents fails rather
    // than the read.
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(ProgramTest, IsFoundTalkedToAndGoneAfterSigterm) {
    ASSERT_TRUE(Start({"--name", "stage", "--device-name", "Stage Left", "--firmware", "1.3.1"}));
    EXPECT_TRUE(WaitFor([&] { return Changes.load() > 0; }))
        << "the new socket raised no device change";

    BriskoProcess process;
    process.Attach();
    CHidDevice record;
    ASSERT_EQ(record.Open(PedalId.c_str()), HidOpen::Opened);
    process.Link().Take(record);
    process.FollowPedal().SetConnected(true);
    EXPECT_NE(record.Path.find(Folder + "/stage."), std::string::npos);
    EXPECT_NE(record.Path.find(PedalId), std::string::npos);
    EXPECT_EQ(ReadText(record, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Stage Left");
    std::uint8_t versions[16] = {};
    ASSERT_TRUE(SendDeviceCommandWithRetry(record, wire::CategoryDevice,
                                           wire::DeviceCommand::GetFirmwareVersion, nullptr,
                                           wire::DirectionRead, versions));
    // Firmware 1.3.1 comes as three bytes: 65536 + 3 * 256 + 1 = 66305, which is 0x010301.
    EXPECT_EQ(versions[0] * 65536 + versions[1] * 256 + versions[2], 0x010301);

    // A knob turned on the pedal shows in the status, the bitmap and the value.
    EXPECT_EQ(Control("stage", "set 6 3 0 0 0 77"), "ok");
    DeviceStatusReport status;
    ASSERT_TRUE(process.ReadStatus(status));
    EXPECT_TRUE(status.ParametersChanged());
    std::uint8_t bitmap[16] = {};
    ASSERT_TRUE(SendDeviceCommandWithRetry(record, wire::CategoryPreset,
                                           wire::DeviceCommand::GetChangedParameters, nullptr,
                                           wire::DirectionRead, bitmap));
    // The whole word is compared, so another changed parameter in the same word would fail the
    // test too.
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
    // Asks the pedal itself, past the link, so the 12 is known to have arrived and not only to
    // have been read back.
    EXPECT_EQ(Control("stage", "get 6 3 0 0 0"), "ok 12");
    // Four characters leave out whatever follows the count, and still tell 0 from another number:
    // "ok 12" would give "ok 1".
    EXPECT_EQ(Control("stage", "errors").substr(0, 4), "ok 0");

    // Unplugged: the socket goes, the change is raised, the next search lacks the pedal.
    const int before = Changes.load();
    ASSERT_EQ(::kill(Child, SIGTERM), 0);
    int exitStatus = 0;
    ASSERT_EQ(::waitpid(Child, &exitStatus, 0), Child);
    Child = -1;
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
    // On SIGTERM the program removes both its sockets, unlike after the SIGKILL in TearDown.
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
    EXPECT_TRUE(WaitFor([&] { return Changes.load() > before; }));
    EXPECT_FALSE(process.ReadStatus(status));
    EXPECT_EQ(record.Open(PedalId.c_str()), HidOpen::NotOpened);
    EXPECT_TRUE(HidDeviceRegistry.empty());
}

TEST_F(ProgramTest, TurnsASecondEditorAwayAtOnceAndServesItOnceTheFirstHasGone) {
    ASSERT_TRUE(Start({"--name", "solo"}));
    CHidDevice first;
    ASSERT_EQ(first.Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_EQ(ReadText(first, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Virtual Brisko");

    // A second editor's open fails, so that its search reports no pedal rather than one that
    // never answers; on the wire it is told "busy" and let go.
    platform::HidOpenStatus status = platform::HidOpenStatus::Opened;
    // The status starts as Opened, so the Failed expected below must have been set by this call.
    EXPECT_EQ(platform::OpenHidInterface(first.Path, &status), nullptr);
    EXPECT_EQ(status, platform::HidOpenStatus::Failed);
    CHidDevice other;
    EXPECT_EQ(other.Open(PedalId.c_str()), HidOpen::NotOpened);
    EXPECT_FALSE(other.IsOpen());
    const int turnedAway = Connect(SocketPath("solo"));
    ASSERT_GE(turnedAway, 0);
    const auto busy = Receive(turnedAway);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->Kind, MessageKind::Welcome);
    EXPECT_EQ(busy->Status, 0);
    char rest;
    // Zero means the pedal closed the connection; one left open in silence would give -1 after the
    // 3 s limit.
    EXPECT_EQ(::recv(turnedAway, &rest, 1, 0), 0);
    ::close(turnedAway);
    EXPECT_EQ(ReadText(first, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Virtual Brisko");

    const std::string path = first.Path;
    first.Close();
    HidDeviceRegistry.clear();
    CHidDevice second;
    // Opened by the kept path, without a search, since the registry was just cleared.
    second.Handle = platform::OpenHidInterface(path, &status);
    ASSERT_TRUE(second.IsOpen());
    EXPECT_EQ(ReadText(second, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Virtual Brisko");
    EXPECT_EQ(Control("solo", "state").substr(0, 9), "ok preset");
}

// A pedal that does not answer its open ("fault no-greeting"): the connection ends without a
// word and the open fails, until the fault is taken back; an interface already open goes on
// answering.
TEST_F(ProgramTest, APedalThatDoesNotAnswerItsOpenIsNotOpenedUntilItGreetsAgain) {
    ASSERT_TRUE(Start({"--name", "mute"}));
    ASSERT_EQ(Control("mute", "fault no-greeting"), "ok");
    CHidDevice record;
    EXPECT_EQ(record.Open(PedalId.c_str()), HidOpen::NotOpened);
    const int editor = Connect(SocketPath("mute"));
    ASSERT_GE(editor, 0);
    EXPECT_FALSE(Receive(editor));
    ::close(editor);
    ASSERT_EQ(Control("mute", "fault no-greeting 0"), "ok");
    ASSERT_EQ(record.Open(PedalId.c_str()), HidOpen::Opened);
    ASSERT_EQ(Control("mute", "fault no-greeting"), "ok");
    EXPECT_EQ(ReadText(record, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Virtual Brisko");
}

TEST_F(ProgramTest, ReplacesOnlyAStaleSocketAndKeepsAnythingElseInItsPlace) {
    // A file of the user's where the pedal's socket goes.
    std::ofstream(SocketPath("kept")) << "notes";
    EXPECT_FALSE(Start({"--name", "kept"}));
    // Reaps the refused program as well, which the next Start needs. Status 1 stands for a place
    // already taken; bad arguments end with 2.
    EXPECT_EQ(WaitForExit(5000ms), 1);
    EXPECT_EQ(FileText(SocketPath("kept")), "notes");
    EXPECT_FALSE(std::filesystem::exists(Folder + "/kept.control"));

    // A symbolic link where the control channel goes.
    const std::string target = Folder + "/target.txt";
    std::ofstream(target) << "target";
    ASSERT_EQ(::symlink(target.c_str(), (Folder + "/linked.control").c_str()), 0);
    EXPECT_FALSE(Start({"--name", "linked"}));
    EXPECT_EQ(WaitForExit(5000ms), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(Folder + "/linked.control"));
    // Had the link been followed, the file behind it would have been replaced or changed.
    EXPECT_EQ(FileText(target), "target");

    // The socket of a pedal that was killed is taken over.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath("stale").c_str(), sizeof address.sun_path - 1);
    const int left = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    // Binding makes the socket's file and closing doesn't remove it, which is just what a killed
    // pedal leaves: a file nobody listens on.
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(std::filesystem::is_socket(SocketPath("stale")));
    ASSERT_TRUE(Start({"--name", "stale"}));
    const int editor = Connect(SocketPath("stale"));
    EXPECT_TRUE(Welcomed(editor));
    ::close(editor);
}

// Whatever the umask, the pedal's socket and its control channel are the user's alone, also
// the socket made again when the pedal is plugged back in.
TEST_F(ProgramTest, ItsSocketsAreTheUsersAloneWhateverTheUmask) {
    // The child inherits the mask. With 0 nothing is taken from the mode a socket is created with,
    // so the 0600 below can only come from the program.
    const mode_t mask = ::umask(0);
    // The result is kept and asserted later, because a failing assertion returns at once and would
    // leave the whole test process with a mask of 0.
    const bool started = Start({"--name", "own"});
    ::umask(mask);
    ASSERT_TRUE(started);
    const std::string control = Folder + "/own.control";
    const auto mode = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISSOCK(info.st_mode)) << path;
        // Keeps the permission, set-id and sticky bits and drops the file type, which was checked
        // just before.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(SocketPath("own")), 0600u);
    EXPECT_EQ(mode(control), 0600u);
    EXPECT_EQ(Control("own", "unplug"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(SocketPath("own")); }));
    EXPECT_EQ(Control("own", "plug"), "ok");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(SocketPath("own")); }));
    EXPECT_EQ(mode(SocketPath("own")), 0600u);
    // Only root can run code as another user. mkdtemp makes the folder 0700, so it is opened
    // first; otherwise the folder, not the sockets' own modes, would keep the other user out.
    if (::geteuid() == 0) {
        // Another user reaches neither, though the folder lets everybody in.
        ASSERT_EQ(::chmod(Folder.c_str(), 0755), 0);
        const std::string pedal = SocketPath("own");
        EXPECT_EQ(devicetest::RunAsOtherUser([&] {
                      const int a = Connect(pedal), b = Connect(control);
                      return a < 0 && b < 0 ? 0 : 1;
                  }),
                  0);
    }
}

TEST_F(ProgramTest, AReplyHeldByAFaultLeavesTheControlChannelAndSigtermFree) {
    ASSERT_TRUE(Start({"--name", "slow"}));
    const int editor = Connect(SocketPath("slow"));
    ASSERT_TRUE(Welcomed(editor));

    // A late reply still comes, under its request's number.
    ASSERT_EQ(Control("slow", "fault late-reply 300"), "ok");
    ASSERT_TRUE(SendMessage(editor, MessageKind::OutputReport, 1,
                            devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                wire::DeviceCommand::DeviceName)));
    const auto ack = Receive(editor);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Status, 1);
    ASSERT_TRUE(SendMessage(editor, MessageKind::InputRequest, 2));
    // The 300 ms are well inside the 3 s that Connect allows a receive, so this waits the delay
    // out.
    const auto reply = Receive(editor);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Kind, MessageKind::InputReply);
    EXPECT_EQ(reply->Sequence, 2u);
    // The 14 characters leave room in the 16-byte packet, and the text ends at the first zero
    // byte. Byte 0 of the report is skipped, as in SendMessage.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->Report.data() + 1)),
              "Virtual Brisko");

    // While a report is held for 20 s, the pedal answers its control channel and ends on
    // SIGTERM at once.
    ASSERT_EQ(Control("slow", "fault late-write 20000"), "ok");
    ASSERT_TRUE(SendMessage(editor, MessageKind::OutputReport, 3,
                            devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                wire::DeviceCommand::DeviceName)));
    std::this_thread::sleep_for(200ms); // the program takes the report
    EXPECT_EQ(Control("slow", "state").substr(0, 9), "ok preset");
    ASSERT_EQ(::kill(Child, SIGTERM), 0);
    // The limit is far below the time left of the 20 s hold, so the program passes only by giving
    // up the held report, and it still has to end with status 0.
    EXPECT_EQ(WaitForExit(3000ms), 0);
    ::close(editor);
}

TEST_F(ProgramTest, OutOfDescriptorsItRestsInsteadOfSpinningAndKeepsServing) {
    ASSERT_TRUE(Start({"--name", "full"}));
    CHidDevice editor;
    ASSERT_EQ(editor.Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_EQ(ReadText(editor, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Virtual Brisko");

    rlimit limit{};
    ASSERT_EQ(::prlimit(Child, RLIMIT_NOFILE, nullptr, &limit), 0);
    // The soft limit is one above the highest number allowed: with 0 to 6 in use it becomes 7, and
    // a new descriptor fails while open ones go on working. The hard limit stays, so the soft one
    // can be raised again.
    const rlimit full{static_cast<rlim_t>(LowestFreeDescriptor(Child)), limit.rlim_max};
    ASSERT_EQ(::prlimit(Child, RLIMIT_NOFILE, &full, nullptr), 0);
    // Both wait in a backlog, since the program has no descriptor to accept them with.
    const int control = Connect(Folder + "/full.control");
    const int other = Connect(SocketPath("full"));
    ASSERT_GE(control, 0);
    ASSERT_GE(other, 0);

    const long before = CpuTicks(Child);
    std::this_thread::sleep_for(1s);
    // At 100 ticks a second the bound is 50 for this one second; a loop that spins would use
    // nearly 100.
    EXPECT_LT(CpuTicks(Child) - before, ::sysconf(_SC_CLK_TCK) / 2)
        << "the loop spins on the failing accept";
    EXPECT_EQ(ReadText(editor, wire::CategoryDevice, wire::DeviceCommand::DeviceName),
              "Virtual Brisko");

    // With descriptors back, the waiting control connection is taken.
    ASSERT_EQ(::prlimit(Child, RLIMIT_NOFILE, &limit, nullptr), 0);
    // Uses the connection made while the program was full, so the answer shows that the waiting
    // one was kept and accepted.
    ASSERT_EQ(::send(control, "state", 5, 0), 5);
    char answer[256] = {};
    EXPECT_GT(::recv(control, answer, sizeof answer - 1, 0), 0);
    EXPECT_EQ(std::string(answer).substr(0, 9), "ok preset");
    ::close(control);
    ::close(other);
}

TEST_F(ProgramTest, AnEmptyPacketIsIgnoredAndTheConnectionKept) {
    ASSERT_TRUE(Start({"--name", "empty"}));
    const int editor = Connect(SocketPath("empty"));
    ASSERT_TRUE(Welcomed(editor));
    // The receiver reads an empty packet as 0 bytes, the same result as a closed connection, so
    // the program has to tell the two apart.
    ASSERT_EQ(::send(editor, "", 0, MSG_NOSIGNAL), 0);
    ASSERT_TRUE(SendMessage(editor, MessageKind::OutputReport, 1,
                            devicetest::Command(wire::DirectionRead, wire::CategoryDevice,
                                                wire::DeviceCommand::DeviceName)));
    const auto ack = Receive(editor);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Kind, MessageKind::OutputAck);
    EXPECT_EQ(ack->Sequence, 1u);
    EXPECT_EQ(ack->Status, 1);
    EXPECT_EQ(Control("empty", "errors").substr(0, 4), "ok 0");
    ::close(editor);
}

TEST_F(ProgramTest, DisconnectInTheMiddleOfATransferAndPlugBackIn) {
    ASSERT_TRUE(Start({"--name", "loose"}));
    BriskoProcess process;
    process.Attach();
    ASSERT_EQ(process.Link().Open(PedalId.c_str()), HidOpen::Opened);
    // The link's path ends in "#" and the socket's file name, so what follows the last "#" can be
    // watched on disk.
    const std::string socket = process.Link().Path().substr(process.Link().Path().rfind('#') + 1);

    // The command report arrives, the pedal goes before its data report.
    EXPECT_EQ(Control("loose", "fault disconnect 2"), "ok");
    EXPECT_FALSE(process.WriteDeviceParameter(Param::GateAmount, 20));
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(socket); }));
    EXPECT_EQ(process.Link().Open(PedalId.c_str()), HidOpen::NotOpened);
    EXPECT_EQ(Control("loose", "get 6 0 0 0 0").substr(0, 3), "ok ");
    // The control channel outlives the unplugging, and the value isn't 20: a command whose data
    // never came must not change the parameter.
    EXPECT_NE(Control("loose", "get 6 0 0 0 0"), "ok 20");

    EXPECT_EQ(Control("loose", "plug"), "ok");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }));
    ASSERT_EQ(process.Link().Open(PedalId.c_str()), HidOpen::Opened);
    EXPECT_TRUE(process.WriteDeviceParameter(Param::GateAmount, 20));
    EXPECT_EQ(Control("loose", "get 6 0 0 0 0"), "ok 20");
    EXPECT_EQ(Control("loose", "errors").substr(0, 4), "ok 0");
}

TEST_F(ProgramTest, RefusesBadArguments) {
    EXPECT_FALSE(Start({"--name", "a/b"}));
    // A pid shows that the program did start, so the status 2 below is its own answer and not a
    // failed spawn.
    ASSERT_GT(Child, 0);
    int exitStatus = 0;
    ::waitpid(Child, &exitStatus, 0);
    Child = -1;
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 2);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

} // namespace

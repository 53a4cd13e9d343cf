#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Folders.h"
#include "platform/Programs.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace platform;

extern char** environ;

namespace {

std::string UniqueClass() {
    return "Brisko-Main-QDMRA-WKZN1-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the loop until the condition holds, for at most a few real seconds.
bool LoopUntil(const std::function<bool()>& condition) {
    std::atomic<bool> stop{false};
    std::thread guard([&] {
        for (int i = 0; i < 500 && !stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PostTask([] {});
    });
    auto start = std::chrono::steady_clock::now();
    RunNestedLoop(
        [&] {
            return condition() ||
                   std::chrono::steady_clock::now() - start > std::chrono::seconds(5);
        },
        {});
    stop = true;
    guard.join();
    return condition();
}

// The abstract address of the instance socket.
socklen_t AbstractAddress(const std::string& className, sockaddr_un& address) {
    std::string name = SingleInstance::SocketName(className);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Whether somebody holds the abstract name: it cannot be bound then.
bool AbstractNameTaken(const std::string& className) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(className, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0;
    close(fd);
    return taken;
}

// Sends raw bytes to the instance socket, wherever it lives, as a stranger would.
void SendRaw(const std::string& className, const std::string& bytes) {
    sockaddr_un address{};
    socklen_t length = AbstractAddress(className, address);
    if (const std::string path = SingleInstance::SocketPath(className); !path.empty()) {
        address = sockaddr_un{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        length = sizeof address;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    if (!bytes.empty())
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    close(fd);
}

// The lock a first copy leaves beside its socket in the runtime folder, there for the next
// start to take: a test's own name never starts again, so its lock goes with the test.
class LockRemoved {
public:
    explicit LockRemoved(std::string className) : Name(std::move(className)) {}
    ~LockRemoved() {
        if (const std::string path = SingleInstance::SocketPath(Name); !path.empty())
            unlink((path + ".lock").c_str());
    }
    LockRemoved(const LockRemoved&) = delete;
    LockRemoved& operator=(const LockRemoved&) = delete;

private:
    std::string Name;
};

struct WithBackend : ::testing::Test {
    ScopedBackend Backend{BackendKind::Headless};
};

} // namespace

TEST_F(WithBackend, ASecondStartAsksTheFirstToComeToTheFrontAndLearnsItIsSecond) {
    std::string name = UniqueClass();
    const LockRemoved lock(name);
    SingleInstance first(name);
    ASSERT_EQ(first.Role(), InstanceRole::First);
    int activations = 0;
    std::thread::id handlerThread;
    first.SetActivateHandler([&] {
        ++activations;
        handlerThread = std::this_thread::get_id();
    });

    // Strangers that say anything else are turned away.
    SendRaw(name, "");
    SendRaw(name, "hello");
    SendRaw(name, "activateX");
    SendRaw(name, std::string(5000, 'a'));
    RunResult second = RunAndWait(PLATFORM_HELPER, {"instance", name});
    ASSERT_TRUE(second.Started);
    EXPECT_EQ(second.ExitCode, 1);
    ASSERT_TRUE(LoopUntil([&] { return activations > 0; }));
    DispatchPending();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(handlerThread, std::this_thread::get_id()) << "on the window thread";
}

// A second start while the first is still starting (its handler not yet set) is answered once
// the first is ready: its window then comes to the front.
TEST_F(WithBackend, ASecondStartDuringTheFirstsStartIsServedOnceTheHandlerIsSet) {
    std::string name = UniqueClass();
    const LockRemoved lock(name);
    SingleInstance first(name);
    ASSERT_EQ(first.Role(), InstanceRole::First);
    RunResult second = RunAndWait(PLATFORM_HELPER, {"instance", name});
    ASSERT_TRUE(second.Started);
    EXPECT_EQ(second.ExitCode, 1);
    int activations = 0;
    first.SetActivateHandler([&] { ++activations; });
    ASSERT_TRUE(LoopUntil([&] { return activations > 0; }));
    DispatchPending();
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstanceProcess, TheFirstProcessHoldsTheNameUntilItEnds) {
    std::string name = UniqueClass();
    const LockRemoved lock(name);
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string helper = PLATFORM_HELPER;
    std::string mode = "instance";
    char* argv[] = {helper.data(), mode.data(), name.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    char said[6] = {};
    ASSERT_EQ(read(output[0], said, 6), 6);
    EXPECT_EQ(std::string(said, 6), "first\n");

    EXPECT_EQ(SingleInstance(name).Role(), InstanceRole::Second);

    close(input[1]); // the first copy ends
    int status = 0;
    waitpid(pid, &status, 0);
    close(output[0]);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SingleInstance(name).Role(), InstanceRole::First) << "the name went with it";
}

// Where the runtime folder is the user's alone the socket lives there, out of other users'
// reach; else under the abstract name. Either way a second start is refused, and the socket
// goes with the first copy.
TEST(SingleInstanceProcess, TheSocketLivesInAPrivateRuntimeFolderElseUnderTheAbstractName) {
    TempFolder runtime;
    struct Case {
        const char* Name;
        const char* Folder; // null: unset; "": the temporary folder
        mode_t Mode;
        bool Stale; // a socket left there by a copy that was killed
        bool InFolder;
    };
    const Case cases[] = {
        {"a private runtime folder", "", 0700, false, true},
        {"a socket left by a copy that was killed", "", 0700, true, true},
        {"a runtime folder others may enter", "", 0711, false, false},
        // The user's group is other users too.
        {"a runtime folder the user's group may enter", "", 0710, false, false},
        {"a runtime folder the user's group may read", "", 0740, false, false},
        {"a relative runtime folder", "relative", 0700, false, false},
        {"no runtime folder", nullptr, 0700, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(chmod((*runtime).c_str(), c.Mode), 0);
        ScopedEnv env("XDG_RUNTIME_DIR", c.Folder && *c.Folder ? c.Folder : (*runtime).string());
        if (!c.Folder)
            unsetenv("XDG_RUNTIME_DIR");
        // Short, so that the socket's path fits an address.
        const std::string name = "Brisko-t" + std::to_string(getpid()) + "-" + std::to_string(n++);
        const std::string path = (runtime / SingleInstance::SocketName(name)).string();
        if (c.Stale) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
        }
        {
            SingleInstance first(name);
            ASSERT_EQ(first.Role(), InstanceRole::First);
            struct stat info {};
            EXPECT_EQ(lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode), c.InFolder);
            EXPECT_EQ(SingleInstance::SocketPath(name), c.InFolder ? path : "");
            EXPECT_EQ(AbstractNameTaken(name), !c.InFolder);
            const RunResult second = RunAndWait(PLATFORM_HELPER, {"instance", name});
            ASSERT_TRUE(second.Started);
            EXPECT_EQ(second.ExitCode, 1);
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "gone with the first copy";
        EXPECT_FALSE(AbstractNameTaken(name));
    }
}

// Something that is not our socket where the socket goes (or its lock): it is left as it was,
// said once, and the guard still holds under the abstract name.
TEST(SingleInstanceProcess, SomethingElseInTheSocketsPlaceIsKeptToldOfAndTheGuardHolds) {
    TempFolder runtime;
    ASSERT_EQ(chmod((*runtime).c_str(), 0700), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", (*runtime).string());
    struct Case {
        const char* Name;
        const char* Suffix; // "" the socket's place, ".lock" its lock's
        bool Folder;        // else a file of the user's
        const char* Said;
    };
    const Case cases[] = {
        {"a folder at the socket", "", true, " is a folder, not this program's socket"},
        {"a file at the socket", "", false, " is a file, not this program's socket"},
        {"a folder at the lock", ".lock", true, " is a folder, not this program's lock"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = "Brisko-o" + std::to_string(getpid()) + "-" + std::to_string(n++);
        const std::string place = SingleInstance::SocketPath(name) + c.Suffix;
        ASSERT_NE(place, c.Suffix);
        if (c.Folder)
            ASSERT_TRUE(std::filesystem::create_directory(place));
        else
            std::ofstream(place) << "the user's own";
        {
            SingleInstance first(name);
            ASSERT_EQ(first.Role(), InstanceRole::First);
            EXPECT_EQ(first.Notice(), place + c.Said +
                                          ": it is left as it is, and a running copy is looked "
                                          "for under another name");
            EXPECT_TRUE(AbstractNameTaken(name));
            const RunResult second = RunAndWait(PLATFORM_HELPER, {"instance", name});
            ASSERT_TRUE(second.Started);
            EXPECT_EQ(second.ExitCode, 1) << "a second copy started";
        }
        if (c.Folder)
            EXPECT_TRUE(std::filesystem::is_directory(place));
        else
            EXPECT_EQ(ReadFile(place), "the user's own");
        EXPECT_FALSE(AbstractNameTaken(name));
    }
    // With the place free again, nothing is said.
    const std::string name = "Brisko-o" + std::to_string(getpid()) + "-free";
    SingleInstance alone(name);
    EXPECT_EQ(alone.Role(), InstanceRole::First);
    EXPECT_EQ(alone.Notice(), "");
}

// A process that ends at once, running no destructors (as on a lost display), takes with it the
// temporary files of the files it was writing, and nothing else: files written whole, and files
// that are no temporary of it, stay.
TEST(LiveTemporaries, AnEndWithoutDestructorsRemovesOnlyTheTemporariesOfFilesBeingWritten) {
    TempFolder folder;
    std::ofstream(folder / "the user's") << "own";
    std::ofstream(folder / ".open.1.2.part") << "another program's";
    const RunResult child = RunAndWait(PLATFORM_HELPER, {"temporaries", (*folder).string()});
    ASSERT_TRUE(child.Started);
    EXPECT_EQ(child.ExitCode, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".open.1.2.part", "the user's", "written"}));
    EXPECT_EQ(ReadFile(folder / "written"), "whole");
}

// The first copy serves under the abstract name because something stood in the socket's place
// (or its lock's); once that is gone, a later start must still find it there, and not serve at
// the freed place beside it.
TEST(SingleInstanceProcess, TheGuardHoldsOnceWhatStoodInTheSocketsPlaceIsGone) {
    TempFolder runtime;
    ASSERT_EQ(chmod((*runtime).c_str(), 0700), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", (*runtime).string());
    int n = 0;
    for (const char* suffix : {"", ".lock"}) {
        SCOPED_TRACE(*suffix ? "a folder at the lock" : "a folder at the socket");
        const std::string name = "Brisko-g" + std::to_string(getpid()) + "-" + std::to_string(n++);
        const std::string place = SingleInstance::SocketPath(name) + suffix;
        ASSERT_TRUE(std::filesystem::create_directory(place));
        {
            ScopedBackend backend{BackendKind::Headless};
            SingleInstance first(name);
            ASSERT_EQ(first.Role(), InstanceRole::First);
            ASSERT_TRUE(AbstractNameTaken(name));
            int activations = 0;
            first.SetActivateHandler([&] { ++activations; });
            ASSERT_TRUE(std::filesystem::remove(place));
            for (int start = 0; start < 2; ++start) {
                const RunResult second = RunAndWait(PLATFORM_HELPER, {"instance", name});
                ASSERT_TRUE(second.Started);
                EXPECT_EQ(second.ExitCode, 1) << "a second copy ran beside the first";
            }
            EXPECT_TRUE(LoopUntil([&] { return activations == 2; }))
                << "the running copy was asked to come to the front";
            EXPECT_FALSE(std::filesystem::exists(SingleInstance::SocketPath(name)));
        }
        EXPECT_FALSE(AbstractNameTaken(name));
        // With the first gone, the next start serves at the freed place.
        SingleInstance next(name);
        EXPECT_EQ(next.Role(), InstanceRole::First);
        EXPECT_FALSE(AbstractNameTaken(name));
        EXPECT_TRUE(std::filesystem::exists(SingleInstance::SocketPath(name)));
    }
}

// Another user who takes our abstract name first: where there is a private runtime folder it
// does not matter, and where there is none the start goes on without the guard.
TEST(SingleInstanceProcess, AnotherUsersListenerOnOurNameDoesNotStopTheStart) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", (*runtime).string());
    // Short, so that the socket's path in the runtime folder fits an address wherever the
    // temporary folder lies: a longer one is served under the abstract name, the stranger's.
    std::string name = "Brisko-s" + std::to_string(getpid());
    ASSERT_NE(SingleInstance::SocketPath(name), "") << "no place for the socket in " << *runtime;
    unsetenv("XDG_RUNTIME_DIR");
    std::string socketName = SingleInstance::SocketName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketName.size() + 1, sizeof address.sun_path);
    std::memcpy(address.sun_path + 1, socketName.data(), socketName.size());
    socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketName.size());
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Another user takes our name first and listens on it until the test lets it go.
        close(hold[1]);
        close(ready[0]);
        char byte = 0;
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (setuid(65534) != 0 || fd < 0 ||
            bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0)
            _exit(1);
        byte = 'r';
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        [[maybe_unused]] ssize_t n = read(hold[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    EXPECT_EQ(SingleInstance(name).Role(), InstanceRole::Failed)
        << "a stranger's socket is neither asked to activate nor taken as our first copy";
    setenv("XDG_RUNTIME_DIR", (*runtime).c_str(), 1);
    {
        SingleInstance first(name);
        EXPECT_EQ(first.Role(), InstanceRole::First);
        const RunResult second = RunAndWait(PLATFORM_HELPER, {"instance", name});
        EXPECT_EQ(second.ExitCode, 1) << "the stranger does not let a second copy run";
    }
    close(hold[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Programs, RunAndWaitPassesEachArgumentAsItIsAndGivesTheExitCode) {
    TempFolder folder;
    std::string out = (folder / "args").string();
    std::vector<std::string> arguments = {"args",  out, " -path:\"C:\\x y\"", "$(touch /tmp/no)",
                                          "a;b|c", ""};
    RunResult result = RunAndWait(PLATFORM_HELPER, arguments);
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(ReadFile(out), " -path:\"C:\\x y\"\n$(touch /tmp/no)\na;b|c\n\n");

    EXPECT_EQ(RunAndWait(PLATFORM_HELPER, {"exit", "7"}).ExitCode, 7);
    RunResult missing = RunAndWait((folder / "no-such-updater").string(), {});
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.Error, ENOENT);
}

TEST(Programs, ATrustedProgramRunsAsTheFileThatWasOpened) {
    TempFolder folder;
    const std::string program = (folder / "updater").string();
    const std::string out = (folder / "ran").string();
    const auto script = [&](const char* says) {
        const std::string temporary = program + ".new";
        std::ofstream(temporary) << "#!/bin/sh\necho " << says << " \"$1\" > '" << out << "'\n";
        chmod(temporary.c_str(), 0700);
        // Put in place as a new file, as someone swapping it would.
        ASSERT_EQ(rename(temporary.c_str(), program.c_str()), 0);
    };
    script("checked");
    const int fd = OpenTrustedProgram(program);
    ASSERT_GE(fd, 0);
    // The name now stands for another file: the one that was opened still runs.
    script("swapped");
    RunResult result = RunAndWait(fd, program, {"-path:x"});
    close(fd);
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(ReadFile(out), "checked -path:x\n");

    // Writable by others, or reached through a folder others may write to: not opened.
    chmod(program.c_str(), 0722);
    EXPECT_LT(OpenTrustedProgram(program), 0);
    chmod(program.c_str(), 0700);
    chmod((*folder).c_str(), 0777);
    EXPECT_LT(OpenTrustedProgram(program), 0);
    chmod((*folder).c_str(), 01777);
    const int sticky = OpenTrustedProgram(program);
    EXPECT_GE(sticky, 0);
    close(sticky);
    chmod((*folder).c_str(), 0700);
    EXPECT_LT(OpenTrustedProgram("updater"), 0); // not an absolute path
}

// Whether a child process that sees these user and group databases in place of the system's
// (bound over them in a mount namespace of its own) finds the program trusted; nullopt where
// this process may not make such a namespace.
std::optional<bool> TrustedWithDatabases(const std::string& program, const std::string& passwd,
                                         const std::string& group) {
    TempFolder folder;
    std::ofstream(folder / "passwd") << passwd;
    std::ofstream(folder / "group") << group;
    const std::string passwdFile = (folder / "passwd").string();
    const std::string groupFile = (folder / "group").string();
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        // Private, so that the files bound here are seen by nobody outside.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(passwdFile.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            _exit(2);
        const int fd = OpenTrustedProgram(program);
        _exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// A program its group may change is trusted only when that group is the user's private one:
// named as the user, with no members, and nobody else's primary group.
TEST(Programs, AGroupThatMayWriteTheProgramIsTrustedOnlyAsTheUsersPrivateGroup) {
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string name = user->pw_name;
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    TempFolder folder;
    const std::string program = (folder / "updater").string();
    std::ofstream(program) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(program.c_str(), 0775), 0);
    const std::string users = name + ":x:" + uid + ":" + gid + "::/:/bin/sh\n";
    struct Case {
        const char* Name;
        std::string Passwd, Group;
        bool Trusted;
    };
    const Case cases[] = {
        {"the user's private group", users, name + ":x:" + gid + ":\n", true},
        {"named as the user, with another member", users, name + ":x:" + gid + ":someone\n",
         false},
        {"named as the user, another user's primary group",
         users + "someone:x:" + std::to_string(geteuid() + 4711) + ":" + gid + "::/:/bin/sh\n",
         name + ":x:" + gid + ":\n", false},
        {"named otherwise", users, "staff-of-" + name + ":x:" + gid + ":\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<bool> trusted = TrustedWithDatabases(program, c.Passwd, c.Group);
        if (!trusted)
            GTEST_SKIP() << "no mount namespace for this user";
        EXPECT_EQ(*trusted, c.Trusted);
    }
}

TEST_F(WithBackend, WhileAProgramRunsTheWindowStaysPaintedAndNothingElseRuns) {
    WindowId main = CreateWindow(WindowDesc{WindowKind::Main, "Main", 0, 0, 64, 64});
    int ticks = 0;
    SetWindowHandler(main, [&](const Event& e) { ticks += e.Type == EventType::Timer; });
    SetTimer(main, 4099, 40);
    headless::AdvanceMs(40);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0x80);
    std::atomic<bool> presented{false};
    std::thread fade([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PresentRect(main, BackBufferView{pixels.data(), 64, 64, 256}, CCRect{0, 0, 64, 64});
        presented = true;
    });
    // The helper outlives the present: the shell's sleep keeps it about a quarter second.
    RunResult result = RunAndWait("/bin/sleep", {"0.3"});
    fade.join();
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    ASSERT_TRUE(presented);
    EXPECT_EQ(headless::ScreenPixel(main, 10, 10), 0x808080u) << "painted during the wait";
    EXPECT_EQ(ticks, 0) << "the device tick did not run meanwhile";
    DispatchPending();
    EXPECT_EQ(ticks, 1);
}

TEST(Folders, AppDataFolderIsMadePrivateAndHasNoClosingSeparator) {
    TempFolder folder;
    {
        ScopedEnv data("XDG_DATA_HOME", (folder / "data/deeper").string() + "/");
        std::string path;
        ASSERT_TRUE(GetAppDataFolder(path));
        EXPECT_EQ(path, (folder / "data/deeper").string());
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(stat((folder / "data").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    {
        // A relative value is not a folder of the desktop's rules; the home folder's is used.
        ScopedEnv data("XDG_DATA_HOME", "relative/path");
        ScopedEnv home("HOME", (*folder).string());
        std::string path;
        ASSERT_TRUE(GetAppDataFolder(path));
        EXPECT_EQ(path, (folder / ".local/share").string());
    }
    {
        std::ofstream(folder / "file") << "x";
        ScopedEnv data("XDG_DATA_HOME", (folder / "file").string());
        std::string path = "stale";
        EXPECT_FALSE(GetAppDataFolder(path));
        EXPECT_EQ(path, "");
    }
}

TEST(Programs, WebAddressesGoToTheOpenerAsOneArgumentAndOnlyHttpOrHttps) {
    TempFolder folder;
    std::filesystem::path opener = folder / "xdg-open";
    std::filesystem::path seen = folder / "seen";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << seen.string()
                          << ".tmp' && mv '" << seen.string() << ".tmp' '" << seen.string()
                          << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    ScopedEnv env("PATH", (*folder).string() + ":" + (path ? path : "/usr/bin:/bin"));

    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-h", "www.x.com",
                                "http://a b", "http://x\n", "ftp://x"}) {
        EXPECT_FALSE(OpenWebAddress(refused)) << refused;
    }
    const std::string address = "HTTPS://www.example.com/a?b=1&c=$(id);d'e";
    ASSERT_TRUE(OpenWebAddress(address));
    for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(seen), "1|" + address) << "the refused ones never reached the opener";
}

// brisko-virtual-pedal: one virtual pedal on a Unix socket in the folder that
// BRISKO_VIRTUAL_PEDALS (or --folder) names, found by the editor beside the real pedals.
// It serves one editor at a time and turns away any other at once, takes test commands on
// "<name>.control", and on SIGINT or SIGTERM removes its sockets and exits.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <vector>

#include "platform/Hid.h"
#include "platform/hid/VirtualPedalWire.h"
#include "simulator/SocketAnswer.h"
#include "simulator/VirtualPedal.h"

namespace {

using platform::virtualpedal::Message;
using platform::virtualpedal::MessageKind;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a listening socket rests after accept failed for want of descriptors or memory.
constexpr auto AcceptPause = 100ms;

struct Options {
    std::string Folder;
    std::string Name = "pedal";
    std::uint16_t VendorId = platform::PedalVendorId();
    std::uint16_t ProductId = platform::PedalProductId();
    simulator::PedalConfig Config;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: brisko-virtual-pedal [--folder DIR] [--name NAME] [--device-name TEXT]\n"
                 "                            [--vid HEX] [--pid HEX] [--firmware X.Y.Z] "
                 "[--factory-presets N]\n"
                 "                            [--latency-us N]\n"
                 "The folder defaults to $BRISKO_VIRTUAL_PEDALS.\n");
}

bool ParseHex(const char* text, std::uint16_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!end || *end || value > 0xFFFF)
        return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (const char* folder = std::getenv("BRISKO_VIRTUAL_PEDALS"))
        options.Folder = folder;
    options.Config.Name = "Virtual Brisko";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        ++i;
        if (arg == "--folder") {
            options.Folder = value;
        } else if (arg == "--name") {
            options.Name = value;
            if (options.Name.empty() || options.Name.find('/') != std::string::npos)
                return false;
        } else if (arg == "--device-name") {
            options.Config.Name = value;
        } else if (arg == "--vid") {
            if (!ParseHex(value, options.VendorId))
                return false;
        } else if (arg == "--pid") {
            if (!ParseHex(value, options.ProductId))
                return false;
        } else if (arg == "--firmware") {
            unsigned major, minor, patch;
            if (std::sscanf(value, "%u.%u.%u", &major, &minor, &patch) != 3 || major > 255 ||
                minor > 255 || patch > 255)
                return false;
            options.Config.Versions[0] = static_cast<std::uint8_t>(major);
            options.Config.Versions[1] = static_cast<std::uint8_t>(minor);
            options.Config.Versions[2] = static_cast<std::uint8_t>(patch);
        } else if (arg == "--factory-presets") {
            const int count = std::atoi(value);
            if (count < 0 || count > 100)
                return false;
            options.Config.FactoryPresetCount = count;
        } else if (arg == "--latency-us") {
            char* end = nullptr;
            const unsigned long latency = std::strtoul(value, &end, 10);
            if (!end || *end || latency > simulator::MaxLatencyUs)
                return false;
            options.Config.LatencyUs = static_cast<std::uint32_t>(latency);
        } else {
            return false;
        }
    }
    return !options.Folder.empty();
}

// Where a socket other than a stale one stands, nothing is replaced.
bool IsSocketOrAbsent(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISSOCK(st.st_mode))
        return true;
    std::fprintf(stderr, "brisko-virtual-pedal: %s exists and is not a socket; not replacing it\n",
                 path.c_str());
    return false;
}

bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "brisko-virtual-pedal: socket path too long: %s\n", path.c_str());
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The socket is made listening under a name of its own and then moved into place, so that an
// editor never finds it before it takes connections. Only a socket is ever replaced, and only
// one that nothing serves (a pedal that was killed leaves its socket behind); anything else in
// its place is the user's and stays. It is the user's alone (mode 0600, whatever the umask),
// so that no other user can drive the pedal or its faults.
int Listen(const std::string& path) {
    const std::string staging = path + ".new";
    sockaddr_un address{}, stagingAddress{};
    if (!Address(path, address) || !Address(staging, stagingAddress) || !IsSocketOrAbsent(path) ||
        !IsSocketOrAbsent(staging))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::fprintf(stderr, "brisko-virtual-pedal: %s is already served\n", path.c_str());
        ::close(fd);
        return -1;
    }
    const bool stale = errno == ECONNREFUSED;
    const auto fail = [&] {
        std::fprintf(stderr, "brisko-virtual-pedal: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        ::close(fd);
        ::unlink(staging.c_str());
        return -1;
    };
    ::unlink(staging.c_str());
    // A socket's file takes the socket's own mode less the umask when it is bound.
    if (::fchmod(fd, 0600) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&stagingAddress), sizeof stagingAddress) != 0 ||
        ::listen(fd, 4) != 0)
        return fail();
    if (stale && IsSocketOrAbsent(path))
        ::unlink(path.c_str());
    int moved = ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL && IsSocketOrAbsent(path)) // no RENAME_NOREPLACE here
        moved = ::rename(staging.c_str(), path.c_str());
    return moved == 0 ? fd : fail();
}

void Send(int fd, const Message& message) {
    const auto bytes = platform::virtualpedal::Encode(message);
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void Greet(int fd, bool served) {
    Message welcome;
    welcome.Kind = MessageKind::Welcome;
    welcome.Status = served ? 1 : 0;
    Send(fd, welcome);
}

// True once the other end has closed; an empty packet from a live peer reads the same as the
// end of the connection, and this tells them apart.
bool PeerGone(int fd) {
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

bool OutOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Accepts one connection; after a failure for want of resources the socket is left alone for a
// while instead of being polled again at once.
int Accept(int listenFd, Clock::time_point& pausedUntil) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && OutOfResources(errno))
        pausedUntil = Clock::now() + AcceptPause;
    return fd;
}

// The poll timeout that wakes the loop by the deadline, at most the loop's own tick.
int MillisecondsUntil(Clock::time_point deadline, int tick) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, tick));
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);

    const std::string socketPath =
        options.Folder + "/" +
        platform::VirtualPedalSocketName(options.Name, options.VendorId, options.ProductId);
    const std::string controlPath =
        options.Folder + "/" + options.Name + platform::virtualpedal::ControlSuffix;

    simulator::VirtualPedal pedal(options.Config);
    int controlListen = Listen(controlPath);
    int pedalListen = controlListen >= 0 ? Listen(socketPath) : -1;
    if (controlListen < 0 || pedalListen < 0 || signalFd < 0) {
        if (controlListen >= 0) {
            ::close(controlListen);
            ::unlink(controlPath.c_str());
        }
        if (pedalListen >= 0) {
            ::close(pedalListen);
            ::unlink(socketPath.c_str());
        }
        return 1;
    }

    int editor = -1;
    // A reply held by a late fault, and when it is due. The editor's next messages wait in the
    // socket until it has gone, as they would wait for a pedal that is slow to answer.
    std::optional<Message> held;
    Clock::time_point heldUntil;
    Clock::time_point pedalPausedUntil, controlPausedUntil;
    std::vector<int> controls;
    bool unplugged = false;
    pedal.SetUnplugHandler([&] { unplugged = true; });
    std::printf("ready %s\n", socketPath.c_str());
    std::fflush(stdout);

    auto dropEditor = [&] {
        if (editor >= 0)
            ::close(editor);
        editor = -1;
        held.reset();
    };

    bool running = true;
    while (running) {
        if (unplugged) {
            // The pedal went away: its socket with it, and the editor's connection.
            unplugged = false;
            dropEditor();
            if (pedalListen >= 0) {
                ::close(pedalListen);
                ::unlink(socketPath.c_str());
                pedalListen = -1;
            }
        }
        if (pedalListen < 0 && pedal.Present())
            pedalListen = Listen(socketPath);
        if (held && Clock::now() >= heldUntil) {
            Send(editor, *held);
            held.reset();
        }

        const auto now = Clock::now();
        int timeout = 200;
        if (held)
            timeout = MillisecondsUntil(heldUntil, timeout);
        const bool pedalPaused = now < pedalPausedUntil;
        const bool controlPaused = now < controlPausedUntil;
        if (pedalPaused)
            timeout = MillisecondsUntil(pedalPausedUntil, timeout);
        if (controlPaused)
            timeout = MillisecondsUntil(controlPausedUntil, timeout);

        std::vector<pollfd> entries;
        entries.push_back({signalFd, POLLIN, 0});
        entries.push_back({controlPaused ? -1 : controlListen, POLLIN, 0});
        entries.push_back({pedalPaused ? -1 : pedalListen, POLLIN, 0});
        entries.push_back({held ? -1 : editor, POLLIN, 0});
        for (int control : controls)
            entries.push_back({control, POLLIN, 0});
        if (::poll(entries.data(), entries.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (entries[0].revents) {
            signalfd_siginfo info;
            [[maybe_unused]] const ssize_t n = ::read(signalFd, &info, sizeof info);
            running = false;
            continue;
        }
        if (entries[1].revents & POLLIN) {
            const int control = Accept(controlListen, controlPausedUntil);
            if (control >= 0)
                controls.push_back(control);
        }
        if (entries[3].fd >= 0 && entries[3].revents) {
            std::uint8_t buffer[platform::virtualpedal::MessageSize + 1];
            const ssize_t got = ::recv(editor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 ? errno != EINTR && errno != EAGAIN : got == 0 && PeerGone(editor)) {
                dropEditor();
            } else if (got >= 0) {
                // An empty or malformed packet is answered like any garbage: not at all.
                if (auto answer = simulator::AnswerPacket(pedal, buffer,
                                                          static_cast<std::size_t>(got))) {
                    if (answer->DelayMs == 0 && answer->LatencyUs == 0) {
                        Send(editor, answer->Reply);
                    } else {
                        held = answer->Reply;
                        heldUntil = Clock::now() + std::chrono::milliseconds(answer->DelayMs) +
                                    std::chrono::microseconds(answer->LatencyUs);
                    }
                }
            }
        }
        if (entries[2].fd >= 0 && (entries[2].revents & POLLIN)) {
            const int client = Accept(pedalListen, pedalPausedUntil);
            if (client >= 0) {
                if (editor >= 0 && PeerGone(editor))
                    dropEditor();
                if (!pedal.GreetsOpen()) {
                    // A pedal that does not answer its open: the connection ends without a
                    // greeting, and the editor's open fails.
                    ::close(client);
                } else if (editor < 0) {
                    editor = client;
                    Greet(editor, true);
                } else {
                    // Another editor has the pedal: say so and let go at once, so that its
                    // open fails instead of waiting in the backlog.
                    Greet(client, false);
                    ::close(client);
                }
            }
        }
        for (std::size_t i = 4; i < entries.size(); ++i) {
            if (!entries[i].revents)
                continue;
            const int control = entries[i].fd;
            char line[512];
            const ssize_t got = ::recv(control, line, sizeof line - 1, 0);
            if (got <= 0) {
                ::close(control);
                std::erase(controls, control);
                continue;
            }
            line[got] = 0;
            const std::string answer = pedal.Control(line);
            [[maybe_unused]] const ssize_t sent =
                ::send(control, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    for (int control : controls)
        ::close(control);
    if (editor >= 0)
        ::close(editor);
    if (pedalListen >= 0)
        ::close(pedalListen);
    ::close(controlListen);
    ::unlink(socketPath.c_str());
    ::unlink(controlPath.c_str());
    return 0;
}

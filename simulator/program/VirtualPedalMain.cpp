// brisko-virtual-pedal: one virtual pedal on a Unix socket in the folder that
// BRISKO_VIRTUAL_PEDALS (or --folder) names, found by the editor beside the real pedals.
// It serves one editor at a time, takes test commands on "<name>.control", and on SIGINT or
// SIGTERM removes its sockets and exits.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Hid.h"
#include "platform/hid/VirtualPedalWire.h"
#include "simulator/VirtualPedal.h"

namespace {

using platform::virtualpedal::Message;
using platform::virtualpedal::MessageKind;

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
        } else {
            return false;
        }
    }
    return !options.Folder.empty();
}

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "brisko-virtual-pedal: socket path too long: %s\n", path.c_str());
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A socket file left by a pedal that was killed is replaced; anything else is kept.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::fprintf(stderr, "brisko-virtual-pedal: %s is already served\n", path.c_str());
        ::close(fd);
        return -1;
    }
    if (errno == ECONNREFUSED)
        ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        std::fprintf(stderr, "brisko-virtual-pedal: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const Message& message) {
    const auto bytes = platform::virtualpedal::Encode(message);
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// One message from the editor. Faults that hold a report sleep here: the editor waits for this
// pedal only, and its own bound decides when it gives up.
void Serve(simulator::VirtualPedal& pedal, int fd, const Message& request) {
    Message reply;
    reply.Sequence = request.Sequence;
    if (request.Kind == MessageKind::OutputReport) {
        reply.Kind = MessageKind::OutputAck;
        const simulator::ReportPlan plan = pedal.PlanOutputReport();
        if (!plan.Present)
            return;
        if (plan.Late) {
            // Held past the editor's bound and then dropped; the late ack is for a request the
            // editor no longer waits for.
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.DelayMs));
            reply.Status = 0;
        } else if (plan.Fail) {
            reply.Status = 0;
        } else {
            pedal.TakeOutputReport(request.Report.data());
            reply.Status = 1;
        }
        Send(fd, reply);
    } else if (request.Kind == MessageKind::InputRequest) {
        reply.Kind = MessageKind::InputReply;
        const simulator::ReportPlan plan = pedal.PlanInputReport();
        if (!plan.Present)
            return;
        if (plan.Late)
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.DelayMs));
        reply.Status = !plan.Fail && pedal.GiveInputReport(reply.Report.data()) ? 1 : 0;
        Send(fd, reply);
    }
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
    int pedalListen = Listen(socketPath);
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
    std::vector<int> controls;
    bool unplugged = false;
    pedal.SetUnplugHandler([&] { unplugged = true; });
    std::printf("ready %s\n", socketPath.c_str());
    std::fflush(stdout);

    bool running = true;
    while (running) {
        if (unplugged) {
            // The pedal went away: its socket with it, and the editor's connection.
            unplugged = false;
            if (editor >= 0) {
                ::close(editor);
                editor = -1;
            }
            if (pedalListen >= 0) {
                ::close(pedalListen);
                ::unlink(socketPath.c_str());
                pedalListen = -1;
            }
        }
        if (pedalListen < 0 && pedal.Present())
            pedalListen = Listen(socketPath);

        std::vector<pollfd> entries;
        entries.push_back({signalFd, POLLIN, 0});
        entries.push_back({controlListen, POLLIN, 0});
        // The next editor waits in the backlog until this one is done.
        entries.push_back({editor >= 0 ? editor : pedalListen, POLLIN, 0});
        for (int control : controls)
            entries.push_back({control, POLLIN, 0});
        if (::poll(entries.data(), entries.size(), 200) < 0) {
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
            const int control = ::accept4(controlListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (control >= 0)
                controls.push_back(control);
        }
        if (entries[2].fd >= 0 && entries[2].revents) {
            if (editor < 0) {
                editor = ::accept4(pedalListen, nullptr, nullptr, SOCK_CLOEXEC);
            } else {
                std::uint8_t buffer[platform::virtualpedal::MessageSize + 1];
                const ssize_t got = ::recv(editor, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    ::close(editor);
                    editor = -1;
                } else if (const auto message = platform::virtualpedal::Decode(
                               buffer, static_cast<std::size_t>(got))) {
                    Serve(pedal, editor, *message);
                }
            }
        }
        for (std::size_t i = 3; i < entries.size(); ++i) {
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

// What the machine itself costs, for the editor's whole-process figures to stand beside. SDL
// and the pedal's socket are used here directly, as the least a program can do for the same
// result: the floor of the start (program_bench) and of the idle time (content_bench). It is
// written as a C program would be (no C++ library at run time, see its CMakeLists.txt), so that
// its resident memory is the least a program with such a window can have.
//
//   floor_program --start FD   opens a 640 x 650 window with a software surface, presents it
//                              once, writes "<resident kB> <cpu ms> <page faults> <user ms>"
//                              to FD and closes it, then waits, idle, until it is terminated.
//   floor_program --idle DIR   opens the same window and, every 40 ms, asks the virtual pedal
//                              in DIR for its status once and presents a meter-sized rectangle
//                              showing a level from it, until it is terminated.
#include <SDL.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/WireConstants.h"
#include "platform/hid/VirtualPedalWire.h"

namespace {

namespace vp = platform::virtualpedal;

// The same SDL settings as the editor's desktop backend: X11, no GL.
SDL_Window* OpenWindow() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 650, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (!window)
        return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return nullptr;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x30, 0x30, 0x34));
    SDL_UpdateWindowSurface(window);
    return window;
}

// The same line as bench_support::FirstFrameReport, without the C++ library.
void WriteFirstFrameReport(int fd) {
    long residentKb = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                residentKb = std::strtol(line + 6, nullptr, 10);
        std::fclose(status);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    const double userMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%ld %f %ld %f\n", residentKb, cpuMs,
                                     usage.ru_minflt, userMs);
    [[maybe_unused]] ssize_t written = write(fd, line, static_cast<size_t>(length));
}

int Start(int reportFd) {
    SDL_Window* window = OpenWindow();
    if (!window)
        return 1;
    // Past the events that the mapping of the window brings, as the editor's loop is when it
    // reports its first frame.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    WriteFirstFrameReport(reportFd);
    close(reportFd);
    // Idle, as the editor is once its page shows, until SDL reports the termination.
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_QUIT)
            break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

volatile sig_atomic_t Stopping = 0;

int ConnectPedal(const char* folder) {
    DIR* entries = opendir(folder);
    if (!entries)
        return -1;
    int found = -1;
    const size_t suffix = std::strlen(vp::SocketSuffix);
    while (dirent* entry = readdir(entries)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < suffix || std::strcmp(entry->d_name + length - suffix, vp::SocketSuffix) != 0)
            continue;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", folder, entry->d_name);
        std::uint8_t welcome[vp::MessageSize];
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            recv(fd, welcome, sizeof welcome, 0) == static_cast<ssize_t>(vp::MessageSize) &&
            welcome[0] == static_cast<std::uint8_t>(vp::MessageKind::Welcome) && welcome[8] == 1) {
            found = fd;
            break;
        }
        close(fd);
    }
    closedir(entries);
    return found;
}

bool Exchange(int fd, vp::Message& message) {
    static std::uint32_t sequence = 0;
    message.Sequence = ++sequence;
    const auto bytes = vp::Encode(message);
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        return false;
    std::uint8_t reply[vp::MessageSize];
    if (recv(fd, reply, sizeof reply, 0) != static_cast<ssize_t>(vp::MessageSize))
        return false;
    const auto decoded = vp::Decode(reply, vp::MessageSize);
    if (!decoded)
        return false;
    message = *decoded;
    return true;
}

// One status read: the command packet, then the input report with the status.
int StatusLevel(int fd) {
    vp::Message command;
    command.Kind = vp::MessageKind::OutputReport;
    for (int i = 0; i < 4; ++i)
        command.Report[1 + i] = static_cast<std::uint8_t>(wire::CommandMagic >> (8 * i));
    command.Report[1 + wire::DirectionOffset] = wire::DirectionRead;
    command.Report[1 + wire::CategoryOffset] = wire::CategoryDevice;
    command.Report[1 + wire::CommandOffset] = wire::DeviceCommand::GetStatus;
    if (!Exchange(fd, command))
        return -1;
    vp::Message input;
    input.Kind = vp::MessageKind::InputRequest;
    if (!Exchange(fd, input) || input.Status != 1)
        return -1;
    return input.Report[1 + wire::StatusMeterOffset];
}

int Idle(const char* folder) {
    signal(SIGTERM, [](int) { Stopping = 1; });
    SDL_Window* window = OpenWindow();
    const int pedal = ConnectPedal(folder);
    if (!window || pedal < 0)
        return 1;
    Uint32 next = SDL_GetTicks() + 40;
    while (!Stopping) {
        const Uint32 now = SDL_GetTicks();
        SDL_Event event;
        if (static_cast<Sint32>(next - now) > 0 &&
            SDL_WaitEventTimeout(&event, static_cast<int>(next - now))) {
            while (SDL_PollEvent(&event)) {
            }
            continue;
        }
        next += 40;
        const int level = StatusLevel(pedal);
        if (level < 0)
            return 1;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        SDL_Rect meter{300, 200, 12, 120};
        SDL_FillRect(surface, &meter, SDL_MapRGB(surface->format, 0x20, 0x20, 0x20));
        SDL_Rect lit{300, 320 - level * 120 / 255, 12, level * 120 / 255};
        SDL_FillRect(surface, &lit, SDL_MapRGB(surface->format, 0x00, 0xE0, 0x40));
        SDL_UpdateWindowSurfaceRects(window, &meter, 1);
    }
    close(pedal);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0)
        return Start(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--idle") == 0)
        return Idle(argv[2]);
    std::fprintf(stderr, "usage: floor_program --start FD | --idle FOLDER\n");
    return 2;
}

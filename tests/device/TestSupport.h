#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/CHidDevice.h"
#include "device/DeviceClock.h"
#include "platform/Hid.h"
#include "simulator/VirtualPedal.h"

namespace devicetest {

// The id text CHidDevice::Open looks for: the pedal's vendor and product.
inline const std::string PedalId = PedalIdText(platform::PedalVendorId(), platform::PedalProductId());

// A clock that moves only when the code under test sleeps.
class FakeClock final : public DeviceClock {
public:
    FakeClock() { SetDeviceClock(this); }
    ~FakeClock() override { SetDeviceClock(nullptr); }
    std::uint32_t NowMs() override { return Now; }
    void SleepMs(std::uint32_t ms) override {
        Now += ms;
        ++Sleeps;
    }
    std::uint32_t Now = 0xFFFFFF00u; // close to the wrap, which every wait must survive
    int Sleeps = 0;
};

// The output reports the pedal received, without their report id.
inline std::vector<std::vector<std::uint8_t>> HostReports(const simulator::VirtualPedal& pedal) {
    std::vector<std::vector<std::uint8_t>> reports;
    for (const simulator::LoggedReport& entry : pedal.Log())
        if (entry.FromHost)
            reports.emplace_back(entry.Bytes.begin() + 1, entry.Bytes.end());
    return reports;
}

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.resize(16, 0);
    return bytes;
}

// A 16-byte command packet as the editor sends it to the pedal: the four magic bytes, the
// direction, category and command, a zero byte, the four address bytes, then zeros.
inline std::vector<std::uint8_t> Command(int direction, int category, int command, int a = 0,
                                         int b = 0, int c = 0, int d = 0) {
    return Bytes({0x4F, 0x0E, 0xB0, 0x3E, direction, category, command, 0, a, b, c, d});
}

// A socket in a folder that a test owns, served by nothing but the socket itself. The folder is
// made in /tmp itself, whatever $TMPDIR says: the user that may not open the pedal must reach
// the folder to find it there, and a temporary folder of one's own is closed to other users.
class SocketFolder {
public:
    SocketFolder() {
        char pattern[] = "/tmp/brisko-pedals-XXXXXX";
        Path = mkdtemp(pattern);
        ::setenv("BRISKO_VIRTUAL_PEDALS", Path.c_str(), 1);
    }
    ~SocketFolder() {
        ::unsetenv("BRISKO_VIRTUAL_PEDALS");
        platform::StopVirtualPedalWatch();
        std::filesystem::remove_all(Path);
    }
    std::string Path;
};

inline int ListenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0)
        return -1;
    return fd;
}

// Runs the check as another user than root, who may open anything, in a child process; the
// child's exit status is the result (0 passes, 10: the user could not be changed).
inline int RunAsOtherUser(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(10);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace devicetest

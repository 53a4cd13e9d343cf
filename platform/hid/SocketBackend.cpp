/*
 * Reaches virtual pedals through Unix sockets in one folder. Listing reads the vendor and product
 * ids out of the socket file names; opening connects, waits for the pedal's greeting and wraps the
 * descriptor in a handle that makes one request and reply exchange at a time. Waits for a pedal's
 * packets share one routine, whose deadline a termination request can shorten. Independently, a
 * single thread watches the folder and raises a device change when a socket name or the folder
 * itself is affected; starting and stopping it is serialised by the watch's mutex.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/DeviceChanges.h"
#include "platform/EventLoop.h"
#include "platform/hid/Backends.h"
#include "platform/hid/VirtualPedalWire.h"

namespace platform::hidbackend {
namespace {

using namespace std::chrono;
using virtualpedal::Message;
using virtualpedal::MessageKind;

// The pedal's side has no time bound of its own, so a fetch is bounded like a write: a pedal
// that stops answering must not hang the window thread.
constexpr milliseconds InputReportTimeout = HidInputReportTimeout;
// How long an open waits for the pedal's greeting.
constexpr milliseconds WelcomeTimeout{1000};

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap for a shorter text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case digits are refused too, so a name that uses them is not listed.
    return -1;
}

bool ParseHex4(const std::string& text, std::size_t at, std::uint16_t& out) {
    if (at + 4 > text.size())
        return false;
    // For "12ab" the value runs 1, 18, 298, 4779, which is 0x12ab. The output is written only once
    // all four digits have passed.
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = HexDigit(text[at + i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

// "<name>.vvvv-pppp.sock"
bool ParseSocketName(const std::string& file, std::uint16_t& vendorId, std::uint16_t& productId) {
    const std::string suffix = virtualpedal::SocketSuffix;
    // Eleven is the ten characters of ".vvvv-pppp" plus at least one for the name.
    if (!EndsWith(file, suffix) || file.size() < suffix.size() + 11)
        return false;
    // Counted from the end, so the name may contain dots itself. "a.12ab-0034.sock" has 16
    // characters: 16 - 5 - 10 puts the ids at 1, the dash at 6 and the two numbers at 2 and 7.
    const std::size_t ids = file.size() - suffix.size() - 10;
    // The vendor id may already be written when the product id fails, so the outputs count only if
    // this returns true.
    return file[ids] == '.' && file[ids + 5] == '-' && ids > 0 &&
           ParseHex4(file, ids + 1, vendorId) && ParseHex4(file, ids + 6, productId);
}

std::string SocketFile(const std::string& path) {
    // The file is whatever follows the second '#', and later ones stay part of it. This relies on
    // exactly one '#' standing before the one EnumerateSockets writes. With fewer than two the
    // result is empty, which OpenSocket reports as NotPresent.
    const auto first = path.find('#');
    const auto second = first == std::string::npos ? first : path.find('#', first + 1);
    return second == std::string::npos ? std::string() : path.substr(second + 1);
}

enum class Received { Packet, TimedOut, Closed };

// Waits until the deadline for the next packet; one that is no message comes back empty. A
// termination request wakes the wait, which then goes on only for the grace.
Received ReceiveBefore(int fd, steady_clock::time_point deadline, std::optional<Message>& message) {
    for (;;) {
        // Worked out anew each round, so a termination request takes effect at once. Rounding up
        // turns 0.4 ms into 1; rounding down would end the wait early.
        const auto left =
            ceil<milliseconds>(DeviceWaitEnd(deadline) - steady_clock::now()).count();
        if (left <= 0)
            return Received::TimedOut;
        // poll ignores a negative descriptor. Once termination has been requested its entry is
        // masked, since a descriptor that stayed readable would make this loop spin.
        pollfd entries[2] = {{fd, POLLIN, 0},
                             {TerminationRequested() ? -1 : TerminationDescriptor(), POLLIN, 0}};
        const int ready = ::poll(entries, 2, static_cast<int>(left));
        // A timeout, an interrupted call or a wake by termination alone goes back to the top,
        // where the time left decides.
        if (ready <= 0 || entries[0].revents == 0)
            continue;
        // The spare byte exposes an oversized packet: it arrives as 33 bytes and Decode refuses
        // it, where a buffer of 32 would cut it to a valid length.
        std::uint8_t buffer[virtualpedal::MessageSize + 1];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            return Received::Closed;
        }
        message = virtualpedal::Decode(buffer, static_cast<std::size_t>(got));
        return Received::Packet;
    }
}

// A pedal serving another editor says so at once; one that says nothing in time is not served.
bool AwaitWelcome(int fd) {
    // Only the first packet counts; anything other than an accepting greeting makes the open fail.
    std::optional<Message> message;
    return ReceiveBefore(fd, steady_clock::now() + WelcomeTimeout, message) == Received::Packet &&
           message && message->Kind == MessageKind::Welcome && message->Status == 1;
}

// Owns the descriptor and closes it at the end. The mutex is held for a whole exchange, so two
// threads cannot take each other's replies, and IsConnected waits for an exchange in progress.
class SocketHandle final : public HidEndpoint {
public:
    explicit SocketHandle(int fd) : Fd(fd) {}
    ~SocketHandle() override { ::close(Fd); }

    HidIo WriteOutputReport(ConstHidReport report, milliseconds timeout) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Message request;
        request.Kind = MessageKind::OutputReport;
        std::memcpy(request.Report.data(), report.data(), HidReportSize);
        Message reply;
        const HidIo io = Exchange(request, MessageKind::OutputAck, timeout, reply);
        if (io != HidIo::Ok)
            return io;
        // Two things must succeed: the exchange itself, and the pedal's own verdict in the reply.
        return reply.Status == 1 ? HidIo::Ok : HidIo::Failed;
    }

    bool GetInputReport(HidReport report) override {
        return GetInputReportWithin(report, InputReportTimeout);
    }

    bool GetInputReportWithin(HidReport report, milliseconds timeout) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Message request;
        request.Kind = MessageKind::InputRequest;
        // Only the first byte of the caller's buffer is input, so it must be set before the call.
        // The buffer is overwritten only on success.
        request.Report[0] = report[0];
        Message reply;
        if (Exchange(request, MessageKind::InputReply, timeout, reply) != HidIo::Ok ||
            reply.Status != 1)
            return false;
        std::memcpy(report.data(), reply.Report.data(), HidReportSize);
        return true;
    }

    bool IsConnected() override {
        std::lock_guard<std::mutex> guard(Mutex);
        if (Closed)
            return false;
        // Looks without waiting. Unread packets do not matter, as only a hang-up or an error
        // counts as disconnected.
        pollfd entry{Fd, POLLRDHUP, 0};
        return ::poll(&entry, 1, 0) == 0 || !(entry.revents & (POLLHUP | POLLRDHUP | POLLERR));
    }

private:
    // The caller holds Mutex. A timeout leaves the handle usable, whereas a closed connection sets
    // Closed for good and later calls fail at once.
    HidIo Exchange(Message& request, MessageKind replyKind, milliseconds timeout, Message& reply) {
        if (Closed)
            return HidIo::Failed;
        const auto deadline = steady_clock::now() + timeout;
        // Past the grace of a termination request nothing more is asked.
        if (DeviceWaitEnd(deadline) <= steady_clock::now())
            return HidIo::TimedOut;
        request.Sequence = ++Sequence;
        const auto bytes = virtualpedal::Encode(request);
        // Without MSG_NOSIGNAL, sending to a pedal that has gone would raise SIGPIPE, which by
        // default ends the process.
        if (::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            // A pedal that does not take its messages (busy with another editor) is not gone.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Closed = true;
            return HidIo::Failed;
        }
        // One deadline covers however many packets are skipped: if request 7 timed out, request 8
        // may read reply 7 first and then waits only for the time left.
        for (;;) {
            std::optional<Message> message;
            switch (ReceiveBefore(Fd, deadline, message)) {
            case Received::TimedOut:
                return HidIo::TimedOut;
            case Received::Closed:
                Closed = true;
                return HidIo::Failed;
            case Received::Packet:
                break;
            }
            // Replies to requests that were given up on are dropped here.
            if (message && message->Kind == replyKind && message->Sequence == request.Sequence) {
                reply = *message;
                return HidIo::Ok;
            }
        }
    }

    int Fd;
    std::mutex Mutex;
    std::uint32_t Sequence = 0;
    bool Closed = false;
};

// The folder watch: one thread on inotify, stopped through an eventfd.
struct Watch {
    std::mutex Mutex;
    std::thread Thread;
    int Inotify = -1;
    int Stop = -1;
    std::string Folder;

    // Runs at process exit for the static instance; destroying a thread that is still joinable
    // would terminate the program.
    ~Watch() { StopLocked(); }

    // Callers hold Mutex, except the destructor. A joinable thread is what marks the watch as
    // running.
    void StopLocked() {
        if (!Thread.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(Stop, &one, sizeof one);
        // The join comes before the closes, so the thread never polls a descriptor number that has
        // been reused. As Mutex may be held here, nothing RaiseDevicesChanged runs on that thread
        // may wait for it.
        Thread.join();
        ::close(Inotify);
        ::close(Stop);
        Inotify = Stop = -1;
        Folder.clear();
    }
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// Gets the descriptors by value, so it never reads the fields of Watch, which change under its
// mutex.
void RunWatch(int inotify, int stop) {
    // The events are read in place through a cast, which needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd entries[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the events, so a stop request wins over changes still queued.
        if (entries[1].revents)
            return;
        const ssize_t got = ::read(inotify, buffer, sizeof buffer);
        if (got <= 0)
            continue;
        // Gathers the whole batch, so many events read together raise a single change.
        bool changed = false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events about the folder itself carry no name and have length 0.
            if (event->len > 0 && EndsWith(event->name, virtualpedal::SocketSuffix))
                changed = true;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                changed = true;
            // Records vary in size: a 16-byte header followed by a padded name of len bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (changed)
            RaiseDevicesChanged();
    }
}

} // namespace

void EnumerateSockets(const std::string& folder, std::vector<HidInterfaceInfo>& out) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened adds nothing and is no error.
    if (!dir)
        return;
    std::vector<HidInterfaceInfo> found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        HidInterfaceInfo info;
        if (!ParseSocketName(file, info.VendorId, info.ProductId))
            continue;
        const std::string full = folder + "/" + file;
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a socket is left out.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        // The full file name goes last, after the second '#', where SocketFile finds it again.
        info.Path = SocketPrefix + IdText(info.VendorId, info.ProductId) + "#" + full;
        info.Access = ::access(full.c_str(), W_OK) == 0 || errno != EACCES ? HidAccess::Granted
                                                                           : HidAccess::Denied;
        found.push_back(std::move(info));
    }
    ::closedir(dir);
    // readdir's order is the file system's; a stable order keeps new pedals predictable.
    std::sort(found.begin(), found.end(),
              [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) { return a.Path < b.Path; });
    for (auto& info : found)
        out.push_back(std::move(info));
}

HidHandle OpenSocket(const std::string& path, HidOpenStatus& status) {
    const std::string file = SocketFile(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminator must fit as well: sun_path has 108 bytes on Linux, so 107 characters is the
    // longest usable path.
    if (file.empty() || file.size() >= sizeof address.sun_path) {
        status = HidOpenStatus::NotPresent;
        return nullptr;
    }
    std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
    // Non-blocking throughout, so that neither a full backlog nor a pedal that stops reading
    // can hold the window thread beyond the bounds of the exchange.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        status = HidOpenStatus::Failed;
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        // EAGAIN (a full backlog: the pedal is busy with other editors) is a plain failure.
        if (error == EACCES || error == EPERM)
            status = HidOpenStatus::AccessDenied;
        else if (error == ENOENT || error == ECONNREFUSED)
            status = HidOpenStatus::NotPresent;
        else
            status = HidOpenStatus::Failed;
        return nullptr;
    }
    // A busy pedal and a silent one both end as Failed; the descriptor has no owner yet and is
    // closed here.
    if (!AwaitWelcome(fd)) {
        ::close(fd);
        status = HidOpenStatus::Failed;
        return nullptr;
    }
    status = HidOpenStatus::Opened;
    return std::make_shared<SocketHandle>(fd);
}

} // namespace platform::hidbackend

namespace platform {

void StartVirtualPedalWatch() {
    const std::string folder = VirtualPedalFolder();
    auto& watch = hidbackend::TheWatch();
    std::lock_guard<std::mutex> guard(watch.Mutex);
    // Lets each enumeration call this cheaply; a different folder falls through and replaces the
    // running watch.
    if (watch.Thread.joinable() && watch.Folder == folder)
        return;
    watch.StopLocked();
    if (folder.empty())
        return;
    const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify < 0)
        return;
    // IN_ATTRIB matters because a change of permissions can move an entry between Granted and
    // Denied.
    if (::inotify_add_watch(inotify, folder.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        ::close(inotify);
        return;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        ::close(inotify);
        return;
    }
    // Filled in only once each descriptor exists, so a failed start leaves the watch stopped and
    // the next call tries again.
    watch.Inotify = inotify;
    watch.Stop = stop;
    watch.Folder = folder;
    watch.Thread = std::thread(hidbackend::RunWatch, inotify, stop);
}

void StopVirtualPedalWatch() {
    auto& watch = hidbackend::TheWatch();
    std::lock_guard<std::mutex> guard(watch.Mutex);
    // Returns at once when no watch is running; otherwise it waits for the thread to end.
    watch.StopLocked();
}

} // namespace platform

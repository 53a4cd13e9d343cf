#include "platform/SingleInstance.h"

#include "platform/EventLoop.h"
#include "platform/WaitReadable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr char Request[] = "activate";
constexpr size_t RequestSize = sizeof Request - 1;

bool AddressOf(const std::string& name, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof address.sun_path)
        return false;
    // The abstract namespace: a leading zero byte, no file, gone with the process.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

enum class SendOutcome { Sent, NotSent, Stranger };

// The abstract namespace has no permissions, so the listener is asked who it is: a copy of
// another user that holds our name is not ours to activate, and must not keep us from starting.
SendOutcome SendRequest(const sockaddr_un& address, socklen_t length) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SendOutcome::NotSent;
    // A copy whose listener cannot keep up (its queue of connections full) must not hold this
    // start: the connect and the send give up after a second.
    timeval bound{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    SendOutcome outcome = SendOutcome::NotSent;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            credentials.uid != getuid())
            outcome = SendOutcome::Stranger;
        else if (send(fd, Request, RequestSize, MSG_NOSIGNAL) == static_cast<ssize_t>(RequestSize))
            outcome = SendOutcome::Sent;
    }
    close(fd);
    return outcome;
}

} // namespace

struct SingleInstance::Listener {
    int Socket = -1;
    int StopPipe[2] = {-1, -1};
    std::mutex Mutex;
    std::function<void()> Handler;
    std::thread Thread;

    ~Listener() {
        if (Thread.joinable()) {
            char stop = 1;
            [[maybe_unused]] ssize_t written = write(StopPipe[1], &stop, 1);
            Thread.join();
        }
        for (int fd : {Socket, StopPipe[0], StopPipe[1]})
            if (fd >= 0)
                close(fd);
    }

    // Reads the peer's request, for at most a second; only exactly the request counts.
    bool ReadRequest(int peer) {
        char buffer[RequestSize + 1];
        size_t got = 0;
        while (got < sizeof buffer) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                return false;
            ssize_t n = recv(peer, buffer + got, sizeof buffer - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        return got == RequestSize && std::memcmp(buffer, Request, RequestSize) == 0;
    }

    void Serve(int peer) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        bool sameUser = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                        credentials.uid == getuid();
        bool activate = sameUser && ReadRequest(peer);
        close(peer);
        if (!activate)
            return;
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> guard(Mutex);
            handler = Handler;
        }
        if (handler)
            PostTask(handler);
    }

    void Run() {
        while (WaitReadable(Socket, StopPipe[0])) {
            int peer = accept4(Socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0)
                Serve(peer);
        }
    }
};

std::string SingleInstance::SocketName(const std::string& className) {
    return className + "-" + std::to_string(getuid());
}

SingleInstance::SingleInstance(const std::string& className) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!AddressOf(SocketName(className), address, length))
        return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto listener = std::make_unique<Listener>();
        listener->Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener->Socket < 0)
            return;
        if (bind(listener->Socket, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            if (listen(listener->Socket, 8) != 0 || pipe2(listener->StopPipe, O_CLOEXEC) != 0)
                return;
            // The listening thread starts with the first handler: a start that makes no thread
            // before the desktop connection is made spares that its locking (the input method
            // reads its tables a character at a time), and requests queue until then.
            Serving = std::move(listener);
            Roles = InstanceRole::First;
            return;
        }
        if (errno != EADDRINUSE)
            return;
        SendOutcome outcome = SendRequest(address, length);
        if (outcome == SendOutcome::Sent) {
            Roles = InstanceRole::Second;
            return;
        }
        if (outcome == SendOutcome::Stranger)
            return; // Failed: the program runs without the guard
        // The other copy has bound but not yet listens, or has just gone: try again shortly.
        usleep(50 * 1000);
    }
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::SetActivateHandler(std::function<void()> handler) {
    if (!Serving)
        return;
    const bool start = handler && !Serving->Thread.joinable();
    {
        std::lock_guard<std::mutex> guard(Serving->Mutex);
        Serving->Handler = std::move(handler);
    }
    if (start) {
        Listener* raw = Serving.get();
        Serving->Thread = std::thread([raw] { raw->Run(); });
    }
}

} // namespace platform

#include "platform/SingleInstance.h"

#include "platform/EventLoop.h"
#include "platform/WaitReadable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

bool PathAddressOf(const std::string& path, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() + 1 > sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// The user's runtime folder when only the user may enter it: the abstract namespace is open to
// every user, so anyone could take a name there first, while a socket in this folder is out of
// everybody else's reach. Empty when there is no such folder.
std::string PrivateRuntimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        return {};
    struct stat info {};
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return folder;
}

// What is at path when it is neither missing nor of the kind expected (S_IFSOCK, S_IFREG), for
// the user to read; null when the place is free for us.
const char* NotOurs(const std::string& path, mode_t kind) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) == kind)
        return nullptr;
    switch (info.st_mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFREG:
        return "a file";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a pipe or a device";
    }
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
    // With a socket in the runtime folder: its path, and the lock that makes it ours. The lock
    // is held for as long as the socket serves, so that a socket found without it is one left
    // by a copy that has ended, and only the holder ever removes or makes one.
    std::string Path;
    int Lock = -1;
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
        if (!Path.empty())
            unlink(Path.c_str());
        if (Lock >= 0)
            close(Lock);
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

std::string SingleInstance::SocketPath(const std::string& className) {
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return {};
    const std::string path = folder + "/" + SocketName(className);
    sockaddr_un address;
    socklen_t length = 0;
    return PathAddressOf(path, address, length) ? path : std::string();
}

SingleInstance::SingleInstance(const std::string& className) {
    int lock = -1;
    if (const std::string path = SocketPath(className);
        !path.empty() && ServeAt(path, className, lock))
        return;
    ServeAbstract(className, lock);
}

void SingleInstance::ServeAbstract(const std::string& className, int lock) {
    // The lock of the socket's place in the runtime folder, when it was taken, is held for as
    // long as this copy serves: a later start that finds it held asks here too.
    const auto releaseLock = [&lock] {
        if (lock >= 0)
            close(lock);
    };
    sockaddr_un address;
    socklen_t length = 0;
    if (!AddressOf(SocketName(className), address, length))
        return releaseLock();
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto listener = std::make_unique<Listener>();
        listener->Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener->Socket < 0)
            return releaseLock();
        if (bind(listener->Socket, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            if (listen(listener->Socket, 8) != 0 || pipe2(listener->StopPipe, O_CLOEXEC) != 0)
                return releaseLock();
            // The listening thread starts with the first handler: a start that makes no thread
            // before the desktop connection is made spares that its locking (the input method
            // reads its tables a character at a time), and requests queue until then.
            listener->Lock = lock;
            Serving = std::move(listener);
            Roles = InstanceRole::First;
            return;
        }
        if (errno != EADDRINUSE)
            return releaseLock();
        SendOutcome outcome = SendRequest(address, length);
        if (outcome == SendOutcome::Sent) {
            Roles = InstanceRole::Second;
            return releaseLock();
        }
        if (outcome == SendOutcome::Stranger)
            return releaseLock(); // Failed: the program runs without the guard
        // The other copy has bound but not yet listens, or has just gone: try again shortly.
        usleep(50 * 1000);
    }
    releaseLock();
}

bool SingleInstance::ServeAt(const std::string& path, const std::string& className, int& keptLock) {
    sockaddr_un address;
    socklen_t length = 0;
    PathAddressOf(path, address, length);
    // A running copy serves under the abstract name when something stood in the place of the
    // socket or of its lock as it started; that may have gone since, so a start asks there too
    // before it takes the place.
    sockaddr_un abstractAddress;
    socklen_t abstractLength = 0;
    const bool abstractName = AddressOf(SocketName(className), abstractAddress, abstractLength);
    const auto askedAbstract = [&] {
        return abstractName && SendRequest(abstractAddress, abstractLength) == SendOutcome::Sent;
    };
    const std::string lockPath = path + ".lock";
    // Whatever holds the place of the socket or its lock and is not ours stays as it is: every
    // copy then meets it, and all of them use the abstract name instead.
    const auto inTheWay = [this](const std::string& place, const char* what, const char* ours) {
        Told = place + " is " + what + ", not this program's " + ours +
               ": it is left as it is, and a running copy is looked for under another name";
        return false;
    };
    if (const char* what = NotOurs(lockPath, S_IFREG))
        return inTheWay(lockPath, what, "lock");
    const int lock =
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lock < 0)
        return true; // Failed: the runtime folder does not take the lock
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
            if (const char* what = NotOurs(path, S_IFSOCK)) {
                // Held while serving under the abstract name: a later start that finds the
                // place free then still knows to look for this copy.
                keptLock = lock;
                return inTheWay(path, what, "socket");
            }
            if (askedAbstract()) {
                Roles = InstanceRole::Second;
                close(lock);
                return true;
            }
            auto listener = std::make_unique<Listener>();
            listener->Lock = lock;
            // Whatever socket is there was left by a copy that has ended.
            unlink(path.c_str());
            listener->Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (listener->Socket < 0 ||
                bind(listener->Socket, reinterpret_cast<sockaddr*>(&address), length) != 0)
                return true;
            listener->Path = path;
            if (listen(listener->Socket, 8) != 0 || pipe2(listener->StopPipe, O_CLOEXEC) != 0)
                return true;
            Serving = std::move(listener);
            Roles = InstanceRole::First;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (SendRequest(address, length) == SendOutcome::Sent || askedAbstract()) {
            Roles = InstanceRole::Second;
            close(lock);
            return true;
        }
        // The other copy holds the lock but does not listen yet, or is just ending.
        usleep(50 * 1000);
    }
    close(lock);
    return true;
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

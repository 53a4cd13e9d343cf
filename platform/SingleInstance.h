#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class InstanceRole {
    First,  // no other copy runs; this one now answers later starts
    Second, // another copy runs and was asked to come to the front
    Failed, // neither could be found out (the socket could not be made, or another user's
            // program holds the name)
};

// One running copy per user: a Unix socket named from the class name and the user id, in the
// user's runtime folder ($XDG_RUNTIME_DIR) when that is a folder only the user may enter, where
// no other user can reach it; else in the abstract namespace. Holding it is the check; a later
// start connects, sends one activate request and learns that it is the second. The first
// accepts only peers of its own user id and only that request. Something else in the socket's
// place in the runtime folder (a folder, a file) is left alone: the abstract name serves
// instead, and Notice says so; a later start looks under both names, so the guard holds also
// once that thing is gone.
class SingleInstance {
public:
    explicit SingleInstance(const std::string& className);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    InstanceRole Role() const { return Roles; }
    // What the user should hear of the check, for the standard error: why the socket is not in
    // the runtime folder when something else holds its place there; empty otherwise.
    const std::string& Notice() const { return Told; }

    // Called on the window thread (through PostTask) for every activate request that arrives.
    // Requests wait until the first handler is set, and are dropped while none is.
    void SetActivateHandler(std::function<void()> handler);

    // The name of the socket (without the leading zero byte of the abstract namespace).
    static std::string SocketName(const std::string& className);
    // The socket's path in the runtime folder; empty when the abstract name is used.
    static std::string SocketPath(const std::string& className);

private:
    struct Listener;
    // False when something that is not ours holds the place of the socket or of its lock;
    // keptLock is then the lock, taken, when only the socket's place was in the way.
    bool ServeAt(const std::string& path, const std::string& className, int& keptLock);
    // Serves under the abstract name, holding the lock given (or none: -1) while it serves.
    void ServeAbstract(const std::string& className, int lock);
    InstanceRole Roles = InstanceRole::Failed;
    std::string Told;
    std::unique_ptr<Listener> Serving;
};

} // namespace platform

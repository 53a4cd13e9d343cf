#include "platform/Programs.h"

#include "platform/Backend.h"
#include "platform/EventLoop.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Starts the program file at path with exactly these arguments after argv[0]; the child keeps
// none of our descriptors beyond the standard three.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, bool lookUp,
          pid_t& pid, const std::string& name) {
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(name);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int error = lookUp
                    ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the group is the user's own private group, as systems with a group per user make
// it: named as the user, with no member listed, and the primary group of no other user. Its
// write bit lets nobody but the user in.
bool UsersPrivateGroup(gid_t group) {
    const uid_t user = geteuid();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    const std::string name = found->pw_name;
    size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct group groupEntry {};
    struct group* groupFound = nullptr;
    while (getgrgid_r(group, &groupEntry, groupBuffer.data(), groupBuffer.size(), &groupFound) ==
               ERANGE &&
           groupBuffer.size() < (1u << 24))
        groupBuffer.resize(groupBuffer.size() * 2);
    if (!groupFound || name != groupFound->gr_name ||
        (groupFound->gr_mem && groupFound->gr_mem[0]))
        return false;
    // The user database is walked once for the one question, on the thread that checks.
    static std::mutex walking;
    std::lock_guard<std::mutex> guard(walking);
    setpwent();
    bool alone = true;
    while (struct passwd* other = getpwent())
        if (other->pw_gid == group && other->pw_uid != user)
            alone = false;
    endpwent();
    return alone;
}

// Only the user and root can change it: owned by one of them, and writable by nobody else
// (for a folder: unless it is sticky, where nobody may replace what another owns; a link's own
// bits mean nothing). A group that may write counts as nobody else when it is the user's own
// private group.
bool Trusted(const struct stat& info) {
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return true;
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
    if (sticky || (info.st_mode & S_IWOTH) != 0)
        return sticky;
    return (info.st_mode & S_IWGRP) == 0 || UsersPrivateGroup(info.st_gid);
}

// The path of the file an absolute path leads to, component by component: every folder passed
// through, and every link followed, must be trusted. Empty when one is not, or the path does
// not lead to anything.
std::string ResolveTrusted(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return {};
    struct stat root {};
    if (lstat("/", &root) != 0 || !Trusted(root))
        return {};
    // The names still to walk, the next one last.
    std::vector<std::string> pending;
    const auto push = [&pending](const std::string& text) {
        std::vector<std::string> names;
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t slash = std::min(text.find('/', start), text.size());
            if (slash > start)
                names.push_back(text.substr(start, slash - start));
            start = slash + 1;
        }
        pending.insert(pending.end(), names.rbegin(), names.rend());
    };
    push(path);
    std::string current; // resolved so far; empty is the root
    for (int links = 0; !pending.empty();) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            current.resize(current.rfind('/') == std::string::npos ? 0 : current.rfind('/'));
            continue;
        }
        const std::string next = current + "/" + name;
        struct stat info {};
        if (lstat(next.c_str(), &info) != 0 || !Trusted(info))
            return {};
        if (S_ISLNK(info.st_mode)) {
            if (++links > 40)
                return {};
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(next.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
                return {};
            target.resize(static_cast<std::size_t>(length));
            if (target.front() == '/')
                current.clear();
            push(target);
            continue;
        }
        if (pending.empty())
            return next;
        if (!S_ISDIR(info.st_mode))
            return {};
        current = next;
    }
    return {};
}

// Waits for a started program (result.Error 0) and fills in its exit code.
RunResult WaitFor(RunResult result, pid_t pid);

} // namespace

bool OpenWebAddress(const std::string& address) {
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        return false;
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7F)
            return false;
    pid_t pid = 0;
    if (Spawn("xdg-open", {address}, true, pid, "xdg-open") != 0)
        return false;
    // The opener is not waited for; a thread collects it so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

RunResult RunAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    RunResult result;
    if (program.empty())
        return result;
    pid_t pid = 0;
    bool lookUp = program.find('/') == std::string::npos;
    result.Error = Spawn(program, arguments, lookUp, pid, program);
    return WaitFor(result, pid);
}

int OpenTrustedProgram(const std::string& path) {
    const std::string resolved = ResolveTrusted(path);
    if (resolved.empty())
        return -1;
    const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Trusted(info)) {
        close(fd);
        return -1;
    }
    return fd;
}

RunResult RunAndWait(int programFd, const std::string& name,
                     const std::vector<std::string>& arguments) {
    RunResult result;
    if (programFd < 0)
        return result;
    // The child runs the file through our descriptor, which stays open until the program has
    // ended (a script's interpreter opens it again by this name).
    const std::string file =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(programFd);
    pid_t pid = 0;
    result.Error = Spawn(file, arguments, false, pid, name);
    return WaitFor(result, pid);
}

namespace {

RunResult WaitFor(RunResult result, pid_t pid) {
    if (result.Error != 0)
        return result;
    result.Started = true;
    if (!IsWindowThread()) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.ExitCode = ExitCodeOf(status);
        return result;
    }
    // A waiter thread collects the program and wakes the loop, which meanwhile only paints.
    auto state = std::make_shared<std::pair<std::atomic<bool>, int>>();
    state->first = false;
    std::thread waiter([pid, state] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        state->second = ExitCodeOf(status);
        state->first.store(true);
        PostTask([] {});
    });
    NestedLoopRules rules;
    rules.PaintOnly = true;
    RunNestedLoop([&] { return state->first.load(); }, rules);
    waiter.join();
    result.ExitCode = state->second;
    return result;
}

} // namespace

} // namespace platform

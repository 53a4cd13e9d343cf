#include "platform/Programs.h"

#include "platform/Backend.h"
#include "platform/EventLoop.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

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

// Starts the program with exactly these arguments; the child keeps none of our descriptors
// beyond the standard three.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, bool lookUp,
          pid_t& pid) {
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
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

} // namespace

bool OpenWebAddress(const std::string& address) {
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        return false;
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7F)
            return false;
    pid_t pid = 0;
    if (Spawn("xdg-open", {address}, true, pid) != 0)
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
    result.Error = Spawn(program, arguments, lookUp, pid);
    if (result.Error != 0)
        return result;
    result.Started = true;
    if (!BackendRunning()) {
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

} // namespace platform

#pragma once

#include <string>
#include <vector>

namespace platform {

// Hands a web address to the desktop's browser (xdg-open, as its own argument, no shell). Only
// http:// and https:// addresses without control characters are accepted. Returns true when the
// opener was started; it is not waited for.
bool OpenWebAddress(const std::string& address);

struct RunResult {
    bool Started = false;
    int ExitCode = -1; // the program's exit status; -1 when it did not exit normally
    int Error = 0;     // errno of a failed start
};

// Starts a program (a path, not looked up in PATH, when it contains a slash) with these
// arguments, each passed as it is, and waits for it to end. Meanwhile the loop keeps the
// program's windows painted, and nothing else of ours runs (input, timers and other events wait
// until it has ended).
RunResult RunAndWait(const std::string& program, const std::vector<std::string>& arguments);

} // namespace platform

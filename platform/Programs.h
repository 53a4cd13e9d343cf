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
// arguments, each passed as it is, and waits for it to end. On the window thread the loop
// meanwhile keeps the program's windows painted, and nothing else of ours runs (input, timers and
// other events wait until it has ended); on another thread it simply waits.
RunResult RunAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Opens a program file to be run only when nobody but the user and root can have put it there
// or changed it: every folder on the way, the folders of the links on the way and the links
// themselves, and the file the links lead to, owned by the user or root and writable by nobody
// else (a folder that others may write to counts only when it is sticky); the file must be a
// regular one. The descriptor (close-on-exec), or -1.
int OpenTrustedProgram(const std::string& path);

// As RunAndWait, but runs the very file open at programFd (as OpenTrustedProgram gives it),
// whatever the name now stands for; name is the program's argv[0]. The descriptor stays the
// caller's.
RunResult RunAndWait(int programFd, const std::string& name,
                     const std::vector<std::string>& arguments);

} // namespace platform

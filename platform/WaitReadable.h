#pragma once

#include <poll.h>

namespace platform {

// The wait of a watcher thread: true once the descriptor has something to read, false once its
// stop pipe is written to (or closed), which is how the owner ends the thread.
inline bool WaitReadable(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return false;
        if (fds[0].revents & POLLIN)
            return true;
    }
}

} // namespace platform

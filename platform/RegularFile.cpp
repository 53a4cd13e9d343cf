#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// The whole file when it is at most largest bytes, or with start only its first largest bytes
// whatever its size.
ReadFileResult ReadRegular(const std::string& path, std::vector<std::uint8_t>& bytes,
                           std::size_t largest, bool start) {
    bytes.clear();
    // A socket cannot be opened at all: it is told as what it is, not by open's error.
    struct stat named {};
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        return {ReadFileStatus::NotRegular, 0};
    // O_NONBLOCK: opening a pipe with no writer, or some devices, would otherwise wait for good.
    // What was opened is checked again: the name may stand for something else by now.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {ReadFileStatus::CannotOpen, errno};
    ReadFileResult result{ReadFileStatus::Read, 0};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        result = {ReadFileStatus::CannotRead, errno};
    } else if (!S_ISREG(info.st_mode)) {
        result = {ReadFileStatus::NotRegular, 0};
    } else if (!start && static_cast<std::uintmax_t>(info.st_size) > largest) {
        result = {ReadFileStatus::TooLarge, 0};
    } else {
        bytes.resize(static_cast<std::size_t>(
            std::min<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size), largest)));
        std::size_t done = 0;
        // Up to the size fstat gave; a file that shrinks meanwhile ends early.
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = {ReadFileStatus::CannotRead, errno};
                break;
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    close(fd);
    if (result.Status != ReadFileStatus::Read)
        bytes.clear();
    return result;
}

} // namespace

ReadFileResult ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                               std::size_t largest) {
    return ReadRegular(path, bytes, largest, false);
}

ReadFileResult ReadRegularFileStart(const std::string& path, std::vector<std::uint8_t>& bytes,
                                    std::size_t count) {
    return ReadRegular(path, bytes, count, true);
}

} // namespace platform

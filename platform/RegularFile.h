#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class ReadFileStatus {
    Read,       // the bytes are the whole file
    CannotOpen, // Error holds the system's reason
    NotRegular, // a folder, pipe, device or socket: nothing was read from it
    CannotRead, // Error holds the system's reason
    TooLarge,   // larger than the caller takes: nothing was read
};

struct ReadFileResult {
    ReadFileStatus Status = ReadFileStatus::CannotOpen;
    int Error = 0;
};

// True when path names a regular file (a link is followed).
bool IsRegularFile(const std::string& path);

// Reads a whole regular file of at most largest bytes. The file is opened without blocking and
// checked before anything is read, so that a pipe or a device never holds the caller up.
ReadFileResult ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                               std::size_t largest);
// The first count bytes of a regular file (fewer when it is shorter), whatever its size, with
// the same checks as ReadRegularFile.
ReadFileResult ReadRegularFileStart(const std::string& path, std::vector<std::uint8_t>& bytes,
                                    std::size_t count);

} // namespace platform

#pragma once

#include <string>

namespace platform {

// The temporary files being written (a file's new bytes before they take its name), kept for an
// end that runs no destructors: the process that loses its display ends at once, and must not
// leave them behind. A fixed table, so that RemoveLiveTemporaries needs no allocation and no
// lock, wherever the ending thread was.
class LiveTemporary {
public:
    LiveTemporary() = default;
    // Enters the path; a path too long for the table, or a full table, is not kept.
    explicit LiveTemporary(const std::string& path);
    ~LiveTemporary() { Release(); }
    LiveTemporary(LiveTemporary&& other) noexcept : Slot(other.Slot) { other.Slot = -1; }
    LiveTemporary& operator=(LiveTemporary&& other) noexcept;
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;

    // Drops the path from the table, once the file was renamed or removed.
    void Release();

private:
    int Slot = -1;
};

// Removes every temporary file still in the table. Async-signal-safe: only atomics and unlink.
void RemoveLiveTemporaries();

} // namespace platform

#include "platform/LiveTemporaries.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

enum : int { Free, Filling, Live, Removing };

struct Entry {
    std::atomic<int> State{Free};
    char Path[PATH_MAX];
};

// More than any number of files the program writes at once.
Entry Table[32];

} // namespace

LiveTemporary::LiveTemporary(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX)
        return;
    for (int slot = 0; slot < static_cast<int>(std::size(Table)); ++slot) {
        int expected = Free;
        if (!Table[slot].State.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(Table[slot].Path, path.c_str(), path.size() + 1);
        Table[slot].State.store(Live, std::memory_order_release);
        Slot = slot;
        return;
    }
}

LiveTemporary& LiveTemporary::operator=(LiveTemporary&& other) noexcept {
    if (this != &other) {
        Release();
        Slot = other.Slot;
        other.Slot = -1;
    }
    return *this;
}

void LiveTemporary::Release() {
    if (Slot < 0)
        return;
    // An entry the ending process is removing stays as it is: the process ends with it.
    int expected = Live;
    Table[Slot].State.compare_exchange_strong(expected, Free);
    Slot = -1;
}

void RemoveLiveTemporaries() {
    for (Entry& entry : Table) {
        int expected = Live;
        if (entry.State.compare_exchange_strong(expected, Removing, std::memory_order_acquire))
            unlink(entry.Path);
    }
}

} // namespace platform

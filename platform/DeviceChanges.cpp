/*
 * Keeps one handler under a mutex and calls a copy after unlocking, so the handler may replace
 * itself without deadlock; an empty one is skipped.
 */
#include "platform/DeviceChanges.h"

#include <mutex>

namespace platform {
namespace {
std::mutex HandlerMutex;
DevicesChangedHandler Handler;
} // namespace

void SetDevicesChangedHandler(DevicesChangedHandler handler) {
    std::lock_guard<std::mutex> guard(HandlerMutex);
    Handler = std::move(handler);
}

void RaiseDevicesChanged() {
    DevicesChangedHandler copy;
    {
        std::lock_guard<std::mutex> guard(HandlerMutex);
        copy = Handler;
    }
    if (copy)
        copy();
}

} // namespace platform

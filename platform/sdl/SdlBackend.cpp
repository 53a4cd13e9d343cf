#include "platform/NativeBackend.h"

namespace platform::detail {

std::unique_ptr<NativeBackend> MakeSdlBackend() {
    return nullptr;
}

} // namespace platform::detail

#include "platform/sdl/SdlAccess.h"

namespace platform::sdl {
SDL_Window* GetSdlWindow(WindowId) {
    return nullptr;
}
bool SetRawEventHook(WindowId, RawEventHook) {
    return false;
}
} // namespace platform::sdl

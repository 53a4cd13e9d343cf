// The cursor: its show counter, image cursors made once from the program's resources, and the
// endless drag.

#include "platform/Cursor.h"
#include "platform/LoopInternal.h"

#include <optional>

namespace platform {

using namespace loopinternal;

namespace {

void ApplyCursorVisibility(Core& core) {
    // Counter and drag hide the pointer independently: at counter 0 a running drag still hides it,
    // and the drag's end shows it only if the counter is not negative.
    core.Native->SetCursorVisible(core.ShowCounter >= 0 && !core.EndlessDrag);
}

} // namespace

void SetCursorImageSource(CursorImageSource source) {
    if (Core* core = Get()) {
        core->CursorSource = std::move(source);
        // Forgetting the known ids makes the next SetImageCursor ask the new source instead of
        // reselecting an image from the old one.
        core->KnownCursorImages.clear();
    }
}

bool SetCursor(SystemCursor cursor) {
    Core* core = Get();
    return core && core->Native->SetSystemCursor(cursor);
}

bool SetImageCursor(uint16_t id) {
    Core* core = Get();
    if (!core)
        return false;
    // A null image selects what was handed over under this id before.
    if (core->KnownCursorImages.count(id))
        return core->Native->SetImageCursor(id, nullptr);
    if (!core->CursorSource)
        return false;
    std::optional<CursorImage> image = core->CursorSource(id);
    // The pixel count must match exactly: 32 by 32 needs 1024. The signs are checked before the
    // cast to size_t.
    if (!image || image->Width <= 0 || image->Height <= 0 ||
        image->Pixels.size() != static_cast<size_t>(image->Width) * image->Height)
        return false;
    if (!core->Native->SetImageCursor(id, &*image))
        return false;
    // Recorded only once the backend took the image, so a failed id asks the source again next
    // time.
    core->KnownCursorImages.insert(id);
    return true;
}

int ShowCursor(bool show) {
    Core* core = Get();
    if (!core)
        return show ? 0 : -1;
    core->ShowCounter += show ? 1 : -1;
    ApplyCursorVisibility(*core);
    return core->ShowCounter;
}

bool WarpCursor(CCPoint screen) {
    Core* core = Get();
    if (!core)
        return false;
    if (core->EndlessDrag) {
        core->EndlessPoint = screen;
        return true;
    }
    return core->Native->Warp(screen);
}

CCPoint GetCursorScreenPos() {
    Core* core = Get();
    if (!core)
        return CCPoint{};
    return core->EndlessDrag ? core->EndlessPoint : core->Native->CursorPos();
}

bool BeginEndlessDrag(CCPoint anchorScreen) {
    Core* core = Get();
    if (!core)
        return false;
    // A second begin during a drag only moves the point; relative mode is not requested again.
    core->EndlessPoint = anchorScreen;
    if (core->EndlessDrag)
        return true;
    if (!core->Native->SetRelativeMouse(true))
        return false;
    core->EndlessDrag = true;
    ApplyCursorVisibility(*core);
    return true;
}

void EndEndlessDrag(CCPoint showAtScreen) {
    Core* core = Get();
    if (!core || !core->EndlessDrag)
        return;
    // Cleared before ApplyCursorVisibility, which would otherwise keep the pointer hidden; the
    // warp precedes showing it.
    core->EndlessDrag = false;
    core->Native->SetRelativeMouse(false);
    core->Native->Warp(showAtScreen);
    ApplyCursorVisibility(*core);
}

bool IsEndlessDragActive() {
    Core* core = Get();
    return core && core->EndlessDrag;
}

namespace detail::loop {

CCPoint EndlessMotion(int32_t dx, int32_t dy) {
    Core* core = Get();
    if (!core)
        return CCPoint{};
    // Motion adds up: from (100, 50), steps of (3, -2) and (4, 0) give (107, 48).
    core->EndlessPoint.x += dx;
    core->EndlessPoint.y += dy;
    return core->EndlessPoint;
}

bool EndlessActive() {
    Core* core = Get();
    return core && core->EndlessDrag;
}

} // namespace detail::loop

} // namespace platform

#pragma once

#include "base/CCRect.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

enum class SystemCursor { Arrow, Hand, SizeWE, SizeNS };

// An image cursor: Width * Height pixels, top row first, each 0xAARRGGBB; the hot spot in it.
struct CursorImage {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t HotX = 0;
    int32_t HotY = 0;
    std::vector<uint32_t> Pixels;
};

// Where image cursors come from (the program's resources); nullopt for an id it does not carry.
using CursorImageSource = std::function<std::optional<CursorImage>(uint16_t id)>;
void SetCursorImageSource(CursorImageSource source);

bool SetCursor(SystemCursor cursor);
// Selects the image cursor of this id (made once, then kept). An id without an image leaves the
// current cursor as it is and returns false.
bool SetImageCursor(uint16_t id);

// The system's show counter: the cursor is visible while the counter is 0 or more. Returns the
// new counter, as ShowCursor does on Windows.
int ShowCursor(bool show);

bool WarpCursor(CCPoint screen);
CCPoint GetCursorScreenPos();

// The endless drag of knobs and sliders. While it runs the pointer stays where it is, hidden,
// and the mouse reports relative motion; every mouse event's screen point is the anchor plus the
// motion gathered since the drag began or since the last warp, and WarpCursor moves that point
// (also where the desktop refuses to warp the real pointer). EndEndlessDrag leaves the pointer at
// the given screen point. Neither touches the show counter.
bool BeginEndlessDrag(CCPoint anchorScreen);
void EndEndlessDrag(CCPoint showAtScreen);
bool IsEndlessDragActive();

} // namespace platform

#pragma once

#include "platform/Cursor.h"
#include "resources/CursorFile.h"

// The image cursors of platform/ come from the program's cursor resources:
// platform::SetCursorImageSource(resources::ProgramCursorSource()) once the loop runs.
namespace resources {

inline platform::CursorImageSource ProgramCursorSource() {
    return [](uint16_t id) { return LoadCursor(id); };
}

} // namespace resources

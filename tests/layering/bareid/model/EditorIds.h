#pragma once

// The ids the bare-id check is tried on, written as the real ones are.
inline constexpr unsigned EditorIdShift = 0;
enum EditorId : unsigned {
    DisplayOnlyId = 295 + EditorIdShift,
    CmdMainTab = 301 + EditorIdShift,
    CmdClose = 308 + EditorIdShift,
    LastEditorCommand = 328 + EditorIdShift,
};

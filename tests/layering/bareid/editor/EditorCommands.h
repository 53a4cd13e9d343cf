#pragma once

// The commands the bare-id check is tried on.
enum EditorCommand : unsigned { CmdMainTab = 301, CmdClose = 308 };
constexpr unsigned LastEditorCommand = 328;

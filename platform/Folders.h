#pragma once

#include <string>

namespace platform {

// The per-user application-data folder: $XDG_DATA_HOME, else ~/.local/share, created with mode
// 0700 when missing. Returns false (and leaves path empty) when there is no such folder and it
// cannot be made. The path has no closing separator.
bool GetAppDataFolder(std::string& path);

} // namespace platform

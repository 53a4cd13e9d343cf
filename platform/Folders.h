#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The per-user application-data folder: $XDG_DATA_HOME, else ~/.local/share, created with mode
// 0700 when missing. Returns false (and leaves path empty) when there is no such folder and it
// cannot be made. The path has no closing separator.
bool GetAppDataFolder(std::string& path);

// The user's home folder: $HOME when it is an absolute path, else the user database's entry
// for the user; empty when neither names one.
std::string HomeFolder();

// Makes the folder and the missing folders above it, each with mode 0700; true when the folder
// exists afterwards.
bool MakePrivateFolders(const std::filesystem::path& folder);

} // namespace platform

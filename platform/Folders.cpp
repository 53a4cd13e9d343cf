#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

// Makes the folder and the missing folders above it, each with mode 0700.
bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolder(folder.parent_path()))
        return false;
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && std::filesystem::is_directory(folder, error);
}

} // namespace

bool GetAppDataFolder(std::string& path) {
    path.clear();
    std::filesystem::path folder;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return false;
        folder = std::filesystem::path(home) / ".local" / "share";
    }
    folder = folder.lexically_normal();
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (!MakeFolder(text))
        return false;
    path = text;
    return true;
}

} // namespace platform

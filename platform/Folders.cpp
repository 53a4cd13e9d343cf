/*
 * Turns the user's environment into folder paths and creates missing folders with owner-only
 * access. GetAppDataFolder picks a base folder, normalises it and hands it to MakePrivateFolders,
 * and fills path only once the folder exists. HomeFolder stands apart and falls back on the user
 * database.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {

bool MakePrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakePrivateFolders(folder.parent_path()))
        return false;
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    // EEXIST means something took the name after the check above, or holds it without being a
    // folder, so a second look decides.
    return errno == EEXIST && std::filesystem::is_directory(folder, error);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer is too small: it doubles, 16384 to 32768 and so on, until it reaches
    // 1 MiB.
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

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
    if (!MakePrivateFolders(text))
        return false;
    path = text;
    return true;
}

} // namespace platform

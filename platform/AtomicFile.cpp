#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash ? slash : 1);
}

} // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Open(const std::string& path) {
    Discard();
    if (path.empty() || path.back() == '/')
        return false;
    const std::string folder = FolderOf(path);
    const std::size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden name in the same folder, so that the rename stays on one file system. The file
    // is made with O_EXCL under a fresh name, so it is never one that someone else placed there.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    std::string name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = folder + "/." + base + "." + std::to_string(getpid()) + "." +
               std::to_string(counter.fetch_add(1)) + ".part";
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    Descriptor = fd;
    Failed = false;
    Target = path;
    Temporary = name;
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (Descriptor < 0 || Failed)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(Descriptor, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            Failed = true;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (Descriptor < 0)
        return false;
    bool ok = !Failed && fsync(Descriptor) == 0;
    ok = close(Descriptor) == 0 && ok;
    Descriptor = -1;
    ok = ok && rename(Temporary.c_str(), Target.c_str()) == 0;
    if (!ok) {
        unlink(Temporary.c_str());
        Temporary.clear();
        return false;
    }
    Temporary.clear();
    const int directory = open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

void AtomicFile::Discard() {
    if (Descriptor >= 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    if (!Temporary.empty()) {
        unlink(Temporary.c_str());
        Temporary.clear();
    }
}

} // namespace platform

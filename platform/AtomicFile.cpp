#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash ? slash : 1);
}

// The file a name stands for: a symbolic link is followed to the file it names (which need not
// exist yet), so that the link stays a link and the file it points at takes the new bytes.
// Empty when the links go round in a circle or a link cannot be read.
std::string ResolveLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> target(
            static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return {};
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next.front() != '/')
            next = FolderOf(path) + "/" + next;
        path = next;
    }
    return {};
}

// The first bytes of a name, at most size of them, cut before a UTF-8 sequence rather than
// inside one.
std::string ShortenedTo(const std::string& name, std::size_t size) {
    if (name.size() <= size)
        return name;
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
        --size;
    return name.substr(0, size);
}

} // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Fail(int error) {
    LastError = error ? error : EIO;
    return false;
}

bool AtomicFile::Open(const std::string& name) {
    Discard();
    LastError = 0;
    if (name.empty())
        return Fail(ENOENT);
    if (name.back() == '/')
        return Fail(EISDIR);
    errno = 0;
    const std::string path = ResolveLinks(name);
    if (path.empty())
        return Fail(errno ? errno : ELOOP);
    const std::string folder = FolderOf(path);
    const std::size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden name in the same folder, so that the rename stays on one file system. The file
    // is made with O_EXCL under a fresh name, so it is never one that someone else placed there.
    static std::atomic<unsigned> counter{0};
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Appended piece by piece: the same name written as "." + std::to_string(...) makes
        // g++ 12 at -O3 warn of an overlapping copy inside the string's insert at the front
        // (-Wrestrict, a false positive of its own headers).
        std::string suffix = ".";
        suffix += std::to_string(getpid());
        suffix += '.';
        suffix += std::to_string(counter.fetch_add(1));
        suffix += ".part";
        const std::size_t room = nameMax > suffix.size() + 2 ? nameMax - 1 - suffix.size() : 1;
        temporary = folder + "/." + ShortenedTo(base, room) + suffix;
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(errno);
    }
    if (fd < 0)
        return Fail(EEXIST);
    Descriptor = fd;
    Failed = false;
    Target = path;
    Temporary = temporary;
    Kept = LiveTemporary(Temporary);
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (Descriptor < 0)
        return Fail(EBADF);
    if (Failed)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(Descriptor, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            Failed = true;
            return Fail(put < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (Descriptor < 0)
        return Fail(EBADF);
    // A file that is replaced keeps its permission bits (a private backup stays private).
    struct stat old {};
    bool ok = !Failed;
    int error = LastError;
    const auto step = [&](bool done) {
        if (ok && !done) {
            ok = false;
            error = errno;
        }
    };
    if (ok && stat(Target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        step(fchmod(Descriptor, old.st_mode & 0777) == 0);
    if (ok)
        step(fsync(Descriptor) == 0);
    // A file system that writes on close (NFS, a full quota) tells its failure only here.
    step(close(Descriptor) == 0);
    Descriptor = -1;
    if (ok)
        step(rename(Temporary.c_str(), Target.c_str()) == 0);
    if (!ok)
        unlink(Temporary.c_str());
    Kept.Release();
    Temporary.clear();
    if (!ok)
        return Fail(error);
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
        Kept.Release();
        Temporary.clear();
    }
}

} // namespace platform

// uname for a program in the bed, preloaded after umockdev's library: the kernel's release is
// the one the bed names (HidrawBed::SetKernelRelease), the machine's own until it names one.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int uname(struct utsname* names) {
    if (syscall(SYS_uname, names) != 0)
        return -1;
    const char* root = std::getenv("UMOCKDEV_DIR");
    if (!root)
        return 0;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/kernel-release", root);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char release[sizeof names->release] = {};
    const ssize_t got = read(fd, release, sizeof release - 1);
    close(fd);
    if (got >= 0)
        std::memcpy(names->release, release, sizeof release);
    return 0;
}

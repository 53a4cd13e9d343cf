// Writes a few bytes through an AtomicFile and commits them, so that a test can watch the
// system calls of the commit from outside (under strace).
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    static constexpr char Contents[] = "the new backup";
    platform::AtomicFile file;
    if (!file.Open(argv[1]) || !file.Write(Contents, std::strlen(Contents)) || !file.Commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(file.Error()));
        return 1;
    }
    return 0;
}

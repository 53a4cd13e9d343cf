// A stand-in for the pedal maker's firmware updater: it writes what it was started with, one
// line each, to the file named by BRISKO_FAKE_UPDATER_LOG, then the size and the first eight
// bytes of the firmware file its -path: argument names, and exits with the code that
// BRISKO_FAKE_UPDATER_EXIT gives (0 without it).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* logPath = std::getenv("BRISKO_FAKE_UPDATER_LOG");
    std::FILE* log = logPath ? std::fopen(logPath, "w") : nullptr;
    if (!log)
        return 3;
    std::string firmware;
    for (int i = 0; i < argc; ++i) {
        std::fprintf(log, "%s\n", argv[i]);
        if (std::strncmp(argv[i], "-path:", 6) == 0)
            firmware = argv[i] + 6;
    }
    long size = -1;
    char magic[9] = {};
    if (std::FILE* image = std::fopen(firmware.c_str(), "rb")) {
        if (std::fread(magic, 1, 8, image) != 8)
            magic[0] = '\0';
        std::fseek(image, 0, SEEK_END);
        size = std::ftell(image);
        std::fclose(image);
    }
    std::fprintf(log, "size %ld\nmagic %s\n", size, magic);
    std::fclose(log);
    const char* code = std::getenv("BRISKO_FAKE_UPDATER_EXIT");
    return code ? std::atoi(code) : 0;
}

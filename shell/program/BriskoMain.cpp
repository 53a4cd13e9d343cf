// brisko: the pedal editor. Everything it keeps lives in the settings store; the command line
// only asks for its usage or its version.
#include <cstdio>
#include <cstring>

#include "shell/BriskoProgram.h"

#ifndef BRISKO_VERSION
// Used only when the build defines no version of its own; a build that does must define a string,
// because --version prints it through %s.
#define BRISKO_VERSION "unknown"
#endif

namespace {

constexpr int ExitUsage = 2;

constexpr char Usage[] =
    "Usage: brisko [--help | --version]\n"
    "Edits every setting of the Brisko USB foot pedal. Started without options, it opens its\n"
    "window, or brings the editor that runs already to the front.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual page tells more: man brisko\n";

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const char* option = argv[1];
        // Help and version are honoured only when they stand alone; with anything after them the
        // call falls through to the error below.
        if (argc == 2 && (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)) {
            std::fputs(Usage, stdout);
            return ExitNormal;
        }
        if (argc == 2 && std::strcmp(option, "--version") == 0) {
            std::printf("brisko %s\n", BRISKO_VERSION);
            return ExitNormal;
        }
        // A known option gets this far only with argc above 2, so argv[2] exists: "brisko --help
        // x" names x as the unexpected argument, "brisko foo x" names foo as the unknown option.
        const bool known = std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0 ||
                           std::strcmp(option, "--version") == 0;
        std::fprintf(stderr, "brisko: %s '%s'\nTry 'brisko --help'.\n",
                     known ? "unexpected argument" : "unknown option", known ? argv[2] : option);
        return ExitUsage;
    }
    return ProgramMain(ProgramOptions{});
}

// A second process for the tests of what two processes share: the single-instance socket and
// the settings store.
//   PlatformHelper instance <class name>           exit 0 first (then waits for stdin), 1 second
//   PlatformHelper store <file> <prefix> <count>   writes <count> values named <prefix><n>
//   PlatformHelper exit <code>                     exits with the code
//   PlatformHelper args <file> <argument>...       writes its arguments to the file, one a line
//   PlatformHelper temporaries <folder>            writes files there, and ends at once while
//                                                  two are being written (exit 0 when all went)

#include "platform/AtomicFile.h"
#include "platform/LiveTemporaries.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    std::string mode = argv[1];
    if (mode == "instance" && argc == 3) {
        platform::SingleInstance instance(argv[2]);
        if (instance.Role() == platform::InstanceRole::Second)
            return 1;
        if (instance.Role() != platform::InstanceRole::First)
            return 2;
        std::printf("first\n");
        std::fflush(stdout);
        (void)std::getchar();
        return 0;
    }
    if (mode == "store" && argc == 5) {
        platform::SettingsStore store(argv[2]);
        int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            // A write the other process held the lock through (on a machine too busy to give
            // it the time to let go within the store's wait) is told so, and written again, as
            // a user told so would; any other failure ends the writer.
            platform::StoreResult result = platform::StoreResult::Failed;
            for (int attempt = 0; attempt < 20; ++attempt) {
                result = store.SetDword("SOFTWARE\\Kestro\\Brisko\\1.00",
                                        std::string(argv[3]) + std::to_string(i),
                                        static_cast<uint32_t>(i));
                if (result == platform::StoreResult::Ok ||
                    store.LastFailure().find("locked") == std::string::npos)
                    break;
            }
            if (result != platform::StoreResult::Ok)
                return 3;
        }
        return 0;
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "args" && argc >= 3) {
        FILE* out = std::fopen(argv[2], "w");
        if (!out)
            return 4;
        for (int i = 3; i < argc; ++i)
            std::fprintf(out, "%s\n", argv[i]);
        std::fclose(out);
        return 0;
    }
    if (mode == "temporaries" && argc == 3) {
        const std::string folder = argv[2];
        bool ok = true;
        // Many files written one after another: each gives its place in the table back.
        for (int n = 0; n < 100; ++n) {
            platform::AtomicFile file;
            ok = ok && file.Open(folder + "/written") && file.Write("whole", 5) && file.Commit();
        }
        {
            platform::AtomicFile dropped;
            ok = ok && dropped.Open(folder + "/dropped") && dropped.Write("x", 1);
        }
        // Two being written as the end comes, which runs no destructors.
        static platform::AtomicFile open, other;
        ok = ok && open.Open(folder + "/open") && open.Write("half", 4) &&
             other.Open(folder + "/written");
        platform::RemoveLiveTemporaries();
        _exit(ok ? 0 : 5);
    }
    return 100;
}

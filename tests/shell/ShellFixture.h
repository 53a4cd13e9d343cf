#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "shell/BriskoProgram.h"
#include "shell/CBaseWindow.h"
#include "tests/platform/TempFolder.h"

// Every test of the program runs it on the headless backend, with a settings store and an
// instance name of its own.
class EditorProgram : public ::testing::Test {
protected:
    // The lock the program leaves beside its socket in the runtime folder, there for the next
    // start to take: a test's own instance name never starts again, so its lock goes with it.
    ~EditorProgram() override {
        if (const std::string place = platform::SingleInstance::SocketPath(InstanceName);
            !place.empty())
            ::unlink((place + ".lock").c_str());
    }
    ProgramOptions Options() const {
        ProgramOptions options;
        options.Backend = platform::BackendKind::Headless;
        options.InstanceName = InstanceName;
        return options;
    }
    platform::SettingsStore Store() const {
        return platform::SettingsStore(Config / "Kestro" / "settings.reg");
    }
    void StorePosition(int32_t left, int32_t top) {
        Store().SetDword(ApplicationSettingsKey, "MainWindow_p",
                         (static_cast<uint32_t>(static_cast<uint16_t>(top)) << 16) |
                             static_cast<uint16_t>(left));
    }
    bool StoredPosition(int32_t& left, int32_t& top) {
        uint32_t packed = 0;
        if (Store().ReadDword(ApplicationSettingsKey, "MainWindow_p", packed) !=
            platform::StoreResult::Ok)
            return false;
        left = static_cast<int16_t>(packed & 0xFFFF);
        top = static_cast<int16_t>(packed >> 16);
        return true;
    }

    TempFolder Config;
    ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Config.operator*().string()};
    std::string InstanceName = "brisko-test-" + std::to_string(getpid()) + "-" +
                               std::to_string(NextInstance++);
    static inline std::atomic<int> NextInstance{0};
};

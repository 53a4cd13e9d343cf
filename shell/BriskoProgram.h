#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/CAudioEffect.h"
#include "platform/Backend.h"

class CWin32Panel;
namespace platform {
class SingleInstance;
}

// Exit codes of the program.
constexpr int ExitNormal = 0;
constexpr int ExitAlreadyRunning = 1;
// The desktop, the main window or the editor could not be made, or the message loop failed.
constexpr int ExitStartFailed = 2;

struct ProgramOptions {
    platform::BackendKind Backend = platform::BackendKind::Sdl;
    // The name the running copy is known by; tests give their own.
    std::string InstanceName = "Brisko-Main-QDMRA-WKZN1";
    // Tests: runs once from the message loop after the window is shown.
    std::function<void(CWin32Panel&)> OnStarted;
    // Tests and benches: runs once when the window first shows, with the editor's background
    // on it and before the pedal is read.
    std::function<void(CWin32Panel&)> OnFirstFrame;
    // Tests: an editor of their own making.
    CAudioEffect::EditorFactory MakeEditor;
};

// The whole run of the program, from the single-instance check to the framework's stop.
int ProgramMain(const ProgramOptions& options);

// True when no other copy runs (the guard then answers later starts); false when one runs,
// which was asked to come to the front.
bool ActivateRunningInstance(std::unique_ptr<platform::SingleInstance>& guard,
                             const std::string& name);

// Runs the loop until the main window ends it; its exit code, or a negative number when the
// loop could not run at all.
int RunMessageLoop();

#include "shell/BriskoProgram.h"

#include <cstdio>

#include "editor/CCEditor.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/CCFramework.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "platform/SingleInstance.h"
#include "platform/modal/FileDialog.h"
#include "shell/CBaseWindow.h"
#include "resources/CursorSource.h"
#include "shell/CWin32Panel.h"

bool ActivateRunningInstance(std::unique_ptr<platform::SingleInstance>& guard,
                             const std::string& name) {
    // Binding the name is the check itself, so two copies started together cannot both pass.
    // The running copy is only asked to come forward, with a bounded send: a copy busy on its
    // window thread cannot hold up this one.
    guard = std::make_unique<platform::SingleInstance>(name);
    if (!guard->Notice().empty())
        std::fprintf(stderr, "brisko: %s\n", guard->Notice().c_str());
    return guard->Role() != platform::InstanceRole::Second;
}

int RunMessageLoop() {
    const int code = platform::RunLoop();
    if (code < 0)
        std::fprintf(stderr, "brisko: the message loop could not run\n");
    return code;
}

int ProgramMain(const ProgramOptions& options) {
    std::unique_ptr<platform::SingleInstance> instance;
    if (!ActivateRunningInstance(instance, options.InstanceName)) {
        // The request was sent; whether a copy that hangs will act on it cannot be known here.
        std::fputs("brisko: the Brisko editor is running already; it was asked to come to the "
                   "front\n",
                   stderr);
        return ExitAlreadyRunning;
    }
    // The file dialogs open where the last choice was made, in this run or an earlier one.
    platform::KeepFileDialogFolderIn(ApplicationSettingsKey, "FileDialogFolder");
    SetBitmapHook(0, &DecipherBitmapBits);
    if (!platform::StartBackend(options.Backend)) {
        std::fprintf(stderr, "brisko: the desktop cannot be reached\n");
        return ExitStartFailed;
    }
    platform::SetCursorImageSource(resources::ProgramCursorSource());
    InitFramework();
    int exitCode = ExitNormal;
    auto panel = std::make_unique<CWin32Panel>();
    panel->OnFirstFrame = options.OnFirstFrame;
    const platform::WindowId window = CreateMainWindow(*panel, options.MakeEditor);
    if (panel->Effect) {
        CWin32Panel* shown = panel.get();
        instance->SetActivateHandler([shown] { shown->ComeToFront(); });
        if (options.OnStarted)
            platform::PostTask([&options, shown] { options.OnStarted(*shown); });
        if (RunMessageLoop() < 0)
            exitCode = ExitStartFailed;
        instance->SetActivateHandler(nullptr);
    } else {
        std::fprintf(stderr, window == platform::NoWindow
                                 ? "brisko: the main window could not be made\n"
                                 : "brisko: the editor could not be made\n");
        exitCode = ExitStartFailed;
    }
    panel.reset();
    ExitFramework();
    platform::StopBackend();
    return exitCode;
}

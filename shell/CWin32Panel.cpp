#include "shell/CWin32Panel.h"

#include "editor/CCEditor.h"
#include "editor/CPrefs.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFramework.h"
#include "framework/CCPreference.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "resources/CursorFile.h"
#include "resources/ResourceIds.h"

using platform::EventType;

CWin32Panel::CWin32Panel() {
    Width = CCEditor::EditorWidth;
    Height = CCEditor::EditorHeight;
    AcceptFiles = true;
    CentreWhenNoPosition = true;
}

CWin32Panel::~CWin32Panel() {
    ShuttingDown = true;
    if (CCEditor* editor = GetEditor())
        editor->MainWindowObject = nullptr;
    Effect.reset();
}

CCEditor* CWin32Panel::GetEditor() const {
    return Effect ? Effect->GetEditor() : nullptr;
}

void CWin32Panel::WindowProc(const platform::Event& event) {
    switch (event.Type) {
    case EventType::Close:
        Shutdown();
        break;
    case EventType::DevicesChanged:
        RescanPending = true;
        RunDeferredWork();
        break;
    case EventType::FilesDropped:
        OnFilesDropped(event.Files);
        break;
    case EventType::Timer:
        if (event.TimerId == DeferredWorkTimerId)
            RunDeferredWork();
        break;
    case EventType::Paint:
        if (CCEditor* editor = GetEditor())
            editor->DispatchPlatformEvent(event);
        break;
    case EventType::Minimise:
        RememberNormalPosition(true);
        break;
    case EventType::Restore:
    case EventType::Activate:
        RememberNormalPosition();
        break;
    default:
        break;
    }
}

void CWin32Panel::OnFilesDropped(const std::vector<std::string>& files) {
    // Only the first file of a drop is loaded, and one at a time.
    if (files.empty() || PendingDrop)
        return;
    PendingDrop = files.front();
    RunDeferredWork();
}

void CWin32Panel::RunDeferredWork() {
    CCEditor* editor = GetEditor();
    if (!editor) {
        RescanPending = false;
        PendingDrop.reset();
        return;
    }
    // A rescan could swap the pedal under an operation that waits for an answer, and a dropped
    // file would start a second operation inside the first.
    if (platform::NestedLoopDepth() > 0) {
        platform::SetTimer(Window, DeferredWorkTimerId, DeferredWorkRetryMs);
        return;
    }
    platform::KillTimer(Window, DeferredWorkTimerId);
    CCAutoLock lock(editor->Lock);
    if (RescanPending) {
        RescanPending = false;
        editor->OnDevicesChanged();
    }
    if (PendingDrop) {
        const std::string path = std::move(*PendingDrop);
        PendingDrop.reset();
        editor->LoadDroppedFile(path);
    }
}

void CWin32Panel::ComeToFront() {
    if (!platform::WindowExists(Window))
        return;
    if (platform::IsMinimised(Window))
        platform::RestoreWindow(Window);
    platform::RaiseWindow(Window);
    platform::FocusWindow(Window);
}

void CWin32Panel::Shutdown() {
    if (ShuttingDown || Window == platform::NoWindow)
        return;
    if (CCEditor* editor = GetEditor())
        editor->close();
    ShuttingDown = true;
    if (CCEditor* editor = GetEditor())
        editor->MainWindowObject = nullptr;
    // The editor's destructor joins the fade thread; nothing here holds its lock.
    Effect.reset();
    platform::PostQuit(0);
    SavePosition();
    Destroy();
}

void RegisterApplicationName(const char* name) {
    CCStringTable::Set(0, name ? name : "");
}

platform::WindowId CreateMainWindow(CWin32Panel& panel,
                                    const CAudioEffect::EditorFactory& makeEditor) {
    RegisterApplicationName("Brisko");
    // The window shows before the editor loads its preferences: a stored "Topmost" is taken
    // now, so that the window is above the others from its first frame.
    panel.SetTopmost(CPrefs::IsTopmost(ReadRegistryInt(CPrefs::KeyPath, "Topmost")));
    const platform::WindowId window = panel.Create("Kestro Brisko");
    if (window == platform::NoWindow)
        return window;
    // The desktop's task bar and switcher show the program's own icon for its window.
    if (const auto icon = resources::DecodeCursor(
            resources::FindResource(resources::ResourceType::Icon, resources::WindowIconId)))
        platform::SetWindowIcon(window, icon->Width, icon->Height, icon->Pixels);
    uint32_t fastPlots = 0;
    if (RegReadDword("EnableFastPlots", fastPlots) && fastPlots != 0)
        SetFastPlots(true);
    panel.Effect = CAudioEffect::Create(makeEditor);
    CCEditor* editor = panel.GetEditor();
    if (!editor)
        return window;
    editor->MainWindowObject = &panel;
    if (!editor->open(window)) {
        panel.Effect.reset();
        return window;
    }
    {
        CCAutoLock lock(editor->Lock);
        editor->DrawingEnabled = 1;
        editor->DrawObject(editor->Context, nullptr);
        editor->CopyToScreen(editor->GetEditorRect());
    }
    panel.ShowFirstFrame();
    CCAutoLock lock(editor->Lock);
    editor->WindowReady = 1;
    return window;
}

void CWin32Panel::ShowFirstFrame() {
    if (FirstFrameShown || Window == platform::NoWindow)
        return;
    FirstFrameShown = true;
    // The shape is read from what the window holds, so it comes after the first copy.
    platform::SetColourKey(Window, 0xFF00FF);
    platform::ShowWindow(Window, true);
    BringToFront();
    if (OnFirstFrame)
        OnFirstFrame(*this);
}

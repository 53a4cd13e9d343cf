#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/CAudioEffect.h"
#include "editor/CCMainWindow.h"
#include "shell/CBaseWindow.h"

class CCEditor;

// The program's main window: 640 x 650, borderless, every magenta pixel transparent, the editor
// covering it. It takes dropped files and device changes to the editor, and ends the program
// when it is closed.
class CWin32Panel : public CBaseWindow, public CCMainWindow {
public:
    // Retries the rescan or the dropped file that had to wait for a box or dialog to end.
    static constexpr uint32_t DeferredWorkTimerId = 1;
    static constexpr uint32_t DeferredWorkRetryMs = 50;

    CWin32Panel();
    ~CWin32Panel() override;

    void WindowProc(const platform::Event& event) override;

    platform::WindowId GetMainWindow() const override { return Window; }
    void SetTopmost(bool on) override { CBaseWindow::SetTopmost(on); }
    // Shaped by its colour key, shown and raised, once: what the editor copied to it shows.
    void ShowFirstFrame() override;

    CCEditor* GetEditor() const;
    // Another start asked for the running copy: restored, raised and given the keyboard.
    void ComeToFront();
    // The close of the window: the editor closes, the plug-in object goes, the loop is asked to
    // end and the position is saved before the window is destroyed.
    void Shutdown();

    std::unique_ptr<CAudioEffect> Effect;
    // Tests and benches: runs once the window first shows, with the editor's first frame on it.
    std::function<void(CWin32Panel&)> OnFirstFrame;

private:
    void OnFilesDropped(const std::vector<std::string>& files);
    // Runs the waiting rescan and dropped file, unless a box, dialog or menu is open: then they
    // wait for it to end.
    void RunDeferredWork();

    bool RescanPending = false;
    std::optional<std::string> PendingDrop;
    bool FirstFrameShown = false;
};

// Makes the main window and the editor in it and shows the window: first with the editor's
// background alone, then with the whole page once it holds the pedal's values.
// Returns the window, or NoWindow when it could not be made; when the editor could not be made
// the window stays hidden and the panel holds no plug-in object.
platform::WindowId CreateMainWindow(CWin32Panel& panel,
                                    const CAudioEffect::EditorFactory& makeEditor = nullptr);

// Enters the application name as entry 0 of the string table, the title of every message box.
void RegisterApplicationName(const char* name);

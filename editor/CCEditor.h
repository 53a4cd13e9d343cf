#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/CCRect.h"
#include "editor/AEffEditor.h"
#include "framework/CCPageManager.h"
#include "platform/Event.h"
#include "resources/SkinIds.h"

class BackPageLink;
class BriskoProcess;
class CBackPage;
class CCBitmap;
class CCDrawContext;
class CCMainWindow;
class CCPage;
class CPrefs;

// The editor: the page manager of the program's one page tree, hosted in a child window that
// covers the main window. It draws the tree into its 640 x 650 back buffer, copies changed parts
// of it to the screen, and turns the window's input and timers into framework messages, always
// under the page manager's lock.
class CCEditor : public AEffEditor, public CCPageManager {
public:
    static constexpr int32_t EditorWidth = 640;
    static constexpr int32_t EditorHeight = 650;
    static constexpr uint32_t MainBackgroundId =
        resources::ToId(resources::BitmapId::MainBackground);
    // The device tick, every 40 ms.
    static constexpr uint32_t DeviceTimerId = 0x1003;

    explicit CCEditor(CAudioEffect* effect);
    // Ends the fades and joins the fade thread before the back buffer and the tree go. It must
    // not run under Lock, which the fade thread may be waiting for.
    ~CCEditor() override;

    // The rectangle query of a plug-in editor: (0, 0, 640, 650), kept in one process-wide
    // rectangle.
    bool GetRect(CCRect** rect);
    // Makes the child window and the back buffer, then the content; drawing stays off until the
    // main window draws the tree once. False when the child window or the buffer cannot be made.
    bool open(platform::WindowId parent) override;
    // Releases the back buffer and destroys the child window.
    void close() override;

    // The content: what the editor shows and drives. The device model is made once and lives
    // as long as the editor.
    virtual void CreateContent();
    virtual void ResetContent() {}
    virtual void InitContent() {}
    // Every value change that reaches the root of the page tree: parameters to the device
    // model, preferences to the preferences, commands to HandleCommand; and the device tick.
    bool HandleMessage(CCMsg* message) override;
    bool HandleCommand(CCMsg* message);
    // The device set may have changed; the main window calls this under Lock.
    virtual void OnDevicesChanged();
    // A file dropped on the main window; under Lock.
    virtual void LoadDroppedFile(const std::string& path);

    // The ends of the close and minimise commands: posted to the main window, so that they run
    // after the command's own handling (a close waits for an open box to end).
    void RequestClose();
    void RequestMinimise();

    void CopyToScreen(const CCRect& rect) override;
    bool CreateBackBuffer();
    CCRect GetEditorRect() const { return ClientRect; }

    std::unique_ptr<CCBitmap> BackBuffer;
    std::unique_ptr<CCDrawContext> BackContext;
    CCPage* MainPage = nullptr; // owned by the page tree
    uint32_t BackgroundId = MainBackgroundId;
    uint16_t Width = EditorWidth;
    uint16_t Height = EditorHeight;
    CCRect ClientRect{0, 0, EditorWidth, EditorHeight};
    BriskoProcess* DeviceModel = nullptr;
    bool ContentCreated = false;
    CCMainWindow* MainWindowObject = nullptr; // not owned
    std::unique_ptr<CPrefs> Prefs;

private:
    // The page tree goes before the device model it is bound to, the model before the
    // preferences it links to.
    void ReleaseContent();
    CBackPage* GetBackPage() const;
    void StoreFromDialog();
    void OpenFirmwareFile();
    // A preference change the settings store did not keep: told the first time in a run.
    void SavePreference(uint16_t id, int32_t value);
    // Tells, the first time in a run, that the settings store keeps nothing, and why.
    void TellSettingsNotSaved();

    void OnUnclaimedPress(const platform::Event& event) override;
    bool AcceptsWheel() const override;

    std::unique_ptr<BriskoProcess> OwnedModel;
    std::unique_ptr<BackPageLink> PageLink;
    bool SettingsFailureTold = false;
    bool SettingsFailurePending = false;
    // What a backup or restore that the end of the last run cut short left to tell, told at the
    // first tick.
    std::string UnfinishedNote;
};

// What the editor shows and drives.

#include "editor/CCEditor.h"

#include "framework/CCPage.h"

void CCEditor::CreateContent() {
    CCAutoLock lock(Lock);
    if (!MainPage) {
        InitContent();
        ResetContent();
        // Until the main page with its controls exists, the page is the main background alone.
        MainPage = new CCPage(0, ClientRect.left, ClientRect.top, ClientRect.right,
                              ClientRect.bottom, BackgroundId);
        AddChild(MainPage);
    }
    DrawingEnabled = 1;
    ContentCreated = true;
}

void CCEditor::OnDevicesChanged() {
    // Nothing to rescan without a device model.
}

void CCEditor::LoadDroppedFile(const std::string& path) {
    // Nothing loads a file without a device model.
    (void)path;
}

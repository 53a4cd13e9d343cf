#include "editor/CPrefs.h"

#include "editor/CCEditor.h"
#include "framework/controls/CCPotControl.h"
#include "model/EditorIds.h"

CPrefs::CPrefs(CCEditor* editor, platform::SettingsStore* store)
    : CCPreferenceManager(KeyPath, static_cast<CCPageManager*>(editor), store), Editor(editor) {}

void CPrefs::CreatePreferences() {
    const bool topmost = AddPreference(new CCIntPreference(TopmostId, "Topmost", this, 0, 0));
    const bool potControl =
        AddPreference(new CCIntPreference(PotControlId, "Pot Control", this, 1, 0));
    StoreFailed = !topmost || !potControl;
}

void CPrefs::OnPreferenceChanged(CCPreference* preference) {
    if (!preference)
        return;
    const uint16_t id = preference->Id;
    int32_t value = preference->GetInt();
    if (id == PotControlId)
        CCPotControl::SetDragMode(value > 0 ? 1 : 0);
    // The toggle shows what the window does: a stored 2 would show as on (the toggle holds it
    // to its range) while the window stays ordinary.
    if (id == TopmostId)
        value = IsTopmost(value) ? 1 : 0;
    if (!Editor)
        return;
    // Forced: the "Pot Control" toggle lies on a tab that is hidden while the values load.
    CCMsg update(CCMSG_PARAMETER_UPDATE, id, static_cast<uint32_t>(value),
                 static_cast<float>(value), nullptr);
    update.Force = 1;
    Editor->DispatchMessage(&update);
    if (preference->Type == CCPREF_INT) {
        CCMsg changed(CCMSG_PREFERENCE_CHANGED, id, static_cast<uint32_t>(value), 0.0f, nullptr);
        changed.Force = 1;
        Editor->DispatchMessage(&changed);
    }
    if (id == TopmostId) {
        CCMsg topmost(CCMSG_VALUE_CHANGED, CmdTopmost, static_cast<uint32_t>(value), 0.0f, nullptr);
        Editor->DispatchMessage(&topmost);
    }
}

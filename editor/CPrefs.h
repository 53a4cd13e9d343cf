#pragma once

#include <cstdint>

#include "framework/CCPreference.h"

class CCEditor;

// The editor's own preferences in the settings store: "Topmost" keeps the main window above
// all others, "Pot Control" chooses how the knobs follow the mouse. Every load and change is
// shown on the toggles that edit them and takes effect at once.
class CPrefs : public CCPreferenceManager {
public:
    static constexpr const char* KeyPath = "SOFTWARE\\Kestro\\Brisko\\1.00";

    // store: null for the user's settings store.
    explicit CPrefs(CCEditor* editor, platform::SettingsStore* store = nullptr);

    // Adds both preferences and loads them; StoreFailed tells whether the store kept what
    // they wrote back.
    void CreatePreferences() override;
    void OnPreferenceChanged(CCPreference* preference) override;

    // Only a stored 1 means topmost; the toggle and the window both go by this.
    static bool IsTopmost(int32_t value) { return value == 1; }

    CCEditor* Editor = nullptr;
    // A missing value that was written back could not be kept by the settings store.
    bool StoreFailed = false;
};

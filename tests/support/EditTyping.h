#pragma once

#include <cstdint>
#include <string>

#include "framework/CCEditCtrl.h"
#include "platform/Event.h"

// What the keyboard gives an open in-place editor's box, as the desktop would deliver it.
inline void SendToEditor(CCEditCtrl* editor, platform::Event event) {
    event.Window = editor->GetBox()->Window();
    editor->GetBox()->HandleEvent(event);
}

// Types the text, one character event a byte.
inline void TypeInto(CCEditCtrl* editor, const std::string& text) {
    for (char c : text) {
        platform::Event event;
        event.Type = platform::EventType::Character;
        event.Character = static_cast<unsigned char>(c);
        SendToEditor(editor, event);
    }
}

// Presses a key (a Windows virtual-key code).
inline void PressKey(CCEditCtrl* editor, uint32_t key) {
    platform::Event event;
    event.Type = platform::EventType::KeyDown;
    event.Key = key;
    SendToEditor(editor, event);
}

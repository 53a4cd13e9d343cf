#include "editor/CAudioEffect.h"

#include <exception>

#include "editor/CCEditor.h"

CAudioEffect::CAudioEffect() : Editor(std::make_unique<CCEditor>(this)) {}

CAudioEffect::CAudioEffect(const EditorFactory& makeEditor)
    : Editor(makeEditor ? makeEditor(this) : std::make_unique<CCEditor>(this)) {}

CAudioEffect::~CAudioEffect() = default;

std::unique_ptr<CAudioEffect> CAudioEffect::Create(const EditorFactory& makeEditor) {
    try {
        auto effect = std::make_unique<CAudioEffect>(makeEditor);
        if (!effect->Editor || !effect->Editor->Fader.IsRunning())
            return nullptr;
        return effect;
    } catch (const std::exception&) {
        // The fade thread could not start, or memory ran out: there is no editor to show.
        return nullptr;
    }
}

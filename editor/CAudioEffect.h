#pragma once

#include <functional>
#include <memory>

class CCEditor;

// The plug-in object. No plug-in host exists: it is there only to own the editor, which its
// constructor creates.
class CAudioEffect {
public:
    using EditorFactory = std::function<std::unique_ptr<CCEditor>(CAudioEffect*)>;

    CAudioEffect();
    // Tests hand in an editor of their own making.
    explicit CAudioEffect(const EditorFactory& makeEditor);
    ~CAudioEffect();
    CAudioEffect(const CAudioEffect&) = delete;
    CAudioEffect& operator=(const CAudioEffect&) = delete;

    // The plug-in object with its editor, or null when the editor cannot run (its fade thread
    // could not start, or memory ran out).
    static std::unique_ptr<CAudioEffect> Create(const EditorFactory& makeEditor = nullptr);

    CCEditor* GetEditor() const { return Editor.get(); }

private:
    std::unique_ptr<CCEditor> Editor;
};

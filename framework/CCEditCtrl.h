#pragma once

#include <cstdint>
#include <memory>

#include "platform/modal/TextEditBox.h"

class CCPageManager;
class CCPageObject;

// The in-place text editor: a one-line edit box of the platform laid over a field. It ends by
// Return (commit), Escape (cancel) or the loss of the keyboard focus (commit), and its owner
// hears of it through exactly one message: CCMSG_EDIT_COMMITTED with the committed text, or
// CCMSG_EDIT_CANCELLED.
//
// From the constructor on the page manager owns the editor and deletes it once it has closed and
// none of its own code is running any more.
class CCEditCtrl {
public:
    static constexpr uint32_t TextSize = 128;

    CCEditCtrl();
    CCEditCtrl(uint32_t tag, int32_t left, int32_t top, int32_t right, int32_t bottom,
               CCPageObject* owner, const char* initialText, uint16_t maxLength, bool password);
    // Sends CCMSG_EDIT_CANCELLED when the owner has not heard of the editor's end yet.
    virtual ~CCEditCtrl();
    CCEditCtrl(const CCEditCtrl&) = delete;
    CCEditCtrl& operator=(const CCEditCtrl&) = delete;

    // Opens an editor as the constructor does and reports whether its box exists. When it could
    // not be made, the owner gets its CCMSG_EDIT_CANCELLED at once and nothing is left behind.
    static bool Open(uint32_t tag, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     CCPageObject* owner, const char* initialText, uint16_t maxLength,
                     bool password);

    bool Create(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool Commit();
    void Close();
    void CloseNoCommit();
    void SendCancel();
    const char* GetText();

    bool IsClosed() const { return Closed; }
    bool HasWindow() const { return Box != nullptr; }
    // True while the editor's own code is on the stack (its box's end handling).
    bool IsBusy() const { return BusyDepth > 0; }
    CCPageObject* GetOwner() const { return Owner; }
    // The owner is leaving the tree: it hears nothing more.
    void DetachOwner() { Owner = nullptr; }
    platform::TextEditBox* GetBox() const { return Box.get(); }

private:
    void OnBoxEnd(platform::TextEditEnd end);
    // Destroys the box; the handle is forgotten first, so that a close nested in the box's
    // destruction finds nothing left to destroy.
    void DestroyBox();
    // After a close: the cancel, when nothing was committed.
    void Finish();

    char Text[TextSize] = {};
    char EditBuffer[TextSize] = {};
    uint16_t MaxLength = 0;
    bool Closed = false;
    CCPageObject* Owner = nullptr;
    uint32_t Tag = 0;
    bool Committed = false;
    bool Password = false;
    std::unique_ptr<platform::TextEditBox> Box;
    CCPageManager* Manager = nullptr;
    bool Notified = false;
    bool Adopted = false;
    int BusyDepth = 0;
};

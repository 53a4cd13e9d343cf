/*
 * Lays a platform text box over a page object's field and turns the way the box ends into a
 * message to that object. The constructor closes the editor the page manager has open, creates the
 * box and registers with the manager; the box later reports its end through OnBoxEnd, which
 * commits or cancels. Committed and Notified record that the owner has been told, so nested closes
 * stay silent, and BusyDepth counts the editor's functions still running.
 */
#include "framework/CCEditCtrl.h"

#include <algorithm>
#include <cstring>

#include "base/CCMsg.h"
#include "framework/CCPageManager.h"

namespace {

// Marks the editor's own code as running, so that a handler it calls (the owner's, reached with
// CCMSG_EDIT_COMMITTED or CCMSG_EDIT_CANCELLED) cannot have it deleted under it.
class BusyScope {
public:
    explicit BusyScope(int& depth) : Depth(depth) { ++Depth; }
    ~BusyScope() { --Depth; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& Depth;
};

void CopyBounded(char* destination, const char* source) {
    // Clearing the whole buffer and copying at most 127 bytes leaves a terminating zero in place;
    // a null source gives an empty text.
    std::memset(destination, 0, CCEditCtrl::TextSize);
    if (source)
        std::strncpy(destination, source, CCEditCtrl::TextSize - 1);
}

} // namespace

CCEditCtrl::CCEditCtrl() = default;

CCEditCtrl::CCEditCtrl(uint32_t tag, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       CCPageObject* owner, const char* initialText, uint16_t maxLength,
                       bool password)
    : MaxLength(maxLength), Owner(owner), Tag(tag), Password(password) {
    CopyBounded(Text, initialText);
    Manager = owner ? owner->GetManager() : nullptr;
    // The open editor closes (and its field hears of it) before this one's box takes the focus.
    if (Manager && Manager->EditControl)
        Manager->CloseEditControl();
    if (Create(left, top, right, bottom)) {
        Manager->EditControl = this;
    } else if (Manager) {
        // The manager deletes it at its next safe point, and the field gets its
        // CCMSG_EDIT_CANCELLED then.
        Closed = true;
        Adopted = true;
        Manager->RetireEditControl(this);
    }
}

CCEditCtrl::~CCEditCtrl() {
    if (!Committed && !Notified)
        SendCancel();
}

bool CCEditCtrl::Open(uint32_t tag, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      CCPageObject* owner, const char* initialText, uint16_t maxLength,
                      bool password) {
    auto* editor =
        new CCEditCtrl(tag, left, top, right, bottom, owner, initialText, maxLength, password);
    if (editor->HasWindow())
        return true;
    // Adopted means the manager already holds the editor for deletion, so only the cancel is sent
    // here. Without a manager this pointer is the only one, and the destructor sends the cancel.
    if (editor->Adopted) {
        editor->Finish();
    } else {
        delete editor;
    }
    return false;
}

bool CCEditCtrl::Create(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!Manager || Manager->Window == platform::NoWindow)
        return false;
    platform::TextEditBoxDesc desc;
    desc.Owner = Manager->Window;
    // A tiny field still gets a box of minimum size: left 10 and right 20 give a right edge of 10
    // + 16 = 26.
    desc.Area = {left, top, left + std::max(right - left, 16), top + std::max(bottom - top, 17)};
    desc.Text = Text;
    desc.Limit = MaxLength;
    desc.Password = Password;
    switch (Owner->TextAlign) {
    case 1:
        desc.Align = platform::TextAlign::Right;
        break;
    case 2:
        desc.Align = platform::TextAlign::Center;
        break;
    default:
        desc.Align = platform::TextAlign::Left;
        break;
    }
    desc.FontHeight = 10;
    Box = platform::TextEditBox::Open(desc, [this](platform::TextEditEnd end) { OnBoxEnd(end); });
    return Box != nullptr;
}

void CCEditCtrl::OnBoxEnd(platform::TextEditEnd end) {
    // The box reports from its own event handling, outside the editor window's procedure: the
    // owner is reached under the page manager's lock like every other path into the tree.
    CCAutoLock lock(Manager ? &Manager->Lock : nullptr);
    BusyScope busy(BusyDepth);
    switch (end) {
    case platform::TextEditEnd::Commit:
        // Sends the text while the box still exists; Committed then makes the repeated Commit in
        // Close return at once.
        Commit();
        [[fallthrough]];
    case platform::TextEditEnd::FocusLost:
        if (Manager && Manager->EditControl == this)
            Manager->CloseEditControl();
        else
            Close();
        break;
    case platform::TextEditEnd::Cancel:
        CloseNoCommit();
        break;
    }
}

const char* CCEditCtrl::GetText() {
    std::memset(EditBuffer, 0, TextSize);
    if (Box) {
        const std::string text = Box->GetText();
        std::strncpy(EditBuffer, text.c_str(), TextSize - 1);
    }
    return EditBuffer;
}

bool CCEditCtrl::Commit() {
    BusyScope busy(BusyDepth);
    if (Committed || !Owner)
        return true;
    GetText();
    // Empty text, here or after trimming, leaves Committed false, so Finish reports a cancel
    // instead.
    if (EditBuffer[0] == 0)
        return true;
    // Control characters become spaces before the trim, so a tab, "ab" and a line break end up as
    // "ab"; bytes from 128 up are kept.
    for (char& c : EditBuffer) {
        const auto code = static_cast<unsigned char>(c);
        if (code != 0 && (code < 32 || code == 127))
            c = ' ';
    }
    const char* begin = EditBuffer;
    while (*begin == ' ')
        ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ')
        --end;
    if (end == begin)
        return true;
    std::memset(Text, 0, TextSize);
    std::memcpy(Text, begin, static_cast<size_t>(end - begin));
    CCMsg message(CCMSG_EDIT_COMMITTED, Tag, static_cast<void*>(Text));
    // Set before the call, so that a close started by the owner's handler neither commits again
    // nor sends a cancel.
    Committed = true;
    Owner->Receive(&message);
    return true;
}

void CCEditCtrl::DestroyBox() {
    std::unique_ptr<platform::TextEditBox> box = std::move(Box);
    box.reset();
}

void CCEditCtrl::Finish() {
    if (Committed || Notified)
        return;
    Notified = true;
    SendCancel();
}

void CCEditCtrl::Close() {
    BusyScope busy(BusyDepth);
    if (!Closed) {
        // Marked before Commit, so that a Close from the owner's handler skips the commit. Commit
        // must precede DestroyBox because GetText reads from the box.
        Closed = true;
        Commit();
    }
    DestroyBox();
    Finish();
}

void CCEditCtrl::CloseNoCommit() {
    BusyScope busy(BusyDepth);
    if (Closed)
        return;
    Closed = true;
    DestroyBox();
    Finish();
}

void CCEditCtrl::SendCancel() {
    BusyScope busy(BusyDepth);
    if (!Owner)
        return;
    CCMsg message(CCMSG_EDIT_CANCELLED, Tag);
    Owner->Receive(&message);
}

/*
 * Keeps the text, caret and selection of a one-line edit box without touching any window. Text
 * enters through SetText, Insert and HandleCharacter, and on each path it passes through Clean and
 * is cut to the limit. HandleKey turns key codes into caret moves, edits and clipboard calls. The
 * selection is whatever lies between Anchor and CaretPos; an insertion or deletion that changes
 * the text leaves the two equal, and both stay within Content.
 */
#include "platform/modal/TextEdit.h"

#include <algorithm>

namespace platform {

namespace {
constexpr size_t BoxCapacity = 0xFFFF;
constexpr uint32_t KeyBack = 8, KeyReturn = 13, KeyEscape = 27, KeyEnd = 35, KeyHome = 36,
                   KeyLeft = 37, KeyRight = 39, KeyDelete = 46;
} // namespace

TextEditModel::TextEditModel(size_t limit, bool password)
    : MaxLength(limit == 0 ? BoxCapacity : limit), IsPassword(password) {}

std::string TextEditModel::Clean(std::string_view text) const {
    std::string clean;
    for (const char ch : text) {
        // Where plain char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters, turning into blanks instead of being dropped.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F)
            clean += ch;
        else if (c < 0x20 || c == 0x7F)
            clean += ' ';
        // Bytes from 0x80 up belong to characters the pedal cannot store: dropped.
    }
    return clean;
}

void TextEditModel::SetText(std::string_view text) {
    Content = Clean(text);
    // Cut after cleaning, so dropped bytes do not count against the limit.
    if (Content.size() > MaxLength)
        Content.resize(MaxLength);
    // This also moves caret and anchor onto the new text; positions kept from a longer one could
    // lie past its end.
    SelectAll();
}

std::string TextEditModel::DisplayText() const {
    return IsPassword ? std::string(Content.size(), '*') : Content;
}

std::string TextEditModel::SelectedText() const {
    return Content.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TextEditModel::SetCaret(size_t position, bool extend) {
    CaretPos = std::min(position, Content.size());
    if (!extend)
        Anchor = CaretPos;
}

void TextEditModel::SelectAll() {
    Anchor = 0;
    CaretPos = Content.size();
}

void TextEditModel::EraseSelection() {
    const size_t start = SelectionStart();
    Content.erase(start, SelectionEnd() - start);
    CaretPos = Anchor = start;
}

bool TextEditModel::Insert(std::string_view typed) {
    std::string clean = Clean(typed);
    // The selection is about to go, so its length counts as free. With a limit of 5 and "bc"
    // selected in "abcd", room is 5 - (4 - 2) = 3: typing "wxyz" gives "awxyd" with the caret at
    // 4. Content never exceeds MaxLength, so the subtraction cannot wrap.
    const size_t room = MaxLength - (Content.size() - (SelectionEnd() - SelectionStart()));
    if (clean.size() > room)
        clean.resize(room);
    // Typing into a full box, or pasting nothing, leaves text and selection alone.
    if (clean.empty())
        return false;
    EraseSelection();
    Content.insert(CaretPos, clean);
    CaretPos = Anchor = CaretPos + clean.size();
    return true;
}

bool TextEditModel::Backspace() {
    if (HasSelection()) {
        EraseSelection();
        return true;
    }
    if (CaretPos == 0)
        return false;
    // The caret steps back first and then names the character to erase: "abc" with the caret at 2
    // loses index 1 and becomes "ac", caret 1. Anchor has to follow, or a selection would appear.
    Content.erase(--CaretPos, 1);
    Anchor = CaretPos;
    return true;
}

bool TextEditModel::DeleteForward() {
    if (HasSelection()) {
        EraseSelection();
        return true;
    }
    if (CaretPos >= Content.size())
        return false;
    Content.erase(CaretPos, 1);
    return true;
}

TextEditKey TextEditModel::HandleKey(uint32_t key, bool shift, bool ctrl,
                                     const std::function<std::string()>& getClipboard,
                                     const std::function<void(const std::string&)>& setClipboard) {
    switch (key) {
    case KeyReturn:
        return TextEditKey::Commit;
    case KeyEscape:
        return TextEditKey::Cancel;
    case KeyBack:
        Backspace();
        return TextEditKey::Handled;
    case KeyDelete:
        DeleteForward();
        return TextEditKey::Handled;
    case KeyLeft:
        // Without Shift, an arrow collapses the selection to its near end instead of moving one
        // further: with 2 to 5 selected, Left goes to 2 and Right to 5.
        if (HasSelection() && !shift)
            SetCaret(SelectionStart(), false);
        else
            SetCaret(CaretPos == 0 ? 0 : CaretPos - 1, shift);
        return TextEditKey::Handled;
    case KeyRight:
        if (HasSelection() && !shift)
            SetCaret(SelectionEnd(), false);
        else
            SetCaret(CaretPos + 1, shift);
        return TextEditKey::Handled;
    case KeyHome:
        SetCaret(0, shift);
        return TextEditKey::Handled;
    case KeyEnd:
        SetCaret(Content.size(), shift);
        return TextEditKey::Handled;
    default:
        break;
    }
    // Plain letters are left alone here; their text arrives separately through HandleCharacter.
    if (!ctrl)
        return TextEditKey::Ignored;
    switch (key) {
    case 'A':
        SelectAll();
        return TextEditKey::Handled;
    case 'C':
    case 'X':
        if (IsPassword || !HasSelection())
            return TextEditKey::Handled;
        if (setClipboard)
            setClipboard(SelectedText());
        if (key == 'X')
            EraseSelection();
        return TextEditKey::Handled;
    case 'V':
        if (getClipboard)
            Insert(getClipboard());
        return TextEditKey::Handled;
    default:
        return TextEditKey::Ignored;
    }
}

bool TextEditModel::HandleCharacter(uint32_t codePoint) {
    // A typed Tab enters the box as a pasted one does: as a blank.
    if (codePoint == '\t')
        codePoint = ' ';
    // Rejected before Insert, because Clean would turn a control character into a blank and
    // Backspace or Return would type one.
    if (codePoint < 0x20 || codePoint >= 0x7F)
        return false;
    const char c = static_cast<char>(codePoint);
    return Insert(std::string_view(&c, 1));
}

} // namespace platform

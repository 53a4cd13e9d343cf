#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class TextAlign { Left, Right, Center };

// What a key did to the edit box as a whole.
enum class TextEditKey { Handled, Ignored, Commit, Cancel };

// The state of a one-line edit box, apart from any window: the text, the caret, the selection
// and the rules for what may be typed. The pedal and the files hold single bytes, so the box
// takes printable ASCII only; anything else that arrives (a pasted tab or line break) becomes a
// blank when it is a control character and is dropped otherwise.
class TextEditModel {
public:
    // A limit of 0 means as much as the box can hold.
    explicit TextEditModel(size_t limit = 0, bool password = false);

    // Replaces the text (cleaned and cut to the limit) and selects all of it.
    void SetText(std::string_view text);
    const std::string& Text() const { return Content; }
    // The text as the box shows it: one '*' per character in password mode.
    std::string DisplayText() const;

    size_t Limit() const { return MaxLength; }
    bool Password() const { return IsPassword; }

    size_t Caret() const { return CaretPos; }
    size_t SelectionStart() const { return std::min(Anchor, CaretPos); }
    size_t SelectionEnd() const { return std::max(Anchor, CaretPos); }
    bool HasSelection() const { return Anchor != CaretPos; }
    std::string SelectedText() const;

    // Moves the caret to position (clamped); with extend the selection's other end stays.
    void SetCaret(size_t position, bool extend);
    void SelectAll();

    // Types text at the caret in place of the selection; what does not fit the limit is left
    // out. Returns true when the text changed.
    bool Insert(std::string_view typed);
    bool Backspace();
    bool DeleteForward();

    // Keys by their Windows virtual-key codes: Return commits, Escape cancels, arrows, Home,
    // End, Backspace and Delete edit, Ctrl+A/C/X/V select and use the clipboard (never in
    // password mode, where the text must not leave the box).
    TextEditKey HandleKey(uint32_t key, bool shift, bool ctrl,
                          const std::function<std::string()>& getClipboard,
                          const std::function<void(const std::string&)>& setClipboard);

    // A typed character (a Unicode code point); a Tab types a blank. True when the text changed.
    bool HandleCharacter(uint32_t codePoint);

private:
    std::string Clean(std::string_view text) const;
    void EraseSelection();

    std::string Content;
    size_t MaxLength;
    bool IsPassword;
    size_t CaretPos = 0;
    size_t Anchor = 0;
};

} // namespace platform

/*
 * Drives the text editing model directly, with no window: keys go through a small clipboard
 * helper, characters go to HandleCharacter, and the tests then read back text, caret and
 * selection. Keys and typed characters are separate inputs, so a copy, cut or paste is a letter
 * key with ctrl set. SetText leaves the whole text selected, and several tests start from that
 * selection.
 */
#include "platform/Event.h"
#include "platform/modal/TextEdit.h"

#include <gtest/gtest.h>

#include <string>

using platform::TextEditKey;
using platform::TextEditModel;
namespace vk = platform::vk;

namespace {

// Content is what a paste reads and what a copy or cut writes, so a test can preset it or inspect
// it afterwards.
struct Clipboard {
    std::string Content;
    TextEditKey Key(TextEditModel& model, uint32_t key, bool shift = false, bool ctrl = false) {
        return model.HandleKey(
            key, shift, ctrl, [this] { return Content; },
            [this](const std::string& text) { Content = text; });
    }
};

void Type(TextEditModel& model, const std::string& text) {
    // The cast keeps a byte above 0x7F from becoming a negative number where char is signed.
    for (const char c : text)
        model.HandleCharacter(static_cast<unsigned char>(c));
}

} // namespace

TEST(TextEditModel, OpensWithEverythingSelectedAndTypingReplacesIt) {
    TextEditModel model(20);
    model.SetText("Clean Tone");
    EXPECT_EQ(model.SelectionStart(), 0u);
    EXPECT_EQ(model.SelectionEnd(), 10u);
    // The "L" replaces the ten selected characters and the other three follow at the caret, which
    // ends at 4.
    Type(model, "Lead");
    EXPECT_EQ(model.Text(), "Lead");
    EXPECT_FALSE(model.HasSelection());
    EXPECT_EQ(model.Caret(), 4u);
}

TEST(TextEditModel, CaretMovesSelectsAndDeletes) {
    Clipboard clip;
    TextEditModel model;
    model.SetText("abcdef");
    // Home puts the caret at 0 and Right at 1; two shifted steps then extend to 3, so bytes 1 and
    // 2 are selected.
    clip.Key(model, vk::Home);
    clip.Key(model, vk::Right);
    clip.Key(model, vk::Right, true);
    clip.Key(model, vk::Right, true);
    EXPECT_EQ(model.SelectedText(), "bc");
    clip.Key(model, vk::Delete);
    EXPECT_EQ(model.Text(), "adef");
    clip.Key(model, vk::End);
    clip.Key(model, vk::Back);
    EXPECT_EQ(model.Text(), "ade");
    // Left with a selection goes to its start; Backspace at the start does nothing.
    clip.Key(model, vk::Home, true);
    EXPECT_EQ(model.SelectedText(), "ade");
    clip.Key(model, vk::Left);
    EXPECT_EQ(model.Caret(), 0u);
    clip.Key(model, vk::Back);
    EXPECT_EQ(model.Text(), "ade");
    EXPECT_EQ(clip.Key(model, vk::Return), TextEditKey::Commit);
    EXPECT_EQ(clip.Key(model, vk::Escape), TextEditKey::Cancel);
}

TEST(TextEditModel, LimitCountsBytesAndStopsTypingAndPasting) {
    Clipboard clip;
    TextEditModel model(3);
    model.SetText("abcdef");
    EXPECT_EQ(model.Text(), "abc");
    clip.Key(model, vk::End);
    Type(model, "x");
    EXPECT_EQ(model.Text(), "abc");
    // A paste over a selection takes what fits in place of it.
    clip.Content = "WXYZ";
    // From caret 3 this selects "c". Replacing it leaves two bytes and room for one, so just the
    // "W" of "WXYZ" enters.
    clip.Key(model, vk::Left, true);
    clip.Key(model, 'V', false, true);
    EXPECT_EQ(model.Text(), "abW");
}

TEST(TextEditModel, OnlyPrintableAsciiEnters) {
    Clipboard clip;
    TextEditModel model;
    model.SetText("");
    Type(model, "a~");
    model.HandleCharacter(0xE9); // e acute
    model.HandleCharacter(0x20AC);
    model.HandleCharacter(0x7F);
    model.HandleCharacter(0x0A);
    EXPECT_EQ(model.Text(), "a~");
    // A typed Tab is a blank, as in a pasted text.
    EXPECT_TRUE(model.HandleCharacter(9));
    EXPECT_EQ(model.Text(), "a~ ");
    model.Backspace();
    // Pasted text: control characters become blanks, other bytes above 0x7F are dropped.
    clip.Content = "b\tc\nd\xC3\xA9"
                   "e";
    // The literal is split before "e" because a hex escape would otherwise take that letter as a
    // further digit.
    clip.Key(model, 'V', false, true);
    EXPECT_EQ(model.Text(), "a~b c de");
}

TEST(TextEditModel, ClipboardCopiesCutsAndPastes) {
    Clipboard clip;
    TextEditModel model;
    model.SetText("Preset");
    clip.Key(model, 'C', false, true);
    EXPECT_EQ(clip.Content, "Preset");
    clip.Key(model, vk::End);
    clip.Key(model, vk::Left, true);
    clip.Key(model, vk::Left, true);
    clip.Key(model, 'X', false, true);
    EXPECT_EQ(clip.Content, "et");
    EXPECT_EQ(model.Text(), "Pres");
    clip.Key(model, vk::Home);
    // Home has dropped the selection, so the paste inserts "et" at 0 and replaces nothing.
    clip.Key(model, 'V', false, true);
    EXPECT_EQ(model.Text(), "etPres");
    clip.Key(model, 'A', false, true);
    EXPECT_EQ(model.SelectedText(), "etPres");
}

TEST(TextEditModel, PasswordShowsStarsAndKeepsTheTextInTheBox) {
    Clipboard clip;
    // A limit of 0 does not cut the text: the six characters stay.
    TextEditModel model(0, true);
    model.SetText("secret");
    EXPECT_EQ(model.DisplayText(), "******");
    EXPECT_EQ(model.Text(), "secret");
    clip.Content = "unchanged";
    // The text is still selected from SetText, so copy and cut have something to take and must
    // refuse it; the cut must not delete it either.
    clip.Key(model, 'C', false, true);
    clip.Key(model, 'X', false, true);
    EXPECT_EQ(clip.Content, "unchanged");
    EXPECT_EQ(model.Text(), "secret");
}

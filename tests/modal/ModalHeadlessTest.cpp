/*
 * Runs file dialogs, message boxes, popup menus and the text edit box on the headless backend. The
 * modal calls return only once they are answered, so a test queues its answers first, makes the
 * call, and then reads back the recorded requests. Some tests switch to real chooser programs and
 * steer them through PATH, with shell scripts standing in for zenity. The edit box is not modal
 * here: its tests inject keys, text or events and dispatch them, and the box reports its end
 * through a callback.
 */
#include "framework/CCPlatform.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/ModalScript.h"
#include "platform/modal/PopupMenu.h"
#include "platform/modal/TextEditBox.h"
#include "tests/modal/Fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

using services_test::BriskoName;

// The dialogs take the number of types as a separate argument, so it has to match the array
// passed: 1 for Preset, 2 for Both.
const char* const Preset[] = {"brisko"};
const char* const Both[] = {"brisko", "brisko_all"};

// Gives each test a running headless backend, a main window as owner and an empty folder on disk.
struct Modal : ::testing::Test {
    ScopedBackend Backend{BackendKind::Headless};
    WindowId Main = NoWindow;
    fs::path Folder;

    void SetUp() override {
        ASSERT_TRUE(Backend.Ok());
        // Script, records and name source are reached through free functions and outlive the
        // fixture object, so they are reset both before and after each test.
        headless::ResetModalScript();
        SetApplicationNameSource(BriskoName);
        Main = CreateWindow(WindowDesc{WindowKind::Main, "Main", 100, 50, 640, 650});
        // Process id and test name keep runs at the same time, and tests in the same run, out of
        // each other's files.
        Folder = fs::temp_directory_path() /
                 ("services-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override {
        headless::ResetModalScript();
        SetApplicationNameSource(nullptr);
        fs::remove_all(Folder);
    }
    // Only the existence of the file counts; its content is filler.
    void Touch(const std::string& name) { std::ofstream(Folder / name) << "x"; }
    std::string In(const std::string& name) const { return (Folder / name).string(); }
    // An accepted dialog in the test's folder. Without a typed name the offered one stays in the
    // box, as if the user had just pressed the button.
    headless::FileDialogAnswer Answer(std::optional<std::string> typed, uint32_t type = 0) const {
        return {std::move(typed), type, true, Folder.string()};
    }
};

} // namespace

TEST_F(Modal, SaveAppendsTheDefaultExtensionAndRecordsTheRequest) {
    headless::ScriptFileDialog(Answer(std::nullopt));
    // The slash is cleaned away before the dialog sees the name: "Clean/Tone" is offered as
    // "CleanTone" and comes back as a full path with ".brisko" added.
    std::string file = "Clean/Tone";
    // The string goes in as the suggested name and comes out as the chosen path; it is written
    // only when the call returns true.
    ASSERT_TRUE(SaveFileDialog(Main, "Export Preset", Preset, Preset, 1, nullptr, file, true));
    EXPECT_EQ(file, In("CleanTone.brisko"));
    const auto calls = headless::FileDialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Mode, FileDialogMode::Save);
    EXPECT_EQ(calls[0].Owner, Main);
    EXPECT_EQ(calls[0].Title, "Export Preset");
    EXPECT_EQ(calls[0].OfferedName, "CleanTone");
    EXPECT_EQ(calls[0].DefaultExtension, "brisko");
    EXPECT_EQ(calls[0].Types, (std::vector<FileDialogType>{{"brisko (*.brisko)", "*.brisko"}}));
    // The next dialog starts in the folder of this choice.
    headless::ScriptFileDialog({std::nullopt, 0, false, ""});
    std::string again;
    EXPECT_FALSE(OpenFileDialog(Main, "Load File", Both, Both, 2, nullptr, again, true));
    EXPECT_EQ(headless::FileDialogCalls().at(1).StartFolder, Folder.string());
}

TEST_F(Modal, OverwriteIsAskedForTheNameWithTheAppendedExtension) {
    // Only the name with its extension exists. The user types "x", so the question appears only if
    // the extension is appended before the check.
    Touch("x.brisko");
    headless::ScriptFileDialog(Answer("x"));
    // No brings the dialog back and Yes lets the save go through, so two dialog answers and two
    // box answers are queued in turn.
    headless::ScriptMessageBox(BoxAnswer::No);
    headless::ScriptFileDialog(Answer(std::nullopt)); // the dialog comes back with that name
    headless::ScriptMessageBox(BoxAnswer::Yes);
    std::string file;
    ASSERT_TRUE(SaveFileDialog(Main, "Save All (backup)", Preset, Preset, 1, nullptr, file, true));
    EXPECT_EQ(file, In("x.brisko"));
    const auto boxes = headless::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "x.brisko already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes[0].Style, BoxStyle::YesNoInfo);
    // The second dialog offers the completed name, and the result above shows that the extension
    // is not added a second time.
    EXPECT_EQ(headless::FileDialogCalls().at(1).OfferedName, "x.brisko");

    // A name that does not exist yet is not asked about; cancelling leaves the buffer alone.
    headless::ScriptFileDialog({"y", 0, false, Folder.string()});
    std::string kept = "kept";
    EXPECT_FALSE(SaveFileDialog(Main, "Export Preset", Preset, Preset, 1, nullptr, kept, true));
    EXPECT_EQ(kept, "kept");
    // The record runs on over the whole test, so an unchanged 2 means that no further question was
    // asked.
    EXPECT_EQ(headless::MessageBoxCalls().size(), 2u);
}

TEST_F(Modal, TypeChangeSwapsTheExtensionOfTheName) {
    // Picking type 2 turns "x.brisko" into "x.brisko_all". The default extension then adds
    // nothing, because the name already ends in one of the offered types.
    headless::ScriptFileDialog(Answer(std::nullopt, 2));
    std::string file = "x.brisko";
    ASSERT_TRUE(SaveFileDialog(Main, "Save", Both, Both, 2, nullptr, file, true));
    EXPECT_EQ(file, In("x.brisko_all"));
}

TEST_F(Modal, OpenNeedsAnExistingFileAndEmptiesTheNameWithoutRemember) {
    Touch("p.brisko");
    std::string file = "old";
    // A name that is not found leads to an error box and then to the dialog again, so the one call
    // below uses up both answers.
    headless::ScriptFileDialog(Answer("missing"));
    headless::ScriptFileDialog(Answer("p")); // the default extension finds p.brisko
    std::string directory;
    ASSERT_TRUE(OpenFileDialog(Main, "Load File", Both, Both, 2, &directory, file, false));
    EXPECT_EQ(file, In("p.brisko"));
    // Without remember the incoming "old" is not offered; the dialog starts with an empty name.
    EXPECT_EQ(headless::FileDialogCalls().at(0).OfferedName, "");
    const auto boxes = headless::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Style, BoxStyle::OkError);
    EXPECT_NE(boxes[0].Text.find("missing"), std::string::npos);
    // The directory is written only when the caller asks to remember.
    EXPECT_EQ(directory, "");
    headless::ScriptFileDialog(Answer("p.brisko"));
    // With remember the same call offers the incoming name and fills in the folder, without a
    // slash at its end.
    file = "p.brisko";
    ASSERT_TRUE(OpenFileDialog(Main, "Load File", Both, Both, 2, &directory, file, true));
    EXPECT_EQ(headless::FileDialogCalls().back().OfferedName, "p.brisko");
    EXPECT_EQ(directory, Folder.string());
}

TEST_F(Modal, WithoutAChooserProgramAnErrorNamesThePackage) {
    // From here on the dialog is looked for among the programs in PATH instead of being answered
    // by the script.
    headless::UseChooserPrograms(true);
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test's folder is empty, so neither program can be found there.
    setenv("PATH", Folder.c_str(), 1);
    std::string file;
    EXPECT_FALSE(OpenFileDialog(Main, "Load File", Both, Both, 2, nullptr, file, true));
    // PATH belongs to the whole process. It is put back before the assertions, since a failing
    // ASSERT leaves the test at once and would hand the changed value to the tests that follow.
    setenv("PATH", oldPath.c_str(), 1);
    const auto boxes = headless::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Brisko Error");
    EXPECT_EQ(boxes[0].Style, BoxStyle::OkError);
    EXPECT_EQ(boxes[0].Text, "No file dialog can be shown: neither zenity nor kdialog is "
                             "installed.\n\nInstall the package \"zenity\" (or \"kdialog\") "
                             "and try again.");
    // The same box, not a silent nothing, for a save and with an empty PATH.
    setenv("PATH", "", 1);
    EXPECT_FALSE(SaveFileDialog(Main, "Export Preset", Preset, Preset, 1, nullptr, file, true));
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(headless::MessageBoxCalls().size(), 2u);
    EXPECT_EQ(headless::MessageBoxCalls()[1].Text, boxes[0].Text);
}

TEST_F(Modal, StandInZenityGetsEveryArgumentAsItsOwn) {
    // The stand-in writes each argument on its own line and answers with a path.
    const fs::path bin = Folder / "bin";
    fs::create_directories(bin);
    const fs::path record = Folder / "argv.txt";
    {
        // The inner block closes the stream before the script is run. Until then the text may
        // still sit in the buffer, and Linux refuses to execute a file that is open for writing.
        std::ofstream script(bin / "zenity");
        // The script does three things: it records its arguments one per line, leaves the file
        // "leaked" if its own shell process has descriptor 200 open, and prints a path as its
        // answer. The quoted "$@" keeps an argument with blanks in one piece.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << record.string() << "'\n[ -e /proc/$$/fd/200 ] && echo leaked > '"
               << (Folder / "leaked").string() << "'\necho '" << In("chosen") << "'\n";
    }
    // Sets the execute bit, which a newly written file does not have.
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    // A descriptor of ours that is not close-on-exec must not reach the chooser.
    const int ours = dup2(STDERR_FILENO, 200);
    ASSERT_EQ(ours, 200);
    headless::UseChooserPrograms(true);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder comes first so that it is found before an installed zenity; the rest
    // stays in place for everything else.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    // The quote, the blank and the $(...) would each change if a shell took this name apart.
    std::string file = "it's $(true)";
    std::string directory = Folder.string();
    const bool chosen =
        SaveFileDialog(Main, "Export Preset", Preset, Preset, 1, &directory, file, true);
    // Both steps undo changes to the process and so come before the first ASSERT.
    setenv("PATH", oldPath.c_str(), 1);
    close(ours);
    ASSERT_TRUE(chosen);
    // The script answered without an extension, so the default one is appended to a chooser's
    // answer just as to a typed name.
    EXPECT_EQ(file, In("chosen.brisko"));
    EXPECT_FALSE(fs::exists(Folder / "leaked"));
    std::ifstream in(record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    // "$@" leaves out the program name, so the list begins with the first option. The start path
    // is the passed directory joined with the suggested name.
    EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--save", "--title=Export Preset",
                                              "--filename=" + In("it's $(true)"),
                                              "--file-filter=brisko (*.brisko) | *.brisko"}));
}

TEST_F(Modal, ChooserCancelIsQuietAndItsFailureIsReported) {
    const fs::path bin = Folder / "bin";
    fs::create_directories(bin);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    headless::UseChooserPrograms(true);
    // Status 1 is how zenity reports a cancel; 5 stands for an ending that is neither a choice nor
    // a cancel. Both return false and keep the buffer, but only 5 may raise a box.
    for (const int status : {1, 5}) {
        {
            std::ofstream script(bin / "zenity");
            script << "#!/bin/sh\nexit " << status << "\n";
        }
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        std::string file = "kept";
        EXPECT_FALSE(SaveFileDialog(Main, "Export Preset", Preset, Preset, 1, nullptr, file, true));
        EXPECT_EQ(file, "kept");
    }
    setenv("PATH", oldPath.c_str(), 1);
    const auto boxes = headless::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u); // only the failure
    EXPECT_EQ(boxes[0].Caption, "Brisko Error");
    EXPECT_NE(boxes[0].Text.find("zenity ended with status 5"), std::string::npos);
}

TEST_F(Modal, ANameWithALineBreakFromTheChooserIsTold) {
    const fs::path bin = Folder / "bin";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "zenity");
        // printf repeats its format for each argument, so the output is the path up to "two", a
        // line break, "lines.brisko" and a final line break. The final one belongs to the
        // chooser's output; the one in the middle makes the answer unusable.
        script << "#!/bin/sh\nprintf '%s\\n' '" << In("two") << "' 'lines.brisko'\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    headless::UseChooserPrograms(true);
    std::string file = "kept";
    EXPECT_FALSE(OpenFileDialog(Main, "Load File", Both, Both, 2, nullptr, file, true));
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(file, "kept");
    const auto boxes = headless::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Brisko Error");
    EXPECT_EQ(boxes[0].Text, "The name chosen in the file dialog holds a line break, which this "
                             "program cannot take as part of a file name.\n\nRename the file, "
                             "or choose another name.");
}

// Positions count from 0 and include separators, while a choice is given by command id.
TEST_F(Modal, MenuRecordsItsItemsAndReturnsOnlyACommandItOffers) {
    PopupMenu presets;
    presets.AppendString(101, "User 1");
    presets.AppendString(102, "User 2");
    // Position 1 is "User 2"; the last two checks find the mark there and not on "User 1".
    presets.CheckByPosition(1, true);
    PopupMenu menu;
    menu.AppendString(1, "Factory");
    menu.AppendSeparator();
    menu.AppendSubmenu("User", presets);
    EXPECT_TRUE(menu.CheckByPosition(0, true));
    // Three items take positions 0 to 2, so 3 is past the end.
    EXPECT_FALSE(menu.CheckByPosition(3, true));

    // 102 sits in the submenu and is still accepted. 55 belongs to no item, so it gives 0, the
    // same as a dismissed menu.
    headless::ScriptMenuChoice(102);
    EXPECT_EQ(TrackPopupMenu(menu, Main, {200, 210}), 102u);
    headless::ScriptMenuChoice(55);
    EXPECT_EQ(TrackPopupMenu(menu, Main, {200, 210}), 0u);
    EXPECT_EQ(TrackPopupMenu(menu, Main, {200, 210}), 0u); // dismissed
    EXPECT_EQ(TrackPopupMenu(PopupMenu(), Main, {0, 0}), 0u);

    const auto calls = headless::MenuCalls();
    ASSERT_EQ(calls.size(), 3u); // an empty menu does not open
    EXPECT_EQ(calls[0].Screen, (CCPoint{200, 210}));
    ASSERT_EQ(calls[0].Items.size(), 3u);
    EXPECT_TRUE(calls[0].Items[0].Checked);
    EXPECT_EQ(calls[0].Items[1].Kind, PopupMenuItemKind::Separator);
    EXPECT_EQ(calls[0].Items[2].Kind, PopupMenuItemKind::Submenu);
    EXPECT_EQ(calls[0].Items[2].Label, "User");
    ASSERT_EQ(calls[0].Items[2].Submenu.size(), 2u);
    EXPECT_FALSE(calls[0].Items[2].Submenu[0].Checked);
    EXPECT_TRUE(calls[0].Items[2].Submenu[1].Checked);
}

namespace {

// Adds one edit box and a record of how it ended. The test owns the box, and the end handler
// destroys it, so Box is empty after an end.
struct EditBox : Modal {
    std::unique_ptr<TextEditBox> Box;
    std::vector<TextEditEnd> Ends;
    std::string Committed;

    // A limit of 0 means no limit.
    void Open(const std::string& text, size_t limit = 0, bool password = false) {
        TextEditBoxDesc desc;
        desc.Owner = Main;
        // Relative to the owner's client area; the box is 100 wide and 20 high.
        desc.Area = {10, 20, 110, 40};
        desc.Text = text;
        desc.Limit = limit;
        desc.Password = password;
        Box = TextEditBox::Open(desc, [this](TextEditEnd end) {
            Ends.push_back(end);
            // The text has to be fetched before the reset in the next step, which destroys the
            // box.
            Committed = Box->GetText();
            Box.reset(); // the owner lets go of the box from its end handler
        });
        ASSERT_TRUE(Box);
    }
    // Press and release are both queued before dispatching, because a key such as Return may
    // destroy the box during dispatch and Box->Window() could then no longer be called.
    void Key(uint32_t key) {
        headless::InjectKey(Box->Window(), key, true);
        headless::InjectKey(Box->Window(), key, false);
        DispatchPending();
    }
};

} // namespace

TEST_F(EditBox, OpensOverTheFieldFocusedWithAllSelected) {
    Open("WWWW");
    // The owner stands at (100, 50), so {10, 20, 110, 40} becomes {110, 70, 210, 90} on the
    // screen.
    EXPECT_EQ(Box->ScreenRect(), (CCRect{110, 70, 210, 90}));
    EXPECT_EQ(GetFocusWindow(), Box->Window());
    DispatchPending();
    // The selection is drawn in the highlight colour; once it is gone the box is white there.
    EXPECT_EQ(headless::ScreenPixel(Box->Window(), 4, 3), 0x3373D9u);
    Key(vk::End);
    EXPECT_EQ(headless::ScreenPixel(Box->Window(), 4, 3), 0xFFFFFFu);
}

TEST_F(EditBox, TypedTextReplacesTheSelectionAndReturnCommits) {
    Open("Clean");
    // The new box has all its text selected, so this replaces "Clean". The two bytes of the
    // accented letter do not reach the text, which leaves "Lead!"; one step left and an "s" then
    // give "Leads!".
    headless::InjectText(Box->Window(), "Lead\xC3\xA9!");
    DispatchPending();
    Key(vk::Left); // caret one step left
    headless::InjectText(Box->Window(), "s");
    DispatchPending();
    Key(vk::Return);
    ASSERT_EQ(Ends, (std::vector<TextEditEnd>{TextEditEnd::Commit}));
    EXPECT_EQ(Committed, "Leads!");
    EXPECT_FALSE(Box);
}

TEST_F(EditBox, ShiftSelectsAndTheLimitHolds) {
    Open("abc", 4);
    Key(vk::End);
    // Shift stays down over both arrow keys, so the caret moves from 3 to 1 and selects "bc".
    headless::InjectKey(Box->Window(), vk::Shift, true);
    Key(vk::Left);
    Key(vk::Left);
    headless::InjectKey(Box->Window(), vk::Shift, false);
    EXPECT_EQ(Box->State().SelectedText(), "bc");
    // Replacing "bc" leaves "a", so a limit of 4 has room for three more characters and the "Z" is
    // dropped.
    headless::InjectText(Box->Window(), "WXYZ");
    DispatchPending();
    EXPECT_EQ(Box->GetText(), "aWXY");
}

TEST_F(EditBox, EscapeCancelsAndFocusLossEnds) {
    Open("keep");
    Key(vk::Escape);
    EXPECT_EQ(Ends, (std::vector<TextEditEnd>{TextEditEnd::Cancel}));
    // Cleared so that the next comparison sees only the end of the second box.
    Ends.clear();
    Open("other");
    Event lost;
    lost.Type = EventType::Activate;
    lost.Window = Box->Window();
    // Losing activation ends the box with its own reason, and the text can still be read in the
    // handler.
    lost.Active = false;
    headless::InjectEvent(lost);
    DispatchPending();
    EXPECT_EQ(Ends, (std::vector<TextEditEnd>{TextEditEnd::FocusLost}));
    EXPECT_EQ(Committed, "other");
}

TEST_F(EditBox, PasswordBoxShowsStars) {
    Open("pin", 0, true);
    EXPECT_EQ(Box->State().DisplayText(), "***");
    EXPECT_EQ(Box->GetText(), "pin");
}

TEST_F(EditBox, NoBoxWithoutAnOwner) {
    // Owner keeps its default here, and Open then returns no box.
    TextEditBoxDesc desc;
    desc.Area = {0, 0, 10, 10};
    EXPECT_FALSE(TextEditBox::Open(desc, nullptr));
}

TEST_F(EditBox, TextSitsLeftRightOrCentred) {
    struct Case {
        TextAlign Align;
        int32_t Low, High; // where the first dark column may lie in a box 100 wide
    };
    // "ii" is narrow, so centred text starts a little to the left of the middle at 50.
    const Case cases[] = {
        {TextAlign::Left, 2, 12}, {TextAlign::Right, 80, 97}, {TextAlign::Center, 40, 58}};
    for (const Case& c : cases) {
        TextEditBoxDesc desc;
        desc.Owner = Main;
        desc.Area = {10, 20, 110, 40};
        desc.Text = "ii";
        desc.Align = c.Align;
        auto box = TextEditBox::Open(desc, nullptr);
        ASSERT_TRUE(box);
        // End removes the initial selection, so the text is measured as it is normally drawn.
        headless::InjectKey(box->Window(), vk::End, true);
        DispatchPending();
        // Searches column by column from the left, skipping the outer pixels of the box. A pixel
        // is dark if its lowest colour byte is under 0x80; white (0xFF) and the highlight (0xD9)
        // both pass as light. If nothing dark is found, -1 remains and fails the lower bound.
        int32_t first = -1;
        for (int32_t x = 2; x < 98 && first < 0; ++x)
            for (int32_t y = 4; y < 16; ++y)
                if ((headless::ScreenPixel(box->Window(), x, y) & 0xFF) < 0x80) {
                    first = x;
                    break;
                }
        EXPECT_GE(first, c.Low) << static_cast<int>(c.Align);
        EXPECT_LE(first, c.High) << static_cast<int>(c.Align);
    }
}

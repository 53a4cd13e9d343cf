/*
 * Checks the text rules behind the file dialogs: building and parsing the type filter, swapping
 * and appending extensions, cleaning suggested names, building chooser command lines and cutting a
 * path down to its folder. One filter string links most of the tests: the two-type filter goes
 * straight to the dialog hook, and in parsed form to the extension rule and the argument builders.
 * The functions get plain values and hand back strings or lists, so no window or backend is set up
 * here.
 */
#include "framework/CCPlatform.h"
#include "platform/modal/FileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Each zero closes one string, so a zero straight after another gives an empty element: "a", zero,
// "b", zero, zero becomes {"a", "b", ""}. Text after the last zero is not returned; it only fails
// the expectation.
std::vector<std::string> SplitAtZeros(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (const char c : text) {
        if (c == '\0') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_TRUE(current.empty()) << "the list must end with a terminator";
    return parts;
}

// The first extension is the beginning of the second, so a rule that compared only prefixes would
// mix the two types up.
const char* const BothExtensions[] = {"brisko", "brisko_all"};

std::string TwoTypeFilter() {
    return BuildFileDialogFilter(BothExtensions, BothExtensions, 2);
}

} // namespace

// Each type gives a label and a pattern, and one empty string closes the list: 2 * 2 + 1 = 5. With
// a count of 0 the closing string is still there.
TEST(FileDialogFilter, TwoTypesGiveFiveStringsInListOrder) {
    const std::string filter = TwoTypeFilter();
    EXPECT_EQ(SplitAtZeros(filter),
              (std::vector<std::string>{"brisko (*.brisko)", "*.brisko",
                                        "brisko_all (*.brisko_all)", "*.brisko_all", ""}));
    EXPECT_EQ(ParseFileDialogFilter(filter),
              (std::vector<FileDialogType>{{"brisko (*.brisko)", "*.brisko"},
                                           {"brisko_all (*.brisko_all)", "*.brisko_all"}}));
    // With a description that differs from the extension, it shows which argument goes where: the
    // description opens the label, the extension fills both patterns.
    const char* const descriptions[] = {"Firmware"};
    const char* const extensions[] = {"kfu"};
    EXPECT_EQ(SplitAtZeros(BuildFileDialogFilter(extensions, descriptions, 1)),
              (std::vector<std::string>{"Firmware (*.kfu)", "*.kfu", ""}));
    EXPECT_EQ(SplitAtZeros(BuildFileDialogFilter(extensions, descriptions, 0)),
              (std::vector<std::string>{""}));
}

TEST(FileDialogHook, TypeChangeSwapsTheExtension) {
    const std::string filter = TwoTypeFilter();
    struct Case {
        std::string Name;
        uint32_t Type;
        std::string Expected;
    };
    // 255 characters plus ".b" make 257; the swap to ".brisko_all" would make 266.
    const std::string longStem(255, 'n');
    // Type counts from 1, so 2 means brisko_all. Only the part after the last dot is replaced,
    // which is why "a.b.brisko" keeps its "a.b".
    const Case cases[] = {
        {"x.brisko", 2, "x.brisko_all"},
        {"x.brisko_all", 1, "x.brisko"},
        {"a.b.brisko", 2, "a.b.brisko_all"},
        {"x", 2, "x"},                         // no dot: unchanged
        {".brisko", 2, ".brisko"},             // the only dot is the first character
        {"x.", 2, "x.brisko_all"},             // an empty extension gets the new one
        {"", 2, ""},                           // an empty box stays empty
        {longStem + ".b", 2, longStem + ".b"}, // would not fit the name buffer: unchanged
    };
    for (const Case& c : cases) {
        // The hook edits NameBox in place, so every case needs a state of its own.
        FileDialogState state{filter, "brisko", c.Type, c.Name};
        EXPECT_EQ(::FileDialogHook(state, FileDialogNotice::TypeChange), 0);
        EXPECT_EQ(state.NameBox, c.Expected) << c.Name;
    }
    // Without a default extension the hook leaves the name alone; Init answers 1.
    FileDialogState state{filter, "", 2, "x.brisko"};
    ::FileDialogHook(state, FileDialogNotice::TypeChange);
    EXPECT_EQ(state.NameBox, "x.brisko");
    EXPECT_EQ(::FileDialogHook(state, FileDialogNotice::Init), 1);
    // A type index beyond the list changes nothing.
    FileDialogState beyond{filter, "brisko", 7, "x.brisko"};
    ::FileDialogHook(beyond, FileDialogNotice::TypeChange);
    EXPECT_EQ(beyond.NameBox, "x.brisko");
}

TEST(FileDialogRules, DefaultExtensionIsAppendedWhenTheNameCarriesNone) {
    const auto types = ParseFileDialogFilter(TwoTypeFilter());
    struct Case {
        const char* Path;
        const char* Expected;
    };
    // What follows the last dot decides. In "Vol. 2" that is " 2" and in "Tone 1.5 b" it is "5 b",
    // and both names still get the extension, while "txt" counts as one. Dots that only lead the
    // name do not start an extension either.
    const Case cases[] = {
        {"/d/x", "/d/x.brisko"},
        {"/d/x.brisko", "/d/x.brisko"},
        {"/d/x.BRISKO", "/d/x.BRISKO"},
        {"/d/x.brisko_all", "/d/x.brisko_all"},
        {"/d/Vol. 2", "/d/Vol. 2.brisko"}, // a dot of the name is no extension of the types
        {"/d/x.txt", "/d/x.txt"},         // another extension is the user's choice
        {"/d/Tone 1.5 b", "/d/Tone 1.5 b.brisko"},
        {"/d/..x", "/d/..x.brisko"},
        {"/d/.brisko", "/d/.brisko.brisko"},
        {"/d.e/x", "/d.e/x.brisko"}, // dots of folders do not count
        {"/d/", "/d/"},              // no name: nothing to extend
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithDefaultExtension(c.Path, "brisko", types), c.Expected) << c.Path;
    // An empty default extension switches the rule off.
    EXPECT_EQ(WithDefaultExtension("/d/x", "", types), "/d/x");
}

TEST(FileDialogRules, SuggestedNamesLoseSeparatorsAndLeadingDots) {
    EXPECT_EQ(CleanSuggestedName("Brisko Backup"), "Brisko Backup");
    EXPECT_EQ(CleanSuggestedName(" Brisko"), " Brisko");
    // Both separators go, leaving "....etcpasswd", and then the leading dots. Stripping the dots
    // first would stop at the first slash and end with "..etcpasswd".
    EXPECT_EQ(CleanSuggestedName("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(CleanSuggestedName(".hidden"), "hidden");
    EXPECT_EQ(CleanSuggestedName("a\\b/c"), "abc");
    EXPECT_EQ(CleanSuggestedName("..."), "");
    EXPECT_EQ(CleanSuggestedName("Clean.Tone"), "Clean.Tone");
}

TEST(FileDialogRules, ChooserArgumentsKeepEveryValueInOneElement) {
    const auto types = ParseFileDialogFilter(TwoTypeFilter());
    // A name that a shell would act on must reach the chooser as plain text.
    const std::string start = "/home/u/$(rm -rf ~); x `y` 'z\".brisko";
    // The start path is expected unchanged, quotes and all, because each vector element is one
    // argument and needs no quoting.
    EXPECT_EQ(ZenityArguments(FileDialogMode::Save, "Export Preset", start, types),
              (std::vector<std::string>{"zenity", "--file-selection", "--save",
                                        "--title=Export Preset", "--filename=" + start,
                                        "--file-filter=brisko (*.brisko) | *.brisko",
                                        "--file-filter=brisko_all (*.brisko_all) | *.brisko_all"}));
    // Joined to its option by "=", a title that begins with a dash cannot be taken for an option.
    // An empty start path adds no --filename.
    EXPECT_EQ(ZenityArguments(FileDialogMode::Open, "-t", "", {}),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=-t"}));
    // Over its owner, as the owner's modal dialog.
    EXPECT_EQ(ZenityArguments(FileDialogMode::Open, "Load File", "", {}, 0x1C00005),
              (std::vector<std::string>{"zenity", "--file-selection", "--modal",
                                        "--attach=29360133", "--title=Load File"}));
    EXPECT_EQ(KdialogArguments(FileDialogMode::Open, "Load File", "/home/u/", {}, 0x1C00005),
              (std::vector<std::string>{"kdialog", "--title", "Load File", "--attach", "29360133",
                                        "--getopenfilename", "/home/u/"}));
    // kdialog gets all types in one argument, one per line, with the pattern before the label;
    // zenity gets one argument per type, with the label first.
    EXPECT_EQ(KdialogArguments(FileDialogMode::Open, "Load File", "/home/u/", types),
              (std::vector<std::string>{"kdialog", "--title", "Load File", "--getopenfilename",
                                        "/home/u/",
                                        "*.brisko|brisko (*.brisko)\n"
                                        "*.brisko_all|brisko_all (*.brisko_all)"}));
}

TEST(GetDirectoryPart, FolderRootQuotedBlankAndNoSeparator) {
    struct Case {
        const char* Path;
        bool StopAtBlank;
        const char* Expected;
    };
    // With StopAtBlank an unquoted path ends at its first blank: "/opt/tool/run --in /data/file"
    // is cut to "/opt/tool/run", whose folder is "/opt/tool". Quotes protect the blank in "my
    // presets". A file in the root keeps the slash as its folder.
    const Case cases[] = {
        {"/home/u/presets/x.brisko", false, "/home/u/presets"},
        {"/x.brisko", false, "/"},
        {"\"/home/u/my presets/x.brisko\" --flag", true, "/home/u/my presets"},
        {"/home/u/my presets/x.brisko", false, "/home/u/my presets"},
        {"/opt/tool/run --in /data/file", true, "/opt/tool"},
        {"  /a/b", false, "/a"},
        {"x.brisko", false, ""}, // no separator: empty, no search before the start
        {"", false, ""},
        {"\"\"", false, ""},
    };
    for (const Case& c : cases) {
        // Starts non-empty so that the rows expecting "" prove the result is overwritten, not just
        // left alone.
        std::string out = "previous";
        GetDirectoryPart(c.Path, out, c.StopAtBlank);
        EXPECT_EQ(out, c.Expected) << c.Path;
    }
}

// The whole program on the headless backend: the order it starts in, the exit codes, and what
// it keeps of the window's place.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/CCEditor.h"
#include "editor/CCMainWindow.h"
#include "editor/CPrefs.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPlatform.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "platform/modal/ModalScript.h"
#include "shell/CWin32Panel.h"
#include "tests/shell/ShellFixture.h"

namespace {

namespace headless = platform::headless;

// The first line equal to line at or after from, or -1.
ptrdiff_t IndexOf(const std::vector<std::string>& log, const std::string& line,
                  ptrdiff_t from = 0) {
    // A from equal to the size is allowed and searches an empty range. A from of -1, the result of
    // an earlier failed search, gives -1 again, so searches can be chained without a check in
    // between.
    if (from < 0 || from > ptrdiff_t(log.size()))
        return -1;
    auto it = std::find(log.begin() + from, log.end(), line);
    // The index counts from the start of the log, not from from, so results of different searches
    // can be compared with each other.
    return it == log.end() ? -1 : it - log.begin();
}

// Starts the program, reads where its window is, and closes it.
CCRect PlaceAtStart(const ProgramOptions& base) {
    // OnStarted fills rect by reference while ProgramMain runs. If the start fails, OnStarted is
    // not reached and the rectangle goes back as it was constructed, with the exit code check
    // already failed.
    CCRect rect;
    ProgramOptions options = base;
    options.OnStarted = [&](CWin32Panel& panel) {
        // The place is read before the close is injected, while the window still exists.
        platform::GetWindowRect(panel.Window, rect);
        headless::InjectClose(panel.Window);
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    return rect;
}

TEST_F(EditorProgram, StartsInOrderAndClosesWithZeroAndThePositionSaved) {
    // The fixture packs both numbers into one double word, top in the high half and left in the
    // low: 200 * 65536 + 300 = 13107500.
    StorePosition(300, 200);
    std::vector<std::string> log;
    CCRect rect;
    platform::WindowId window = platform::NoWindow;
    bool wasReady = false;
    ProgramOptions options = Options();
    options.OnStarted = [&](CWin32Panel& panel) {
        window = panel.Window;
        // The log is copied here, before the close, so it holds the start and nothing of the
        // shutdown.
        log = headless::CallLog();
        platform::GetWindowRect(window, rect);
        // The null check comes first, so a missing editor makes this false instead of being
        // dereferenced.
        wasReady = panel.GetEditor() && panel.GetEditor()->WindowReady &&
                   panel.GetEditor()->ContentCreated;
        headless::InjectClose(window);
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);

    const std::string id = std::to_string(window);
    // IndexOf compares whole lines, so size and place must match too. The window is made at
    // 100,100 and moved to the stored 300,200 later, which the rectangle check below confirms.
    const ptrdiff_t created = IndexOf(log, "create window " + id + " 640x650 at 100,100");
    const ptrdiff_t presented = IndexOf(log, "present " + id);
    const ptrdiff_t keyed = IndexOf(log, "colour key " + id);
    const ptrdiff_t shown = IndexOf(log, "show window " + id);
    const ptrdiff_t raised = IndexOf(log, "raise " + id);
    // This anchors the chain of comparisons below. A missing line has index -1, so once created is
    // known to be 0 or more, each strict "less than" also proves that the later line was found.
    ASSERT_GE(created, 0);
    // The page's background is copied to the window before the window shows, with its colour
    // key; the page follows once the pedal is read.
    EXPECT_LT(created, presented);
    EXPECT_LT(presented, keyed);
    EXPECT_LT(keyed, shown);
    EXPECT_LT(shown, raised);
    // The window carries the program's own icon before it shows.
    const ptrdiff_t icon = IndexOf(log, "icon " + id + " 64x64");
    // Being greater than created, which is at least 0, also proves that the icon line is there.
    // The "less than" after it would accept -1.
    EXPECT_GT(icon, created);
    EXPECT_LT(icon, shown);
    EXPECT_TRUE(wasReady);
    // Right and bottom follow from the size: 300 + 640 = 940 and 200 + 650 = 850.
    EXPECT_EQ(rect, (CCRect{300, 200, 940, 850}));

    int32_t left = 0, top = 0;
    // Without a stored value left and top would stay 0, so the test stops here rather than compare
    // them.
    ASSERT_TRUE(StoredPosition(left, top));
    EXPECT_EQ(left, 300);
    EXPECT_EQ(top, 200);
}

// The fixture gives each test a new configuration folder, so nothing is stored unless the test
// stores it.
TEST_F(EditorProgram, WithoutAStoredPositionTheWindowIsCentred) {
    const CCRect rect = PlaceAtStart(Options());
    // The headless screen is 1920 x 1080.
    EXPECT_EQ(rect.left, (1920 - 640) / 2);
    // With the sizes put in, left is 640 and top is 215.
    EXPECT_EQ(rect.top, (1080 - 650) / 2);
}

TEST_F(EditorProgram, AStoredPositionOffTheUsableAreaIsPulledBackOntoIt) {
    struct Case {
        int32_t StoredLeft, StoredTop, Left, Top;
    };
    // The largest place left alone is one pixel short of touching the far edges: 1920 - 640 - 1 =
    // 1279 and 1080 - 650 - 1 = 429. So 1280,430 moves back by one each way, while 1279,429 stays.
    // The -5 is stored as the 16-bit 65531 and must be read as signed: taken as 65531 it would lie
    // off the right edge, not the left.
    const Case cases[] = {
        {-5, -5, 0, 0},
        {3000, 10, 1920 - 640 - 1, 10},
        {10, 2000, 10, 1080 - 650 - 1},
        {1280, 430, 1920 - 640 - 1, 1080 - 650 - 1},
        {1279, 429, 1279, 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.StoredLeft) + "," + std::to_string(c.StoredTop));
        // Each pass stores its own place first, because closing the program in the pass before
        // wrote a position as well.
        StorePosition(c.StoredLeft, c.StoredTop);
        const CCRect rect = PlaceAtStart(Options());
        EXPECT_EQ(rect.left, c.Left);
        EXPECT_EQ(rect.top, c.Top);
    }
}

TEST_F(EditorProgram, TheWindowIsStoredWhereItWasLeftAndAMinimisedOneWhereItWasShown) {
    for (bool minimise : {false, true}) {
        SCOPED_TRACE(minimise ? "minimised" : "shown");
        StorePosition(200, 100);
        ProgramOptions options = Options();
        options.OnStarted = [&](CWin32Panel& panel) {
            // This is the last place the window has while shown, so both passes expect it back.
            platform::MoveWindow(panel.Window, 350, 250);
            if (minimise) {
                platform::MinimiseWindow(panel.Window);
                // The minimise is handled before the window is moved away, so the program meets
                // the two in the order a desktop gives them.
                platform::DispatchPending();
                // Where a desktop reports a minimised window.
                platform::MoveWindow(panel.Window, -32000, -32000);
            }
            headless::InjectClose(panel.Window);
        };
        EXPECT_EQ(ProgramMain(options), ExitNormal);
        int32_t left = 0, top = 0;
        ASSERT_TRUE(StoredPosition(left, top));
        // -32000 fits the signed 16 bits of the stored half, so if the minimised place were saved
        // it would come back unchanged and fail here.
        EXPECT_EQ(left, 350);
        EXPECT_EQ(top, 250);
    }
}

TEST_F(EditorProgram, ASecondStartAsksTheFirstToComeForwardAndEndsWithOneWithoutWaiting) {
    // The first copy is made by the test itself, outside ProgramMain, so the backend is chosen
    // here. Declared before the instance, it is also destroyed after it.
    platform::ScopedBackend backend(platform::BackendKind::Headless);
    platform::SingleInstance first(InstanceName);
    ASSERT_EQ(first.Role(), platform::InstanceRole::First);
    std::atomic<int> activations{0};
    first.SetActivateHandler([&] { ++activations; });

    // The first copy's window thread is busy meanwhile: the second start does not wait for it,
    // and cannot know whether it will come, so it says only that it was asked.
    testing::internal::CaptureStderr();
    // These options have no OnStarted to close a window, so the call relies on the second start
    // leaving before it enters its message loop.
    EXPECT_EQ(ProgramMain(Options()), ExitAlreadyRunning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brisko: the Brisko editor is running already; it was asked to come to the front\n");
    // It ended before the first copy's window thread could act on the request.
    EXPECT_EQ(activations, 0);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // This thread plays the first copy's window thread: dispatching lets the request reach the
    // handler. The loop ends at the first activation, or after five seconds with the count still
    // 0, which the check below reports.
    while (activations == 0 && std::chrono::steady_clock::now() < end) {
        platform::DispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(activations, 1);
}

// A folder where the single-instance socket goes: the start says so once, and runs.
TEST_F(EditorProgram, AFolderInTheSocketsPlaceIsToldOnceAndTheProgramRuns) {
    TempFolder runtime;
    ASSERT_EQ(chmod((*runtime).c_str(), 0700), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", (*runtime).string());
    // The path is asked for after XDG_RUNTIME_DIR is set, so that it lies in the temporary folder.
    const std::string place = platform::SingleInstance::SocketPath(InstanceName);
    // The result is true when a folder was newly made, so this also proves that nothing stood at
    // that path before.
    ASSERT_TRUE(std::filesystem::create_directory(place));
    ProgramOptions options = Options();
    options.OnStarted = [](CWin32Panel& panel) { headless::InjectClose(panel.Window); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    // The whole of the captured text is compared, so a repeated message or any other output fails
    // the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brisko: " + place +
                  " is a folder, not this program's socket: it is left as it is, and a running "
                  "copy is looked for under another name\n");
}

// The file dialogs open in the folder of the last choice, also in a later run: it is kept with
// the other settings.
TEST_F(EditorProgram, TheFileDialogOpensInTheFolderOfTheLastRunsChoice) {
    TempFolder files;
    std::filesystem::create_directories(files / "presets");
    std::filesystem::create_directories(files / "other");
    const std::string chosen = (files / "presets" / "tone.brisko").string();
    // The stream is a temporary, closed at the end of this statement, so the chosen file is
    // complete on disk before the dialog names it.
    std::ofstream(chosen) << "x";
    // The same temporary folder serves as home, which makes the opening folder of a first run
    // predictable.
    ScopedEnv home("HOME", (*files).string());
    const char* const types[] = {"brisko", "brisko_all"};
    // One run that opens the load dialog once, answered as scripted; the folder it opened in.
    const auto run = [&](const headless::FileDialogAnswer& answer) {
        // Answers and recorded calls outlast a run of the program, so they are cleared before each
        // one. The count below then covers this run alone.
        headless::ResetModalScript();
        headless::ScriptFileDialog(answer);
        ProgramOptions options = Options();
        options.OnStarted = [&](CWin32Panel& panel) {
            std::string file;
            OpenFileDialog(panel.Window, "Load File", types, types, 2, nullptr, file, true);
            headless::InjectClose(panel.Window);
        };
        EXPECT_EQ(ProgramMain(options), ExitNormal);
        // The calls are copied before the script is reset, so the folder can still be read from
        // them afterwards.
        const auto calls = headless::FileDialogCalls();
        headless::ResetModalScript();
        // No dialog, or more than one, yields a text that cannot equal a folder's path, so the
        // caller's comparison fails.
        return calls.size() == 1 ? calls[0].StartFolder : std::string("<no dialog>");
    };
    const headless::FileDialogAnswer cancel{std::nullopt, 0, false, ""};
    EXPECT_EQ(run({chosen, 0, true, ""}), (*files).string()) << "the first opens at home";
    std::string kept;
    // The program has ended by now, so this reads what it left in the settings file. The folder is
    // kept, without the file's name.
    EXPECT_EQ(Store().ReadString(ApplicationSettingsKey, "FileDialogFolder", kept),
              platform::StoreResult::Ok);
    EXPECT_EQ(kept, (files / "presets").string());
    EXPECT_EQ(run(cancel), (files / "presets").string());
    // What the store holds counts, as a run in between left it.
    Store().SetString(ApplicationSettingsKey, "FileDialogFolder", (files / "other").string());
    // All the runs share this process, so a folder merely remembered in memory would have passed
    // the check before. Changing the store between runs tells the two apart.
    EXPECT_EQ(run(cancel), (files / "other").string());
    // A kept folder that has gone: home again.
    std::filesystem::remove(files / "other");
    // The store still names the removed folder, so its existence has to be checked when the dialog
    // opens.
    EXPECT_EQ(run(cancel), (*files).string());
}

TEST_F(EditorProgram, ARunningCopyIsRestoredAndRaisedWhenAnotherStarts) {
    ProgramOptions options = Options();
    std::vector<std::string> log;
    std::string id;
    options.OnStarted = [&](CWin32Panel& panel) {
        id = std::to_string(panel.Window);
        platform::MinimiseWindow(panel.Window);
        platform::DispatchPending();
        // Cleared after the minimise has been dispatched, so the log holds what ComeToFront did
        // and nothing from the start.
        headless::ClearCallLog();
        // What the running copy's guard does for a second start.
        panel.ComeToFront();
        log = headless::CallLog();
        EXPECT_FALSE(platform::IsMinimised(panel.Window));
        headless::InjectClose(panel.Window);
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    const ptrdiff_t restored = IndexOf(log, "restore " + id);
    // A missing restore line would be -1 and pass the "less than" below, so it is ruled out first.
    ASSERT_GE(restored, 0);
    EXPECT_LT(restored, IndexOf(log, "raise " + id));
}

TEST_F(EditorProgram, AWindowThatCannotBeMadeEndsWithTwoAndSaysSo) {
    headless::RefuseTopLevelWindows(true);
    testing::internal::CaptureStderr();
    const int code = ProgramMain(Options());
    const std::string said = testing::internal::GetCapturedStderr();
    // The refusal is a switch of the backend, not of this program run, so it is put back for the
    // tests that follow.
    headless::RefuseTopLevelWindows(false);
    EXPECT_EQ(code, ExitStartFailed);
    EXPECT_NE(said.find("main window could not be made"), std::string::npos);
}

TEST_F(EditorProgram, AnEditorThatCannotBeMadeEndsWithTwoAndSaysSo) {
    ProgramOptions options = Options();
    // The factory hands back an empty pointer, which the program has to treat as a failed start.
    options.MakeEditor = [](CAudioEffect*) { return std::unique_ptr<CCEditor>(); };
    bool started = false;
    options.OnStarted = [&](CWin32Panel&) { started = true; };
    testing::internal::CaptureStderr();
    const int code = ProgramMain(options);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, ExitStartFailed);
    // The failure must come before OnStarted is called, so a caller's callback does not meet a
    // panel without an editor.
    EXPECT_FALSE(started);
    EXPECT_NE(said.find("editor could not be made"), std::string::npos);
}

TEST_F(EditorProgram, ALoopThatCannotRunEndsAtOnce) {
    testing::internal::CaptureStderr();
    // The loop is called directly, without ProgramMain before it in this test. A negative result
    // marks the failure, and the capture keeps its message out of the test's output.
    EXPECT_LT(RunMessageLoop(), 0);
    testing::internal::GetCapturedStderr();
}

TEST_F(EditorProgram, FastPlotsFollowADoubleWordSwitchAndIgnoreText) {
    struct Case {
        bool AsText;
        uint32_t Value;
        bool Fast;
    };
    for (const Case& c : {Case{false, 1, true}, Case{false, 0, false}, Case{true, 1, false}}) {
        // The switch belongs to the process and outlives a run. Without this a case could see what
        // the one before it left, and the ignored text value could not be told from a stale
        // setting.
        SetFastPlots(false);
        if (c.AsText)
            Store().SetString(ApplicationSettingsKey, "EnableFastPlots", "1");
        else
            Store().SetDword(ApplicationSettingsKey, "EnableFastPlots", c.Value);
        bool fast = false;
        ProgramOptions options = Options();
        options.OnStarted = [&](CWin32Panel& panel) {
            // Read once the program has started, when the stored value has been applied.
            fast = GetFastPlots();
            headless::InjectClose(panel.Window);
        };
        EXPECT_EQ(ProgramMain(options), ExitNormal);
        EXPECT_EQ(fast, c.Fast);
    }
    // Leaves the switch off for later tests in the same process.
    SetFastPlots(false);
}

// What the main window handed the editor, and how deep in a box's loop it was then.
struct Handed {
    std::vector<int> Rescans;
    std::vector<std::pair<std::string, int>> Loads;
};

// The overrides record the call and do not pass it to CCEditor, so no devices are rescanned and no
// file is opened; the paths in the tests need not exist.
class RecordingEditor : public CCEditor {
public:
    RecordingEditor(CAudioEffect* effect, Handed& handed) : CCEditor(effect), Record(handed) {}
    // A depth of 0 means that the call came from outside any nested loop, that is, with no box
    // open.
    void OnDevicesChanged() override { Record.Rescans.push_back(platform::NestedLoopDepth()); }
    void LoadDroppedFile(const std::string& path) override {
        Record.Loads.push_back({path, platform::NestedLoopDepth()});
    }
    // A reference to the test's own record, which is read after ProgramMain has returned. It must
    // outlive the editor.
    Handed& Record;
};

TEST_F(EditorProgram, RescansAndDroppedFilesWaitForAnOpenBoxAndTheFirstFullPathIsLoaded) {
    // 323 characters in all: 5 for "/tmp/", 300 for the folder and 18 for the rest. It shows that
    // a long path arrives uncut.
    const std::string longPath = "/tmp/" + std::string(300, 'p') + "/backup.brisko_all";
    Handed handed;
    ProgramOptions options = Options();
    options.MakeEditor = [&](CAudioEffect* effect) {
        return std::make_unique<RecordingEditor>(effect, handed);
    };
    size_t rescansInside = 0, loadsInside = 0;
    options.OnStarted = [&](CWin32Panel& panel) {
        // A box's loop that leaves the main window its input (as a menu of another window would).
        // A timer of no meaning keeps the virtual clock moving while the box is open.
        platform::SetTimer(panel.Window, 99, 10);
        const uint32_t start = platform::NowMs();
        // The drop and the device change are both queued before the nested loop starts, so they
        // are met while the box is open.
        headless::InjectDrop(panel.Window, {longPath, "/tmp/second.brisko"});
        platform::Event change;
        change.Type = platform::EventType::DevicesChanged;
        platform::PostEvent(change);
        // The box stays open until more than 300 ms of the virtual clock have passed. The unsigned
        // difference stays right even if the millisecond counter wraps round in between.
        platform::RunNestedLoop([&] { return platform::NowMs() - start > 300; },
                                platform::NestedLoopRules{});
        // Counted before anything is dispatched outside the box, so a call that did not wait shows
        // up here.
        rescansInside = handed.Rescans.size();
        loadsInside = handed.Loads.size();
        // After the box the waiting work runs at the next retry.
        for (int i = 0; i < 20; ++i) {
            // Twenty steps of 10 ms give the retry 200 ms of virtual time, with a dispatch after
            // each step so that a timer that has come due can run.
            headless::AdvanceMs(10);
            platform::DispatchPending();
        }
        headless::InjectClose(panel.Window);
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    EXPECT_EQ(rescansInside, 0u);
    EXPECT_EQ(loadsInside, 0u);
    // One entry with depth 0: the rescan was neither lost nor repeated, and it ran after the box
    // had closed.
    EXPECT_EQ(handed.Rescans, (std::vector<int>{0}));
    ASSERT_EQ(handed.Loads.size(), 1u);
    EXPECT_EQ(handed.Loads[0].first, longPath);
    EXPECT_EQ(handed.Loads[0].second, 0);
}

TEST_F(EditorProgram, OutsideABoxRescansAndDropsAreHandedOnAtOnce) {
    Handed handed;
    ProgramOptions options = Options();
    options.MakeEditor = [&](CAudioEffect* effect) {
        return std::make_unique<RecordingEditor>(effect, handed);
    };
    options.OnStarted = [&](CWin32Panel& panel) {
        headless::InjectDrop(panel.Window, {"/tmp/a.brisko", "/tmp/b.brisko", "/tmp/c.brisko"});
        platform::Event change;
        change.Type = platform::EventType::DevicesChanged;
        platform::PostEvent(change);
        // The clock is not advanced here, unlike in the test above: with no box open the work does
        // not need a retry.
        platform::DispatchPending();
        headless::InjectClose(panel.Window);
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    EXPECT_EQ(handed.Rescans.size(), 1u);
    // Three files were dropped and one is loaded, so the second and third are ignored rather than
    // queued.
    ASSERT_EQ(handed.Loads.size(), 1u);
    EXPECT_EQ(handed.Loads[0].first, "/tmp/a.brisko");
}

TEST_F(EditorProgram, TheEditorMakesTheMainWindowTopmostAndOrdinaryAgain) {
    ProgramOptions options = Options();
    std::vector<bool> states;
    std::vector<std::string> log;
    std::string id;
    options.OnStarted = [&](CWin32Panel& panel) {
        id = std::to_string(panel.Window);
        // The editor reaches its window through this pointer, which must be the very panel that
        // owns it for the calls below to act on the right window.
        CCMainWindow* main = panel.GetEditor()->MainWindowObject;
        ASSERT_EQ(main, &panel);
        main->SetTopmost(true);
        states.push_back(platform::IsTopmost(panel.Window));
        main->SetTopmost(false);
        states.push_back(platform::IsTopmost(panel.Window));
        log = headless::CallLog();
        headless::InjectClose(panel.Window);
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // The stored preference puts the window in its place at start; the calls above come after.
    const ptrdiff_t on = IndexOf(log, "topmost " + id + " on");
    ASSERT_GE(on, 0);
    // The search begins at the "on" line, because the start may have logged an "off" earlier. A
    // missing "off" gives -1 and fails as well.
    EXPECT_GT(IndexOf(log, "topmost " + id + " off", on), on);
}

// A stored "Topmost" holds from the window's first frame: it is set before the window shows.
TEST_F(EditorProgram, AStoredTopmostIsAppliedBeforeTheWindowFirstShows) {
    // The "2" shows that the text must be exactly "1" to count as on, not merely something other
    // than "0".
    for (const char* stored : {"1", "0", "2"}) {
        SCOPED_TRACE(stored);
        ASSERT_EQ(Store().SetString(CPrefs::KeyPath, "Topmost", stored), platform::StoreResult::Ok);
        // The log carries over from one pass to the next, so an "on" line from the first pass must
        // not be there for the later ones.
        headless::ClearCallLog();
        bool topmostWhenShown = false;
        std::vector<std::string> log;
        std::string id;
        ProgramOptions options = Options();
        // The state is taken at the first frame itself, as a second proof beside the order of the
        // log lines.
        options.OnFirstFrame = [&](CWin32Panel& panel) {
            topmostWhenShown = platform::IsTopmost(panel.Window);
        };
        options.OnStarted = [&](CWin32Panel& panel) {
            id = std::to_string(panel.Window);
            log = headless::CallLog();
            headless::InjectClose(panel.Window);
        };
        EXPECT_EQ(ProgramMain(options), ExitNormal);
        const bool on = std::string(stored) == "1";
        EXPECT_EQ(topmostWhenShown, on);
        const ptrdiff_t shown = IndexOf(log, "show window " + id);
        ASSERT_GE(shown, 0);
        const ptrdiff_t topmost = IndexOf(log, "topmost " + id + " on");
        if (on) {
            // Checked before the comparison, since a missing line at -1 would count as earlier
            // than the show.
            ASSERT_GE(topmost, 0);
            EXPECT_LT(topmost, shown);
        } else {
            EXPECT_EQ(topmost, -1);
        }
    }
}

TEST_F(EditorProgram, TheMinimiseAndCloseCommandsEndWithZeroAndTheShownPositionSaved) {
    StorePosition(400, 300);
    ProgramOptions options = Options();
    bool minimised = false;
    options.OnStarted = [&](CWin32Panel& panel) {
        CCEditor* editor = panel.GetEditor();
        // Both commands go through the editor here, in place of the direct platform call and the
        // injected close used elsewhere.
        editor->RequestMinimise();
        platform::DispatchPending();
        minimised = platform::IsMinimised(panel.Window);
        // Moves the minimised window off the screen before the close, so saving its current place
        // would be noticed.
        platform::MoveWindow(panel.Window, -32000, -32000);
        editor->RequestClose();
    };
    EXPECT_EQ(ProgramMain(options), ExitNormal);
    EXPECT_TRUE(minimised);
    int32_t left = 0, top = 0;
    ASSERT_TRUE(StoredPosition(left, top));
    // The window was never moved while shown, so its last shown place is the one it started with.
    EXPECT_EQ(left, 400);
    EXPECT_EQ(top, 300);
}

} // namespace

// The modal pieces on a real X server (Xvfb in the test run), answered by the X test tools as a
// user would answer them.

#include "framework/CCPlatform.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/modal/MessageBox.h"
#include "platform/modal/PopupMenu.h"
#include "platform/modal/TextEditBox.h"
#include "tests/modal/Fixtures.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Xdotool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using services_test::BriskoName;
using services_test::Host;
using Moves = std::vector<test_support::HandMove>;

// Runs the user's hand (xdotool) in the background, so that the window thread goes on pumping
// meanwhile.
class Tool {
public:
    ~Tool() {
        if (Runner.joinable())
            Runner.join();
    }
    bool Busy() const { return Running.load(); }
    void Start(Moves moves) {
        if (Runner.joinable())
            Runner.join();
        Running = true;
        Runner = std::thread([this, moves] {
            test_support::RunHand(moves);
            // The driver's timer sees the end; nothing is posted from here.
            Running = false;
        });
    }

private:
    std::atomic<bool> Running{false};
    std::thread Runner;
};

struct Desktop : ::testing::Test {
    std::unique_ptr<ScopedBackend> Backend;
    Host Manager;
    std::unique_ptr<CCPlatform> Platform;
    WindowId Driver = NoWindow;
    Tool Xdotool;
    // Each step runs from a tick once the tool is idle and the piece's window has the focus;
    // a step returns the hand's moves, or none.
    std::deque<std::function<Moves(WindowId)>> Steps;
    int DeviceTicks = 0;
    // Made at the fifth device tick, when given.
    std::string FifthTickFile;
    int PageClicks = 0;
    bool TimedOut = false; // an answer that only the deadline gave is no answer
    std::chrono::steady_clock::time_point Deadline;

    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        Backend = std::make_unique<ScopedBackend>(BackendKind::Sdl);
        ASSERT_TRUE(Backend->Ok());
        SetApplicationNameSource(BriskoName);
        WindowDesc main{WindowKind::Main, "Brisko", 100, 80, 640, 650};
        main.Visible = true;
        Manager.Window = CreateWindow(main);
        ASSERT_NE(Manager.Window, NoWindow);
        Platform = std::make_unique<CCPlatform>(&Manager);
        SetWindowHandler(Manager.Window, [this](const Event& e) {
            if (e.Type == EventType::Timer && e.TimerId == 4099 && ++DeviceTicks == 5 &&
                !FifthTickFile.empty())
                std::ofstream{FifthTickFile};
            if (e.Type == EventType::MouseDown)
                ++PageClicks;
        });
        Platform->StartTimer(4099, 40);
        Driver = CreateWindow(WindowDesc{WindowKind::Dialog, "driver", 0, 0, 1, 1});
        SetWindowHandler(Driver, [this](const Event& e) {
            if (e.Type != EventType::Timer)
                return;
            // A piece that never gets its answer must not hang the run.
            if (std::chrono::steady_clock::now() > Deadline) {
                TimedOut = true;
                const WindowId open = GetFocusWindow();
                if (open != Manager.Window) {
                    Event close;
                    close.Type = EventType::Close;
                    close.Window = open;
                    PostEvent(close);
                }
                return;
            }
            const WindowId open = GetFocusWindow();
            if (Steps.empty() || Xdotool.Busy() || open == Manager.Window || open == NoWindow)
                return;
            auto step = std::move(Steps.front());
            Steps.pop_front();
            const Moves moves = step(open);
            if (!moves.empty())
                Xdotool.Start(moves);
        });
        SetTimer(Driver, 1, 150);
        Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The main window on the screen, its loop delivering meanwhile (the device tick keeps
        // it awake).
        ASSERT_TRUE(test_support::WaitUntil(
            [] {
                return test_support::RunXdotool(
                           {"search", "--onlyvisible", "--name", "^Brisko$", "sleep", "0"}) == 0;
            },
            10s, Deliver));
    }
    void TearDown() override { SetApplicationNameSource(nullptr); }

    // Keeps the loop delivering for a while of real time.
    static void Deliver(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        RunNestedLoop([&] { return std::chrono::steady_clock::now() > end; }, {});
    }
    static CCRect RectOf(WindowId w) {
        CCRect r;
        GetWindowRect(w, r);
        return r;
    }
    // A click, the hand's pace between the pointer's arrival and its press.
    static Moves ClickAt(int32_t x, int32_t y) {
        return {{{"mousemove", std::to_string(x), std::to_string(y)}, 100ms}, {{"click", "1"}}};
    }
    // One run of the tool.
    static Moves Once(std::vector<std::string> arguments) { return {{std::move(arguments)}}; }
};

} // namespace

TEST_F(Desktop, MessageBoxAnsweredByAKey) {
    Steps.push_back([](WindowId) { return Once({"key", "--delay", "100", "Tab", "Return"}); });
    EXPECT_FALSE(Platform->AskYesNo("Do you want to upgrade the firmware now?"));
    EXPECT_GT(DeviceTicks, 2); // the device tick went on while the question waited
    Steps.push_back([](WindowId) { return Once({"key", "--delay", "100", "Return"}); });
    EXPECT_TRUE(Platform->Confirm("Do you want to discard any changes?"));
}

TEST_F(Desktop, MessageBoxAnsweredByAClick) {
    // Buttons are 84 x 26, 8 apart, 16 from the bottom right corner: OK, then Cancel.
    Steps.push_back([](WindowId box) {
        const CCRect r = RectOf(box);
        return ClickAt(r.right - 16 - 42, r.bottom - 16 - 13);
    });
    EXPECT_FALSE(Platform->Confirm("Discard?"));
    Steps.push_back([](WindowId box) {
        const CCRect r = RectOf(box);
        return ClickAt(r.right - 16 - 42 - 92, r.bottom - 16 - 13);
    });
    EXPECT_TRUE(Platform->Confirm("Discard?"));
}

TEST_F(Desktop, MenuItemAndSubmenuItemChosenByClicks) {
    const PopupMenu menu = services_test::PresetMenu();
    // Rows: 3..25, separator 25..34, submenu 34..56, last 56..78.
    Steps.push_back([](WindowId top) {
        const CCRect r = RectOf(top);
        return ClickAt(r.left + 30, r.top + 67);
    });
    EXPECT_EQ(TrackPopupMenu(menu, Manager.Window, {300, 300}), 3u);

    Steps.push_back([](WindowId top) {
        const CCRect r = RectOf(top);
        return Once({"mousemove", std::to_string(r.left + 30), std::to_string(r.top + 45)});
    });
    Steps.push_back([](WindowId top) {
        const CCRect r = RectOf(top);
        return ClickAt(r.right + 20, r.top + 45 + 22);
    });
    EXPECT_EQ(TrackPopupMenu(menu, Manager.Window, {300, 300}), 102u);

    Steps.push_back([](WindowId) { return Once({"key", "Escape"}); });
    EXPECT_EQ(TrackPopupMenu(menu, Manager.Window, {300, 300}), 0u);
    // A click on the page beside the menu dismisses it, and the page does not get the click.
    Steps.push_back([](WindowId) { return ClickAt(150, 120); });
    EXPECT_EQ(TrackPopupMenu(menu, Manager.Window, {300, 300}), 0u);
    EXPECT_EQ(PageClicks, 0);
}

TEST_F(Desktop, TextBoxTypedIntoSelectedAndCommitted) {
    std::unique_ptr<TextEditBox> box;
    std::vector<TextEditEnd> ends;
    std::string committed;
    TextEditBoxDesc desc;
    desc.Owner = Manager.Window;
    desc.Area = {40, 60, 200, 80};
    desc.Text = "Clean";
    desc.Limit = 20;
    box = TextEditBox::Open(desc, [&](TextEditEnd end) {
        ends.push_back(end);
        committed = box->GetText();
        box.reset();
    });
    ASSERT_TRUE(box);
    EXPECT_EQ(RectOf(box->Window()), (CCRect{140, 140, 300, 160}));
    // Typing replaces the selection; Shift+Left twice selects "ad", which "X" replaces.
    Steps.push_back([](WindowId) { return Once({"type", "--delay", "60", "Lead"}); });
    Steps.push_back([](WindowId) {
        return Once({"key", "--delay", "80", "shift+Left", "shift+Left"});
    });
    Steps.push_back([](WindowId) { return Once({"type", "--delay", "60", "X"}); });
    Steps.push_back([](WindowId) { return Once({"key", "--delay", "80", "Return"}); });
    RunNestedLoop([&] { return !box || std::chrono::steady_clock::now() > Deadline; }, {});
    ASSERT_EQ(ends, (std::vector<TextEditEnd>{TextEditEnd::Commit}));
    EXPECT_EQ(committed, "LeX");
}

TEST_F(Desktop, FileDialogThroughAStandInZenity) {
    const fs::path folder =
        fs::temp_directory_path() / ("services-gui-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    const fs::path record = folder / "argv.txt";
    const fs::path ticked = folder / "ticked";
    {
        // It answers once the device tick has gone on five times meanwhile, as it must while a
        // user takes their time (in 10 s at the most).
        std::ofstream script(folder / "bin" / "zenity");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << record.string() << "'\ni=0\nwhile [ ! -e '" << ticked.string()
               << "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done\necho '"
               << (folder / "Backup").string() << "'\n";
    }
    fs::permissions(folder / "bin" / "zenity", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((folder / "bin").string() + ":" + oldPath).c_str(), 1);
    const char* const types[] = {"brisko_all"};
    std::string file = "Brisko Backup";
    std::string directory = folder.string();
    DeviceTicks = 0;
    FifthTickFile = ticked.string();
    const bool chosen = SaveFileDialog(Manager.Window, "Save All (backup)", types, types, 1,
                                       &directory, file, true);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(file, (folder / "Backup.brisko_all").string());
    EXPECT_GE(DeviceTicks, 5);
    std::ifstream in(record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    // The chooser stands over the window it was asked from, as its modal dialog.
    const uint64_t owner = GetDesktopWindowId(Manager.Window);
    EXPECT_NE(owner, 0u);
    EXPECT_EQ(args,
              (std::vector<std::string>{
                  "--file-selection", "--save", "--modal", "--attach=" + std::to_string(owner),
                  "--title=Save All (backup)", "--filename=" + (folder / "Brisko Backup").string(),
                  "--file-filter=brisko_all (*.brisko_all) | *.brisko_all"}));
    fs::remove_all(folder);
}

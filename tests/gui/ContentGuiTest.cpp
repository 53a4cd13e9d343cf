// The whole program on an X server (Xvfb in the test run) against brisko-virtual-pedal: driven
// with xdotool like a user's hands, checked on the pedal through its control channel and on the
// screen.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/CCRect.h"
#include "device/DeviceAddressTable.h"
#include "model/ParameterIndex.h"
#include "platform/Backend.h"
#include "platform/SettingsStore.h"
#include "tests/gui/OwnXServer.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/UnreadInput.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WindowParts.h"
#include "tests/support/Xdotool.h"

extern char** environ;

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

using Shot = test_support::Screenshot;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test_support::WaitUntil;

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process with this process's environment, these entries set.
class Child : public test_support::ChildProcess {
public:
    Child(std::vector<std::string> argv, const std::vector<std::string>& setEnv)
        : ChildProcess(std::move(argv), test_support::EnvironmentWith(setEnv)) {}
};

std::string CaptureOutput(std::vector<std::string> argv) {
    Child child(std::move(argv), {});
    std::string all;
    for (std::string line; !(line = child.FirstLine(5000ms)).empty();)
        all += line;
    child.Wait(5000ms);
    return all;
}

bool TakeShot(Shot& shot, const std::string& keep = {}) {
    TempFolder folder;
    const std::string file = (*folder / "root.ppm").string();
    CaptureOutput({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + file});
    if (!keep.empty())
        CaptureOutput({"/usr/bin/convert", file, keep});
    return test_support::ReadScreenshot(file, shot);
}

// The pixels of a rectangle of the window, for comparing two moments.
std::vector<uint32_t> Area(const Shot& shot, CCRect rect) {
    std::vector<uint32_t> pixels;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            pixels.push_back(shot.At(x, y));
    return pixels;
}

int CountNear(const std::vector<uint32_t>& pixels, uint32_t colour, int tolerance) {
    int n = 0;
    for (uint32_t p : pixels) {
        bool near = true;
        for (int shift : {0, 8, 16}) {
            const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
            near &= d <= tolerance && d >= -tolerance;
        }
        n += near;
    }
    return n;
}

// Where the window's other parts are, in window coordinates.
using namespace test_support;
constexpr CCRect OfflineOverlayArea{171, 440, 468, 499};
constexpr CCPoint CloseButton{622, 21};
constexpr CCPoint StoreNameField{349, 339};
// The face of the program's message boxes.
constexpr uint32_t BoxFace = 0xF2F2F2;
// The maker's name printed in the background's top left corner, and its grey.
constexpr CCRect MakerArea{20, 6, 68, 20};
constexpr uint32_t MakerGrey = 0x8C8F93;
constexpr CCPoint CompressorTab{185, 323};
constexpr CCPoint CompressorSourceMenu{195, 338};
constexpr CCPoint MidiItem{237, 395};
constexpr CCPoint Away{600, 400};
// The module tabs and the panel below them, the meters and the curve left out.
constexpr CCRect ModuleArea{30, 310, 610, 600};

// A virtual pedal program and the editor on it, each with folders of their own.
class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        Pedal = std::make_unique<Child>(
            std::vector<std::string>{BRISKO_VIRTUAL_PEDAL_PROGRAM, "--folder", Pedals(), "--name",
                                     "stage"},
            std::vector<std::string>{});
        ASSERT_TRUE(Pedal->Started);
        ASSERT_EQ(Pedal->FirstLine(5000ms).rfind("ready ", 0), 0u);
    }
    void TearDown() override {
        if (WindowManager) {
            WindowManager->Signal(SIGTERM);
            WindowManager->Wait(5000ms);
        }
        if (Pedal) {
            Pedal->Signal(SIGTERM);
            Pedal->Wait(5000ms);
        }
    }
    std::string Pedals() const { return (*PedalFolder).string(); }

    void StartEditor(const std::vector<std::string>& moreEnv = {}) {
        StartEditorProgram(moreEnv);
        ASSERT_TRUE(FindWindow());
        // The page shows once the pedal is read: the preset number is lit.
        ASSERT_TRUE(WaitUntil([&] { return CountNear(Window(PresetNumberArea), Amber, 40) > 50; },
                              10s));
    }
    void StartEditorProgram(const std::vector<std::string>& moreEnv = {}) {
        std::vector<std::string> env = moreEnv;
        env.insert(env.end(), {"BRISKO_VIRTUAL_PEDALS=" + Pedals(),
                                     "XDG_CONFIG_HOME=" + (*Config).string(),
                                     "XDG_DATA_HOME=" + (*Config).string(),
                                     std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS});
        std::vector<std::string> argv{BRISKO_PROGRAM};
        if (!EditorErrors.empty())
            argv = {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", BRISKO_PROGRAM, EditorErrors};
        Editor = std::make_unique<Child>(argv, env);
        ASSERT_TRUE(Editor->Started);
    }
    // The desktop's chooser, standing in: it answers every dialog with this path.
    void StartEditorWithChooser(const std::string& answer) {
        StartEditorWithChooserScript("echo '" + answer + "'\n");
    }
    // The same, the chooser being a shell script with this body.
    void StartEditorWithChooserScript(const std::string& body) {
        {
            std::ofstream script(*Chooser / "zenity");
            script << "#!/bin/sh\n" << body;
        }
        std::filesystem::permissions(*Chooser / "zenity", std::filesystem::perms::owner_all);
        StartEditor({"PATH=" + (*Chooser).string() + ":" + std::getenv("PATH")});
    }
    // SIGTERM to the editor: it must end with 0 within 3 s, its window's place saved.
    void ExpectSigtermEndsAtOnce() {
        const auto signalled = Clock::now();
        Editor->Signal(SIGTERM);
        EXPECT_EQ(Editor->Wait(10s), 0);
        EXPECT_LT(Clock::now() - signalled, 3s);
        uint32_t packed = 0xFFFFFFFF;
        platform::SettingsStore(*Config / "Kestro" / "settings.reg")
            .ReadDword("SOFTWARE\\Kestro\\Brisko\\1.00", "MainWindow_p", packed);
        EXPECT_EQ(static_cast<int16_t>(packed & 0xFFFF), Origin.x);
        EXPECT_EQ(static_cast<int16_t>(packed >> 16), Origin.y);
    }
    // A backup through the export button of the setlist tab, the chooser answering with path.
    // A backup, then a setting changed on the pedal that restoring the backup puts back: gives
    // the setting as the backup holds it, or nothing when a step failed.
    std::string BackUpThenChange(const std::string& backup) {
        const std::string channel = ParameterCommand("get", Param::MidiChannelIn);
        if (channel.rfind("ok ", 0) != 0 || !BackUp(backup) ||
            ParameterCommand("set", Param::MidiChannelIn, channel == "ok 3" ? " 4" : " 3") !=
                "ok") {
            ADD_FAILURE() << "no backup and change: " << channel;
            return {};
        }
        return channel;
    }
    // The restore puts the setting back without an error; then the editor ends as asked.
    void ExpectRestoredThenEnd(const std::string& channel) {
        EXPECT_TRUE(WaitUntil(
            [&] { return ParameterCommand("get", Param::MidiChannelIn) == channel; }, 20s));
        EXPECT_EQ(StateValue("errors"), 0);
        Editor->Signal(SIGTERM);
        EXPECT_EQ(Editor->Wait(10s), 0);
    }
    // The export button of the setlist tab: the notice before a backup opens.
    void ClickExport() {
        ShowTab(SetlistTab);
        Click(ExportButton);
    }
    bool BackUp(const std::string& path) {
        ClickExport();
        // The notice before the backup starts.
        AnswerBox();
        return WaitUntil([&] { return std::filesystem::exists(path); }, 20s);
    }
    bool FindWindow() {
        return WaitUntil(
            [&] {
                const CCRect found = ShownWindow("^Kestro Brisko$");
                Origin = {found.left, found.top};
                return !found.IsEmpty();
            },
            10s);
    }
    // The screen rectangle of an X window.
    static CCRect GeometryOf(const std::string& id) {
        const std::string shell =
            CaptureOutput({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id});
        auto value = [&](const char* name) {
            const size_t at = shell.find(std::string("\n") + name + "=");
            return at == std::string::npos ? 0
                                           : std::atoi(shell.c_str() + at + std::strlen(name) + 2);
        };
        return CCRect{value("X"), value("Y"), value("X") + value("WIDTH"),
                      value("Y") + value("HEIGHT")};
    }
    // The screen rectangle of the shown window of this name; empty while there is none.
    static CCRect ShownWindow(const std::string& name) {
        const std::string found =
            CaptureOutput({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name});
        return found.empty() ? CCRect{} : GeometryOf(found.substr(0, found.find('\n')));
    }
    // A rectangle of the window's page, as the screen shows it (Scale times as large).
    std::vector<uint32_t> Window(CCRect rect) {
        Shot shot;
        if (!TakeShot(shot))
            return {};
        return Area(shot, CCRect{Origin.x + rect.left * Scale, Origin.y + rect.top * Scale,
                                 Origin.x + rect.right * Scale, Origin.y + rect.bottom * Scale});
    }
    std::string Control(const std::string& command) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = Pedals() + "/stage.control";
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const timeval limit{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return "<no control channel>";
        }
        send(fd, command.data(), command.size(), 0);
        char answer[8192] = {};
        const ssize_t got = recv(fd, answer, sizeof answer, 0);
        close(fd);
        return got > 0 ? std::string(answer, static_cast<size_t>(got)) : "<no answer>";
    }
    // "get" or "set" of a parameter on the pedal, by its index.
    std::string ParameterCommand(const char* verb, uint32_t index, const std::string& tail = {}) {
        uint8_t layer = 0;
        const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
        if (!row)
            return "<no address>";
        return Control(std::string(verb) + " " + std::to_string(row->Command) + " " +
                       std::to_string(row->A) + " " + std::to_string(row->B) + " " +
                       std::to_string(row->Flag) + " " + std::to_string(layer) + tail);
    }
    // A number of the pedal's "state" answer.
    int StateValue(const std::string& name) {
        const std::string state = Control("state");
        const size_t at = state.find(" " + name + " ");
        return at == std::string::npos ? -1 : std::atoi(state.c_str() + at + name.size() + 2);
    }
    // A real window manager on the display until the test ends: up once the window its check
    // property names is there (one left by a manager of an earlier test that has gone does not
    // count). One that ends before it is up (it met that earlier one still leaving) is started
    // again.
    bool StartWindowManager() {
        const auto start = [&] {
            WindowManager = std::make_unique<Child>(
                std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                std::vector<std::string>{"HOME=" + (*Config).string(),
                                         "XDG_CONFIG_HOME=" + (*Config).string()});
            return WindowManager->Started;
        };
        if (!start())
            return false;
        int starts = 1;
        const bool up = WaitUntil(
            [&] {
                const std::string check =
                    CaptureOutput({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                const size_t at = check.find("# 0x");
                const std::string window =
                    at == std::string::npos
                        ? std::string()
                        : check.substr(at + 2, check.find_first_of("\n ,", at + 2) - at - 2);
                if (!window.empty() &&
                    CaptureOutput({"/usr/bin/xprop", "-id", window, "_NET_SUPPORTING_WM_CHECK"})
                            .find("window id") != std::string::npos)
                    return true;
                if (WindowManager->Wait(0ms) != -1) {
                    ++starts;
                    start();
                }
                return false;
            },
            20s);
        if (!up)
            ADD_FAILURE() << "no window manager up after " << starts << " starts";
        return up;
    }
    // The name of the window that has the keyboard focus.
    std::string FocusedName() {
        std::string id = CaptureOutput({"/usr/bin/xdotool", "getwindowfocus"});
        id = id.substr(0, id.find('\n'));
        if (id.empty())
            return {};
        std::string name = CaptureOutput({"/usr/bin/xdotool", "getwindowname", id});
        return id + " " + name.substr(0, name.find('\n'));
    }
    // Where a window of this name lies among the root's children, 0 the topmost; -1 if none.
    static int StackPlace(const std::string& name) {
        std::istringstream all(CaptureOutput({"/usr/bin/xwininfo", "-root", "-children"}));
        int place = 0;
        for (std::string line; std::getline(all, line);) {
            if (line.rfind("     0x", 0) != 0)
                continue;
            if (line.find(" \"" + name + "\"") != std::string::npos)
                return place;
            ++place;
        }
        return -1;
    }
    // A drag of the knob 30 pixels down in steps of 2, by relative motion or to absolute points;
    // released a while after the last step, or at once with it.
    void DragKnobDown(CCPoint knob, bool absolute, bool releaseAtOnce = false) {
        MoveTo(knob);
        HandPace(100ms);
        Xdo({"mousedown", "1"});
        HandPace(100ms);
        for (int step = 1; step <= 15; ++step) {
            if (step == 15 && releaseAtOnce) {
                Xdo({"mousemove", std::to_string(Origin.x + knob.x),
                     std::to_string(Origin.y + knob.y + 2 * step), "mouseup", "1"});
                return;
            }
            if (absolute)
                MoveTo({knob.x, knob.y + 2 * step});
            else
                Xdo({"mousemove_relative", "--", "0", "2"});
            HandPace(30ms);
        }
        Xdo({"mouseup", "1"});
    }
    // A slow drag of the knob 30 of the page's pixels down to absolute points one screen pixel
    // apart: on a scaled desktop each step is a fraction of a page pixel.
    void DragKnobSlowly(CCPoint knob) {
        MoveTo(knob);
        HandPace(100ms);
        Xdo({"mousedown", "1"});
        HandPace(100ms);
        for (int step = 1; step <= 30 * Scale; ++step) {
            Xdo({"mousemove", std::to_string(Origin.x + knob.x * Scale + Scale / 2),
                 std::to_string(Origin.y + knob.y * Scale + Scale / 2 + step)});
            HandPace(10ms);
        }
        HandPace(100ms);
        Xdo({"mouseup", "1"});
    }
    // The windows the window manager stacks, bottom first (_NET_CLIENT_LIST_STACKING).
    static std::vector<unsigned long> Stacking() {
        const std::string text =
            CaptureOutput({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
        std::vector<unsigned long> windows;
        for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
            windows.push_back(std::strtoul(text.c_str() + at, nullptr, 16));
        return windows;
    }
    static unsigned long WindowNamed(const std::string& name) {
        const std::string found =
            CaptureOutput({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name});
        return std::strtoul(found.c_str(), nullptr, 10);
    }
    // The window that the window's WM_TRANSIENT_FOR names; 0 without one.
    static unsigned long TransientFor(unsigned long window) {
        const std::string text = CaptureOutput(
            {"/usr/bin/xprop", "-id", std::to_string(window), "WM_TRANSIENT_FOR"});
        const size_t at = text.find("# 0x");
        return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + 2, nullptr, 16);
    }
    static CCRect ScreenRect(unsigned long window) {
        const std::string shell = CaptureOutput(
            {"/usr/bin/xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
        auto value = [&](const char* name) {
            const size_t at = shell.find(std::string(name) + "=");
            return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(name) + 1);
        };
        return CCRect{value("X"), value("Y"), value("X") + value("WIDTH"),
                      value("Y") + value("HEIGHT")};
    }
    // The editor with the chooser stand-in for zenity, its load dialog open: the chooser's
    // window, 0 when it did not show.
    unsigned long OpenStandInChooser() {
        StartEditorWithChooserScript(std::string("exec '") + CHOOSER_STAND_IN + "' '" +
                                     (*Config / "none.brisko").string() + "'\n");
        Click(LoadButton);
        unsigned long chooser = 0;
        WaitUntil([&] { return (chooser = WindowNamed("^Chooser stand-in$")) != 0; }, 10s);
        return chooser;
    }
    // A point of the main window (window coordinates) that the screen rectangle leaves free;
    // (-1, -1) when it covers them all.
    CCPoint MainPointOutside(const CCRect& cover) const {
        for (const CCPoint p :
             {CCPoint{60, 600}, CCPoint{580, 600}, CCPoint{60, 60}, CCPoint{580, 60}})
            if (!RectContainsPoint(cover, CCPoint{Origin.x + p.x, Origin.y + p.y}))
                return p;
        return CCPoint{-1, -1};
    }
    int Xdo(const std::vector<std::string>& arguments) { return test_support::RunXdotool(arguments); }
    // To a point of the page, on a scaled desktop at the middle of its square of screen pixels.
    void MoveTo(CCPoint p) {
        Xdo({"mousemove", std::to_string(Origin.x + p.x * Scale + Scale / 2),
             std::to_string(Origin.y + p.y * Scale + Scale / 2)});
    }
    void Click(CCPoint p) {
        MoveTo(p);
        HandPace(100ms);
        Xdo({"click", "1"});
    }
    // The tab of the page that is shown has an amber bar over it.
    bool TabShown(CCPoint tab) {
        return CountNear(Window(TabLabel(tab)), Amber, 40) > 20;
    }
    void ShowTab(CCPoint tab) {
        Click(tab);
        EXPECT_TRUE(WaitUntil([&] { return TabShown(tab); }, 10s))
            << "the tab at " << tab.x << ", " << tab.y << " is not shown";
    }
    // A box of the program with the keyboard, other than the one named before (id and caption,
    // as FocusedName gives them); empty when none has it within the bound.
    std::string WaitForBox(const std::string& before = {}) {
        std::string focused;
        const bool found = WaitUntil(
            [&] {
                focused = FocusedName();
                // A box's caption begins with the program's name; the main window's does not.
                return focused.find(' ') != std::string::npos &&
                       focused.compare(focused.find(' ') + 1, 6, "Brisko") == 0 &&
                       focused != before;
            },
            20s);
        return found ? focused : std::string();
    }
    // A shown window of this name other than the one given: its X window, 0 when none shows
    // within the bound.
    static unsigned long WaitForWindowBut(const std::string& name, unsigned long other,
                                          std::chrono::milliseconds limit) {
        unsigned long window = 0;
        WaitUntil(
            [&] {
                std::istringstream found(
                    CaptureOutput({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name}));
                for (unsigned long id = 0; found >> id;)
                    if (id != other)
                        window = id;
                return window != 0;
            },
            limit);
        return window;
    }
    // A box of the program on the screen, other than the one before (a box's caption begins with
    // the program's name; the main window's does not).
    static unsigned long WaitForShownBox(unsigned long before = 0) {
        return WaitForWindowBut("^Brisko", before, 20s);
    }
    // Return to a box once it shows; the box answered.
    unsigned long AnswerBox(unsigned long before = 0) {
        const unsigned long box = WaitForShownBox(before);
        EXPECT_NE(box, 0u) << "no box shows";
        Xdo({"key", "Return"});
        return box;
    }
    // The two questions of a restore, the first answered; the second is left open.
    unsigned long OpenRestoreQuestions() {
        Click(LoadButton);
        const unsigned long first = AnswerBox();
        const unsigned long second = WaitForShownBox(first);
        EXPECT_NE(second, 0u) << "no second question";
        return second;
    }
    // The screen's pixels of a rectangle once they hold still (a fade, a drawing finished): the
    // same in two shots one after the other; empty when they never do within the bound.
    template <class Take>
    static std::vector<uint32_t> Steady(const Take& take) {
        std::vector<uint32_t> last = take();
        std::vector<uint32_t> now;
        const bool still = WaitUntil(
            [&] {
                now = take();
                const bool same = !now.empty() && now == last;
                last = now;
                return same;
            },
            10s);
        return still ? now : std::vector<uint32_t>{};
    }
    std::vector<uint32_t> SteadyWindow(CCRect rect) {
        return Steady([&] { return Window(rect); });
    }
    // A setting on the pedal once a drag's changes have all come: the same for 300 ms.
    std::string SteadyParameter(uint32_t index) {
        std::string last = ParameterCommand("get", index);
        auto since = Clock::now();
        WaitUntil(
            [&] {
                const std::string now = ParameterCommand("get", index);
                if (now != last) {
                    last = now;
                    since = Clock::now();
                }
                return Clock::now() - since >= 300ms;
            },
            10s);
        return last;
    }

    TempFolder PedalFolder;
    TempFolder Config;
    TempFolder Chooser;
    std::unique_ptr<Child> Pedal;
    std::unique_ptr<Child> Editor;
    std::unique_ptr<Child> WindowManager;
    CCPoint Origin;
    // The screen pixels a side of each of the page's pixels.
    int Scale = 1;
    // Where the editor's standard error goes; empty: this process's.
    std::string EditorErrors;
};

TEST_F(WholeProgram, ShowsThePedalsPresetAndFollowsAChangeOnThePedal) {
    ASSERT_EQ(Control("select 3"), "ok");
    StartEditor();
    const std::vector<uint32_t> three = Window(PresetNumberArea);
    // The pedal steps to another preset by itself: the number changes within a few ticks.
    ASSERT_EQ(Control("select 8"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Window(PresetNumberArea) != three; }, 1000ms));
    Shot shot;
    TakeShot(shot, (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "content-preset-8.png").string());
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

// A pedal slow to answer: the window is there at once with the page's background, and shows
// the page only once the pedal has been read.
TEST_F(WholeProgram, ASlowPedalFindsTheWindowShowingItsBackgroundUntilThePageIsRead) {
    ASSERT_EQ(Control("select 3"), "ok");
    ASSERT_EQ(Control("fault late-reply 4000"), "ok");
    const auto started = std::chrono::steady_clock::now();
    StartEditorProgram();
    ASSERT_TRUE(FindWindow());
    const std::vector<uint32_t> maker = Window(MakerArea);
    const std::vector<uint32_t> number = Window(PresetNumberArea);
    ASSERT_LT(std::chrono::steady_clock::now() - started, 3500ms) << "too slow to tell";
    EXPECT_EQ(CountNear(number, Amber, 40), 0) << "no preset number before the pedal is read";
    EXPECT_GT(CountNear(maker, MakerGrey, 40), 20) << "the background is drawn";
    EXPECT_TRUE(WaitUntil([&] { return CountNear(Window(PresetNumberArea), Amber, 40) > 50; },
                          15s));
    EXPECT_EQ(Window(MakerArea), maker) << "the page keeps the background's maker name";
}

// A termination request cuts through the waits for a pedal: during the first read, whose reply
// the pedal holds 20 s, and with the pedal's process stopped (its interface open, no reply ever).
TEST_F(WholeProgram, SigtermDuringTheFirstReadOfAPedalHoldingItsReplyEndsAtOnce) {
    ASSERT_EQ(Control("fault late-reply 20000"), "ok");
    StartEditorProgram();
    ASSERT_TRUE(FindWindow());
    EXPECT_EQ(CountNear(Window(PresetNumberArea), Amber, 40), 0) << "still reading the pedal";
    ExpectSigtermEndsAtOnce();
}

TEST_F(WholeProgram, SigtermWithThePedalFrozenEndsAtOnce) {
    StartEditor();
    Pedal->Signal(SIGSTOP);
    // The 40 ms poll meets the frozen pedal and waits for it: its report lies unread.
    EXPECT_TRUE(WaitUntil([&] { return test_support::HasUnreadInput(Pedal->Id()); }, 10s));
    ExpectSigtermEndsAtOnce();
    Pedal->Signal(SIGCONT);
}

// The chooser's own child keeps its output open, and one more has left its process group: the
// program ends them all and waits for neither.
TEST_F(WholeProgram, SigtermWhileTheChooserRunsEndsAtOnceAndEndsTheChooser) {
    const std::filesystem::path escaped = *Chooser / "escaped.pid";
    const std::filesystem::path kept = *Chooser / "kept.pid";
    StartEditorWithChooserScript("setsid sleep 30 &\necho $! > '" + escaped.string() +
                                 "'\nsleep 30 &\necho $! > '" + kept.string() + "'\nwait\n");
    // The chooser opens first, and keeps running.
    ClickExport();
    const auto pidIn = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        pid_t pid = 0;
        in >> pid;
        return pid;
    };
    ASSERT_TRUE(WaitUntil([&] { return pidIn(kept) > 0; }, 10s));
    ExpectSigtermEndsAtOnce();
    const pid_t child = pidIn(kept);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitUntil([&] { return kill(child, 0) != 0; }, 2s)) << "the chooser's child is ended";
    if (const pid_t other = pidIn(escaped); other > 0)
        kill(other, SIGKILL);
}

// The knob hides the cursor and follows the drag: relative motion as a mouse gives it, and a
// pointer moved to absolute points (a tablet, a remote desktop) turns it just as far.
TEST_F(WholeProgram, AKnobDraggedWithTheMouseChangesTheSettingOnThePedal) {
    StartEditor();
    const std::string before = ParameterCommand("get", Param::GateThreshold);
    ASSERT_EQ(before.rfind("ok ", 0), 0u) << before;
    const CCRect knobArea{ThresholdKnob.x - 20, ThresholdKnob.y - 20, ThresholdKnob.x + 20,
                          ThresholdKnob.y + 20};
    MoveTo(Away);
    const std::vector<uint32_t> unturned = SteadyWindow(knobArea);
    ASSERT_FALSE(unturned.empty());

    DragKnobDown(ThresholdKnob, false);
    ASSERT_TRUE(
        WaitUntil([&] { return ParameterCommand("get", Param::GateThreshold) != before; }, 10s));
    const std::string relative = SteadyParameter(Param::GateThreshold);

    // Back on the pedal, and on the page, to turn it again from the same place.
    ASSERT_EQ(ParameterCommand("set", Param::GateThreshold, " " + before.substr(3)), "ok");
    MoveTo(Away);
    ASSERT_TRUE(WaitUntil([&] { return Window(knobArea) == unturned; }, 3000ms));
    DragKnobDown(ThresholdKnob, true);
    EXPECT_TRUE(WaitUntil([&] { return ParameterCommand("get", Param::GateThreshold) == relative; },
                          2000ms))
        << before << " turned to " << relative << " by relative motion, to "
        << ParameterCommand("get", Param::GateThreshold) << " by absolute points";

    // Released with the last step, before the program has seen the pointer there: the knob
    // still turns as far as the pointer went.
    ASSERT_EQ(ParameterCommand("set", Param::GateThreshold, " " + before.substr(3)), "ok");
    MoveTo(Away);
    ASSERT_TRUE(WaitUntil([&] { return Window(knobArea) == unturned; }, 3000ms));
    DragKnobDown(ThresholdKnob, true, true);
    EXPECT_TRUE(WaitUntil([&] { return ParameterCommand("get", Param::GateThreshold) == relative; },
                          2000ms))
        << before << " turned to " << relative << " by relative motion, to "
        << ParameterCommand("get", Param::GateThreshold) << " by absolute points released at once";
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

// Under a window manager the desktop's chooser is the main window's dialog, as the program's
// own boxes are: it stands over it (WM_TRANSIENT_FOR), and a click on the blocked main window
// leaves it above with the keyboard.
TEST_F(WholeProgram, UnderAWindowManagerTheChooserStaysAboveTheMainWindowItIsTransientFor) {
    ASSERT_TRUE(StartWindowManager());
    const unsigned long chooser = OpenStandInChooser();
    ASSERT_NE(chooser, 0u);
    const unsigned long main = WindowNamed("^Kestro Brisko$");
    ASSERT_NE(main, 0u);
    EXPECT_TRUE(WaitUntil([&] { return TransientFor(chooser) == main; }, 3s))
        << "WM_TRANSIENT_FOR names " << TransientFor(chooser) << ", the main window is " << main;

    // A click on a part of the main window that the chooser leaves free.
    const CCRect over = ScreenRect(chooser);
    const CCPoint free = MainPointOutside(over);
    ASSERT_GE(free.x, 0) << "the chooser covers the whole main window";
    Click(free);
    // The click must not bring the main window over the chooser: nothing shows that it has
    // been handled, so the program and the manager are given the time to do the wrong thing.
    Settle(700ms);
    const std::vector<unsigned long> stack = Stacking();
    const auto place = [&](unsigned long window) {
        return std::find(stack.begin(), stack.end(), window) - stack.begin();
    };
    ASSERT_LT(place(main), static_cast<ptrdiff_t>(stack.size()));
    ASSERT_LT(place(chooser), static_cast<ptrdiff_t>(stack.size()));
    EXPECT_GT(place(chooser), place(main)) << "the chooser lies under the main window";
    EXPECT_NE(FocusedName().find("Chooser stand-in"), std::string::npos) << FocusedName();
    // On the screen: where both lie, the chooser's face shows.
    const CCRect mainRect{Origin.x, Origin.y, Origin.x + 640, Origin.y + 650};
    const CCPoint both{std::max(over.left, mainRect.left) + 30, std::max(over.top, mainRect.top) + 30};
    ASSERT_TRUE(RectContainsPoint(over, both) && RectContainsPoint(mainRect, both));
    Shot shot;
    ASSERT_TRUE(TakeShot(shot));
    EXPECT_EQ(shot.At(both.x, both.y), 0x3050A0u);
    ExpectSigtermEndsAtOnce();
}

// While the chooser runs only its own windows (its process group's) are made to stand over the
// main window: another program's window, even one of the same name and program, is left alone.
TEST_F(WholeProgram, AnotherProgramsWindowIsNotMadeTheChoosersWhileTheChooserRuns) {
    ASSERT_TRUE(StartWindowManager());
    // Started by the test, so in the test's process group, not in the chooser's.
    Child beside({CHOOSER_STAND_IN, (*Config / "beside.brisko").string()}, {});
    ASSERT_TRUE(beside.Started);
    unsigned long other = 0;
    ASSERT_TRUE(WaitUntil([&] { return (other = WindowNamed("^Chooser stand-in$")) != 0; }, 10s));
    StartEditorWithChooserScript(std::string("exec '") + CHOOSER_STAND_IN + "' '" +
                                 (*Config / "none.brisko").string() + "'\n");
    const unsigned long main = WindowNamed("^Kestro Brisko$");
    ASSERT_NE(main, 0u);
    Click(LoadButton);
    const unsigned long chooser = WaitForWindowBut("^Chooser stand-in$", other, 10s);
    ASSERT_NE(chooser, 0u);
    ASSERT_TRUE(WaitUntil([&] { return TransientFor(chooser) == main; }, 3s));
    const auto modal = [](unsigned long window) {
        return CaptureOutput({"/usr/bin/xprop", "-id", std::to_string(window), "_NET_WM_STATE"})
                   .find("_NET_WM_STATE_MODAL") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil([&] { return modal(chooser); }, 3s));
    // A click on the blocked main window brings up the chooser, and the looks for its windows
    // go on meanwhile (every half second once it shows).
    const CCPoint free = MainPointOutside(ScreenRect(chooser));
    ASSERT_GE(free.x, 0) << "the chooser covers the whole main window";
    Click(free);
    // Nothing must happen to the other window: the looks for the chooser's windows (every half
    // second) are given the time to make it the chooser's wrongly.
    Settle(1200ms);
    EXPECT_EQ(TransientFor(other), 0u) << "another program's window was made the chooser's";
    EXPECT_FALSE(modal(other)) << "another program's window was made modal";
    EXPECT_EQ(FocusedName().find(std::to_string(other) + " "), std::string::npos)
        << "another program's window was given the keyboard";
    ExpectSigtermEndsAtOnce();
}

// Without a window manager the program itself brings the chooser up when the blocked main
// window is clicked: above it, with the keyboard.
TEST_F(WholeProgram, WithoutAWindowManagerAClickOnTheMainWindowBringsTheChooserUp) {
    const unsigned long chooser = OpenStandInChooser();
    ASSERT_NE(chooser, 0u);
    // The main window is put over the chooser, with the keyboard, as a user's tool might; then
    // it is clicked.
    const std::string main = std::to_string(WindowNamed("^Kestro Brisko$"));
    Xdo({"windowraise", main});
    Xdo({"windowfocus", main});
    ASSERT_TRUE(WaitUntil(
        [&] { return StackPlace("Chooser stand-in") > StackPlace("Kestro Brisko"); }, 10s));
    const CCRect over = ScreenRect(chooser);
    const CCPoint free = MainPointOutside(over);
    ASSERT_GE(free.x, 0) << "the chooser covers the whole main window";
    Click(free);
    EXPECT_TRUE(WaitUntil(
        [&] { return StackPlace("Chooser stand-in") < StackPlace("Kestro Brisko"); }, 2s))
        << "the chooser lies under the main window";
    EXPECT_TRUE(WaitUntil(
        [&] { return FocusedName().find("Chooser stand-in") != std::string::npos; }, 2s))
        << FocusedName();
    ExpectSigtermEndsAtOnce();
}

TEST_F(WholeProgram, UnpluggedShowsOfflineAndReplugBringsTheValuesBack) {
    StartEditor();
    const std::vector<uint32_t> online = Window(OfflineOverlayArea);
    ASSERT_EQ(Control("offline 1"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Window(OfflineOverlayArea) != online; }, 2000ms));
    ASSERT_EQ(Control("offline 0"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Window(OfflineOverlayArea) == online; }, 2000ms));

    // Unplugged, a setting changes on the pedal; plugged in again, the editor shows it.
    const std::vector<uint32_t> number = Window(PresetNumberArea);
    ASSERT_EQ(Control("unplug"), "ok");
    // The editor has seen it go: the page shows it offline.
    ASSERT_TRUE(WaitUntil([&] { return Window(OfflineOverlayArea) != online; }, 10s));
    ASSERT_EQ(Control("select 12"), "ok");
    ASSERT_EQ(Control("plug"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Window(PresetNumberArea) != number; }, 5000ms));
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

TEST_F(WholeProgram, APresetStoredFromTheStoreDialogIsOnThePedal) {
    StartEditor();
    ASSERT_EQ(StateValue("preset"), 0);
    ASSERT_EQ(ParameterCommand("set", Param::GateAmount, " 42"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return StateValue("edited") == 1; }, 1000ms));
    const CCRect dialog{StoreOkButton.x - 40, StoreNameField.y - 10, StoreNameField.x + 40,
                        StoreOkButton.y + 10};
    const std::vector<uint32_t> page = Window(dialog);
    Click(StoreButton);
    // The dialog has faded in.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<uint32_t> shown = SteadyWindow(dialog);
            return !shown.empty() && shown != page;
        },
        20s));
    // A new name, typed into the dialog's name field once its edit box is open and has the
    // keyboard; the slot offered is user preset 0.
    Click(StoreNameField);
    ASSERT_TRUE(WaitUntil([&] { return FocusedName().ends_with(" edit"); }, 10s)) << FocusedName();
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "Gui Stored"});
    // Enter commits the edit box first, so that the click on OK is not spent closing it.
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWindow("^edit$").IsEmpty(); }, 10s));
    Click(StoreOkButton);
    EXPECT_TRUE(WaitUntil([&] { return StateValue("preset") == 100; }, 3000ms));
    EXPECT_EQ(StateValue("edited"), 0);
    Shot shot;
    TakeShot(shot, (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "content-stored.png").string());
    // Away and back: the stored preset holds the edit.
    ASSERT_EQ(Control("select 4"), "ok");
    ASSERT_EQ(Control("select 100"), "ok");
    EXPECT_EQ(ParameterCommand("get", Param::GateAmount), "ok 42");
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

TEST_F(WholeProgram, ABackupThroughTheFileDialogIsRestoredOntoAChangedPedal) {
    const std::string backup = (*Config / "pedal.brisko_all").string();
    StartEditorWithChooser(backup);
    const std::string channel = BackUpThenChange(backup);
    ASSERT_FALSE(channel.empty());
    // Two questions: replace every preset, and do not touch the pedal meanwhile.
    const unsigned long second = OpenRestoreQuestions();
    ASSERT_NE(second, 0u);
    const CCRect question = ScreenRect(second);
    ASSERT_FALSE(question.IsEmpty());
    Xdo({"key", "Return"});
    // While the restore runs (held up by a slow pedal, some 1.5 s a write), the closed question
    // leaves the screen.
    ASSERT_EQ(Control("fault late-write 1500"), "ok");
    Shot shot;
    const auto questionShown = [&] {
        return TakeShot(shot) && CountNear(Area(shot, question), BoxFace, 2) >= question.Width() * 4;
    };
    EXPECT_TRUE(WaitUntil([&] { return !questionShown(); }, 5s))
        << "the closed question is still on the screen";
    TakeShot(shot, (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                    "content-restore-progress.png")
                       .string());
    ExpectRestoredThenEnd(channel);
}

// Under a window manager each question of the restore takes the keyboard as it opens, the
// second one too, which opens as the first closes: Return answers each.
TEST_F(WholeProgram, UnderAWindowManagerEachQuestionOfARestoreHasTheKeyboard) {
    ASSERT_TRUE(StartWindowManager());
    const std::string backup = (*Config / "pedal.brisko_all").string();
    StartEditorWithChooser(backup);
    const std::string channel = BackUpThenChange(backup);
    ASSERT_FALSE(channel.empty());

    Click(LoadButton);
    const std::string first = WaitForBox();
    ASSERT_FALSE(first.empty()) << "the first question does not have the keyboard: "
                                << FocusedName();
    Xdo({"key", "Return"});
    const std::string second = WaitForBox(first);
    ASSERT_FALSE(second.empty()) << "the second question does not have the keyboard: "
                                 << FocusedName();
    Shot shot;
    TakeShot(shot, (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                    "content-question-under-openbox.png")
                       .string());
    Xdo({"key", "Return"});
    ExpectRestoredThenEnd(channel);
}

// Without a window manager nobody else stacks the windows: the error box that ends a backup's
// progress lies above the main window, with the keyboard.
TEST_F(WholeProgram, AnErrorBoxAfterAProgressDialogLiesAboveTheMainWindow) {
    const std::string backup = (*Config / "pedal.brisko_all").string();
    StartEditorWithChooser(backup);
    ClickExport();
    ASSERT_NE(WaitForShownBox(), 0u);
    // Gone partway through the backup.
    ASSERT_EQ(Control("fault disconnect 300"), "ok");
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return StackPlace("Brisko Error") >= 0; }, 20s));
    // It comes up over the main window, with the keyboard.
    WaitUntil(
        [&] {
            return StackPlace("Brisko Error") < StackPlace("Kestro Brisko") &&
                   FocusedName().find(" Brisko Error") != std::string::npos;
        },
        10s);
    const int box = StackPlace("Brisko Error");
    const int main = StackPlace("Kestro Brisko");
    ASSERT_GE(main, 0);
    EXPECT_LT(box, main) << "the error box lies under the main window";
    EXPECT_NE(FocusedName().find(" Brisko Error"), std::string::npos) << FocusedName();
    Xdo({"key", "Return"});
    EXPECT_TRUE(WaitUntil([] { return StackPlace("Brisko Error") < 0; }, 3s));
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

// The display gone while a backup is being written: the program ends with its message, and
// neither the backup's temporary file nor anything of the settings is left half made.
TEST_F(WholeProgram, ALostDisplayDuringABackupLeavesNoTemporaryFileAndTheSettingsWhole) {
    OwnXServer server;
    ASSERT_FALSE(server.Display().empty()) << "no X server of our own";
    ScopedEnv display("DISPLAY", server.Display());
    const std::filesystem::path settings = *Config / "Kestro" / "settings.reg";
    EditorErrors = (*Config / "stderr").string();
    const std::string backup = (*Config / "pedal.brisko_all").string();
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(*Config))
            if (const std::string name = entry.path().filename().string();
                name.rfind(".pedal.brisko_all.", 0) == 0)
                found.push_back(name);
        return found;
    };
    // Slow enough that the backup is still walking the presets when the display goes.
    ASSERT_EQ(Control("latency 2000"), "ok");
    ASSERT_EQ(Control("select 3"), "ok");
    StartEditorWithChooser(backup);
    ClickExport();
    ASSERT_TRUE(WaitUntil([&] { return !temporaries().empty(); }, 10s));
    // The notice before the backup is answered, and the backup selects the presets in turn.
    ASSERT_TRUE(WaitUntil([&] { return !ShownWindow("^Brisko Info$").IsEmpty(); }, 10s));
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return StateValue("preset") != 3; }, 10s));
    const std::string settingsBefore = ReadText(settings);
    server.Kill();
    EXPECT_EQ(Editor->Wait(10s), platform::ExitDisplayLost);
    EXPECT_EQ(ReadText(EditorErrors), "brisko: the connection to the display was lost; the "
                                      "editor ends without saving its window's place\n");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(backup));
    // The settings file as it was, and nothing beside it.
    EXPECT_FALSE(settingsBefore.empty());
    EXPECT_EQ(ReadText(settings), settingsBefore);
    for (const auto& entry : std::filesystem::directory_iterator(settings.parent_path()))
        EXPECT_TRUE(entry.path().filename() == "settings.reg" ||
                    entry.path().filename() == "settings.reg.lock")
            << entry.path();
}

TEST_F(WholeProgram, ChoosingMidiForTheCompressorShowsItsLoAndHiKnobsAsAFreshStartDoes) {
    // Meters held still, so that two starts on the pedal draw the same window.
    ASSERT_EQ(Control("meters hold"), "ok");
    StartEditor();
    ShowTab(CompressorTab);
    Click(CompressorSourceMenu);
    ASSERT_TRUE(WaitUntil([] { return !ShownWindow("^menu$").IsEmpty(); }, 10s));
    Click(MidiItem);
    ASSERT_TRUE(WaitUntil([&] { return ParameterCommand("get", Param::CompressorSource) == "ok 3"; },
                          10s));
    MoveTo(Away);
    // The knobs are there once the page holds still: the meters are held.
    const std::vector<uint32_t> chosen = SteadyWindow(ModuleArea);
    ASSERT_FALSE(chosen.empty());
    Shot shot;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    TakeShot(shot, (folder / "content-compressor-midi.png").string());
    Editor->Signal(SIGTERM);
    ASSERT_EQ(Editor->Wait(10s), 0);

    StartEditor();
    ShowTab(CompressorTab);
    MoveTo(Away);
    const std::vector<uint32_t> fresh = SteadyWindow(ModuleArea);
    TakeShot(shot, (folder / "content-compressor-midi-fresh.png").string());
    ASSERT_EQ(chosen.size(), fresh.size());
    size_t differing = 0;
    for (size_t i = 0; i < chosen.size(); ++i)
        differing += chosen[i] != fresh[i];
    EXPECT_EQ(differing, 0u);
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

TEST_F(WholeProgram, APedalUnpluggedMidRestoreEndsItAtOnceAndIsPutBackWhenPluggedIn) {
    ASSERT_EQ(Control("select 5"), "ok");
    ASSERT_EQ(Control("mode 1"), "ok");
    const std::string backup = (*Config / "pedal.brisko_all").string();
    StartEditorWithChooser(backup);
    ASSERT_TRUE(BackUp(backup));
    ASSERT_TRUE(WaitUntil([&] { return StateValue("preset") == 5 && StateValue("mode") == 1; }, 5s));

    ASSERT_NE(OpenRestoreQuestions(), 0u);
    // Gone a few presets into the restore.
    ASSERT_EQ(Control("fault disconnect 1800"), "ok");
    const auto started = Clock::now();
    Xdo({"key", "Return"});
    const auto errorShown = [&] {
        return !CaptureOutput({"/usr/bin/xdotool", "search", "--onlyvisible", "--name",
                               "^Brisko Error$"})
                    .empty();
    };
    ASSERT_TRUE(WaitUntil(errorShown, 30s));
    EXPECT_LT(Clock::now() - started, 10s);

    // Plugged in again: back on its preset and mode of before the restore.
    Xdo({"key", "Return"});
    ASSERT_EQ(Control("plug"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return StateValue("preset") == 5 && StateValue("mode") == 1; }, 10s))
        << Control("state");
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
}

// A pedal that hangs in the middle of a restore, its interface still open: the restore ends with
// its message within seconds, and the program still ends at once when asked.
TEST_F(WholeProgram, APedalThatHangsMidRestoreEndsItWithAMessageAndTheProgramStillEnds) {
    const std::string backup = (*Config / "pedal.brisko_all").string();
    StartEditorWithChooser(backup);
    ASSERT_TRUE(BackUp(backup));

    ASSERT_NE(OpenRestoreQuestions(), 0u);
    // Hung a few presets into the restore: it takes every report and answers none.
    ASSERT_EQ(Control("fault freeze 1200"), "ok");
    const auto started = Clock::now();
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return StackPlace("Brisko Error") >= 0; }, 30s));
    EXPECT_LT(Clock::now() - started, 8s);
    ExpectSigtermEndsAtOnce();
}

TEST_F(WholeProgram, SigtermWhileABoxIsOpenEndsTheProgramAtOnceWithThePositionSaved) {
    const std::string backup = (*Config / "pedal.brisko_all").string();
    StartEditorWithChooser(backup);
    ClickExport();
    // The notice before the backup starts waits for its OK.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !CaptureOutput({"/usr/bin/xdotool", "search", "--onlyvisible", "--name",
                                   "^Brisko Info$"})
                        .empty();
        },
        10s));

    // As at log-out: the box is cancelled and the program ends, in its usual order.
    const auto signalled = Clock::now();
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
    EXPECT_LT(Clock::now() - signalled, 2s);
    EXPECT_FALSE(std::filesystem::exists(backup));
    uint32_t packed = 0xFFFFFFFF;
    platform::SettingsStore(*Config / "Kestro" / "settings.reg")
        .ReadDword("SOFTWARE\\Kestro\\Brisko\\1.00", "MainWindow_p", packed);
    EXPECT_EQ(static_cast<int16_t>(packed & 0xFFFF), Origin.x);
    EXPECT_EQ(static_cast<int16_t>(packed >> 16), Origin.y);
    // The pedal was left as it was: its mode and preset untouched by a backup that never began.
    EXPECT_EQ(StateValue("errors"), 0);
}

TEST_F(WholeProgram, TheCloseButtonSendsTheSetlistNoticeAndEndsWithZero) {
    StartEditor();
    const int notices = StateValue("notices");
    ASSERT_GE(notices, 0);
    Click(CloseButton);
    EXPECT_EQ(Editor->Wait(10s), 0);
    EXPECT_EQ(StateValue("notices"), notices + 1);
}

// A desktop of its own, large enough for the window at twice its size, whose X resources ask for
// 192 dpi as a high-DPI desktop's settings do; with a window manager or without one.
class OnAHighDpiDesktop : public WholeProgram, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        // The server keeps its resources when its last client leaves, as a desktop's does.
        Server = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-nolisten",
                                     "tcp", "-screen", "0", "2560x1600x24"},
            std::vector<std::string>{});
        const std::string number = Server->FirstLine(10s);
        ASSERT_FALSE(number.empty()) << "no Xvfb";
        Display = std::getenv("DISPLAY");
        setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
        {
            std::ofstream resources(*Config / "resources");
            resources << "Xft.dpi:\t192\n";
        }
        CaptureOutput({"/usr/bin/xrdb", "-nocpp", "-merge", (*Config / "resources").string()});
        ASSERT_NE(CaptureOutput({"/usr/bin/xrdb", "-query"}).find("Xft.dpi:\t192"),
                  std::string::npos);
        WholeProgram::SetUp();
        if (GetParam()) {
            ASSERT_TRUE(StartWindowManager());
        }
    }
    void TearDown() override {
        Editor.reset();
        WholeProgram::TearDown();
        if (Server) {
            Server->Signal(SIGTERM);
            Server->Wait(5000ms);
        }
        if (!Display.empty())
            setenv("DISPLAY", Display.c_str(), 1);
    }

    // What one run of the editor shows and does.
    struct Seen {
        CCRect Main, Menu, Box;
        std::vector<uint32_t> Page, MenuPixels, BoxPixels;
        std::string Threshold, SlowThreshold, Source;
        CCPoint Stored;
    };
    static std::vector<uint32_t> Pixels(const CCRect& rect) {
        Shot shot;
        return TakeShot(shot) ? Area(shot, rect) : std::vector<uint32_t>{};
    }
    // A window of this name once it is shown and drawn; its pixels.
    static CCRect WaitForWindow(const std::string& name, std::vector<uint32_t>& pixels) {
        CCRect found;
        WaitUntil([&] { return !(found = ShownWindow(name)).IsEmpty(); }, 10s);
        pixels = Steady([&] { return Pixels(found); });
        return found;
    }
    // The editor at its stored place (100, 60): the page, a knob turned by absolute pointer
    // motion, a choice from a popup menu and the box of a button, then SIGTERM.
    Seen Run(const std::vector<std::string>& env) {
        Seen seen;
        platform::SettingsStore(*Config / "Kestro" / "settings.reg")
            .SetDword("SOFTWARE\\Kestro\\Brisko\\1.00", "MainWindow_p", (60u << 16) | 100u);
        StartEditor(env);
        seen.Main = ShownWindow("^Kestro Brisko$");
        MoveTo(Away);
        seen.Page = SteadyWindow(CCRect{0, 0, 640, 650});

        const std::string before = ParameterCommand("get", Param::GateThreshold);
        const CCRect knobArea{ThresholdKnob.x - 20, ThresholdKnob.y - 20, ThresholdKnob.x + 20,
                              ThresholdKnob.y + 20};
        const std::vector<uint32_t> unturned = Window(knobArea);
        DragKnobDown(ThresholdKnob, true);
        WaitUntil([&] { return ParameterCommand("get", Param::GateThreshold) != before; }, 10s);
        seen.Threshold = SteadyParameter(Param::GateThreshold);
        // Back to where it was, then turned again by a slow drag.
        EXPECT_EQ(ParameterCommand("set", Param::GateThreshold, " " + before.substr(3)), "ok");
        MoveTo(Away);
        EXPECT_TRUE(WaitUntil([&] { return Window(knobArea) == unturned; }, 3000ms));
        DragKnobSlowly(ThresholdKnob);
        WaitUntil([&] { return ParameterCommand("get", Param::GateThreshold) != before; }, 10s);
        seen.SlowThreshold = SteadyParameter(Param::GateThreshold);

        ShowTab(CompressorTab);
        Click(CompressorSourceMenu);
        seen.Menu = WaitForWindow("^menu$", seen.MenuPixels);
        Click(MidiItem);
        WaitUntil([&] { return ParameterCommand("get", Param::CompressorSource) == "ok 3"; },
                  10s);
        seen.Source = ParameterCommand("get", Param::CompressorSource);

        // The preset edited, the backup first asks whether to discard the changes.
        ClickExport();
        seen.Box = WaitForWindow("^Brisko", seen.BoxPixels);
        if (Scale > 1) {
            Shot shot;
            TakeShot(shot, (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                            (GetParam() ? "content-192dpi-openbox.png" : "content-192dpi.png"))
                               .string());
        }
        Editor->Signal(SIGTERM);
        EXPECT_EQ(Editor->Wait(10s), 0);
        uint32_t packed = 0xFFFFFFFF;
        platform::SettingsStore(*Config / "Kestro" / "settings.reg")
            .ReadDword("SOFTWARE\\Kestro\\Brisko\\1.00", "MainWindow_p", packed);
        seen.Stored =
            CCPoint{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
        // The pedal's preset as stored, its changes dropped, for the next run.
        EXPECT_EQ(Control("select 0"), "ok");
        return seen;
    }
    // How many pixels of the large image differ from the small one's at half its place.
    static size_t DifferFromDoubled(const std::vector<uint32_t>& large, const CCRect& largeRect,
                                    const std::vector<uint32_t>& small, const CCRect& smallRect) {
        if (largeRect.Width() != 2 * smallRect.Width() ||
            largeRect.Height() != 2 * smallRect.Height() ||
            large.size() != static_cast<size_t>(largeRect.Width()) * largeRect.Height() ||
            small.size() != static_cast<size_t>(smallRect.Width()) * smallRect.Height())
            return large.size() + 1;
        size_t differing = 0;
        for (int32_t y = 0; y < largeRect.Height(); ++y)
            for (int32_t x = 0; x < largeRect.Width(); ++x)
                differing += large[static_cast<size_t>(y) * largeRect.Width() + x] !=
                             small[static_cast<size_t>(y / 2) * smallRect.Width() + x / 2];
        return differing;
    }

    std::unique_ptr<Child> Server;
    std::string Display;
};

TEST_P(OnAHighDpiDesktop, TheWindowBoxAndMenuAreDrawnTwiceAsLargeAndTakeInputAsAt96Dpi) {
    // Meters held still, so that the runs draw the same page.
    ASSERT_EQ(Control("meters hold"), "ok");
    // Scaling turned off: the window as on any desktop.
    const Seen plain = Run({"BRISKO_SCALE=1"});
    EXPECT_EQ(plain.Main, (CCRect{100, 60, 740, 710}));
    EXPECT_FALSE(plain.Menu.IsEmpty()) << "no menu shown";
    EXPECT_FALSE(plain.Box.IsEmpty()) << "no box shown";
    EXPECT_EQ(plain.Threshold.rfind("ok ", 0), 0u);
    EXPECT_EQ(plain.SlowThreshold, plain.Threshold) << "a slow drag as far as a quick one";
    EXPECT_EQ(plain.Source, "ok 3");
    EXPECT_EQ(plain.Stored, (CCPoint{100, 60}));

    Scale = 2;
    const Seen scaled = Run({});
    EXPECT_EQ(scaled.Main, (CCRect{200, 120, 1480, 1420}));
    EXPECT_EQ(DifferFromDoubled(scaled.Page, scaled.Main, plain.Page, plain.Main), 0u);
    EXPECT_EQ(DifferFromDoubled(scaled.MenuPixels, scaled.Menu, plain.MenuPixels, plain.Menu), 0u);
    EXPECT_EQ(DifferFromDoubled(scaled.BoxPixels, scaled.Box, plain.BoxPixels, plain.Box), 0u);
    // The same drag turned the knob as far; the clicks chose the same item.
    EXPECT_EQ(scaled.Threshold, plain.Threshold);
    // A slow drag by one screen pixel at a time, each step half a page pixel, as far.
    EXPECT_EQ(scaled.SlowThreshold, plain.SlowThreshold);
    EXPECT_EQ(scaled.Source, "ok 3");
    // Saved in the page's own pixels, whatever the scale.
    EXPECT_EQ(scaled.Stored, (CCPoint{100, 60}));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, OnAHighDpiDesktop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "None";
                         });

} // namespace

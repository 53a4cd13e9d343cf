// The real program on a pedal that the kernel shows over hidraw (emulated by umockdev and the bed
// of HidrawBed.h): hidapi's hidraw backend and the udev monitor run as with a pedal plugged in,
// and what the user sees and the pedal holds is checked against the same pedal over the socket.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/CCRect.h"
#include "device/DeviceAddressTable.h"
#include "model/ParameterIndex.h"
#include "tests/hidraw/HidrawBed.h"
#include "tests/hidraw/UnderPreload.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WindowParts.h"
#include "tests/support/Xdotool.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Before any test: the test program runs under umockdev's preload.
const bool UnderPreload = hidraw_bed::RunUnderPreload();

using test_support::HandPace;
using test_support::Settle;
using test_support::WaitUntil;

std::string Output(std::vector<std::string> argv) {
    test_support::ChildProcess process(std::move(argv), test_support::EnvironmentWith({}));
    std::string all;
    for (std::string part; !(part = process.FirstLine(5000ms)).empty();)
        all += part;
    process.Wait(5000ms);
    return all;
}

// Where the window's other parts are, in window coordinates.
using namespace test_support;
constexpr CCRect PageArea{0, 0, 640, 650};
constexpr CCRect TabArea{30, 30, 300, 60};
constexpr CCPoint PresetUpButton{50, 77};
constexpr CCPoint PresetTab{30, 40};
constexpr CCPoint DeviceMenu{85, 618};
constexpr CCPoint Away{600, 400};
// The gate threshold knob and the field under it that shows its value.
constexpr CCRect ThresholdKnobArea{ThresholdKnob.x - 20, ThresholdKnob.y - 20, ThresholdKnob.x + 20,
                                   ThresholdKnob.y + 32};

enum class Link { Socket, Hidraw };

// One pedal, over the socket (brisko-virtual-pedal) or over hidraw (the bed), and the editor
// on it, each with folders of their own.
class HidrawProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(UnderPreload);
        Bed = std::make_unique<hidraw_bed::HidrawBed>();
    }
    void TearDown() override {
        Editor.reset();
        SocketPedal.reset();
        Bed.reset();
    }

    // The pedal at a real pedal's millisecond a report, its meters still so that two pages
    // look the same.
    void PlugPedal(Link link, mode_t mode = 0666) {
        Over = link;
        if (link == Link::Socket) {
            SocketPedal = std::make_unique<test_support::ChildProcess>(
                std::vector<std::string>{BRISKO_VIRTUAL_PEDAL_PROGRAM, "--folder",
                                         (*Sockets).string(), "--name", "stage", "--device-name", "Brisko", "--latency-us",
                                         "1000"},
                test_support::EnvironmentWith({}, {"LD_PRELOAD", "UMOCKDEV_DIR"}));
            ASSERT_EQ(SocketPedal->FirstLine(5000ms).rfind("ready ", 0), 0u);
        } else {
            simulator::PedalConfig config;
            config.LatencyUs = 1000;
            Bed->Plug(config, 0, mode);
        }
        ASSERT_EQ(Control("meters hold"), "ok");
    }
    std::string Control(const std::string& command) {
        if (Over == Link::Hidraw)
            return Bed->Pedal(0).Control(command);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (*Sockets / "stage.control").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const timeval limit{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string answer = "<no control channel>";
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            send(fd, command.data(), command.size(), 0);
            char text[8192];
            const ssize_t got = recv(fd, text, sizeof text, 0);
            answer = got > 0 ? std::string(text, static_cast<size_t>(got)) : "<no answer>";
        }
        close(fd);
        return answer;
    }
    int StateValue(const std::string& name) {
        const std::string state = Control("state");
        const size_t at = state.find(" " + name + " ");
        return at == std::string::npos ? -1 : std::atoi(state.c_str() + at + name.size() + 2);
    }
    std::string Parameter(const char* verb, uint32_t index, const std::string& tail = {}) {
        uint8_t layer = 0;
        const DeviceAddressRow* row = FindDeviceAddressRow(index, &layer);
        return Control(std::string(verb) + " " + std::to_string(row->Command) + " " +
                       std::to_string(row->A) + " " + std::to_string(row->B) + " " +
                       std::to_string(row->Flag) + " " + std::to_string(layer) + tail);
    }
    // The transactions since the last reset, by command, without the status reads: the 40 ms
    // poll reads the status whenever the window is idle, as often as time allows. The first
    // line sums them up.
    std::string Traffic() {
        std::istringstream all(Control("counts"));
        std::string line, kept;
        std::getline(all, line);
        long total = 0;
        while (std::getline(all, line))
            if (line.rfind("4 4 r ", 0) != 0) {
                kept += line + "\n";
                total += std::atol(line.c_str() + line.rfind(' ') + 1);
            }
        return "transactions " + std::to_string(total) + "\n" + kept;
    }
    // The same, once the pedal has had none for 400 ms; the counts start again from there.
    std::string SettledCounts() {
        std::string last = Traffic();
        auto since = Clock::now();
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::string now = Traffic();
                if (now != last) {
                    last = now;
                    since = Clock::now();
                }
                return Clock::now() - since >= 400ms;
            },
            60s))
            << "the pedal's traffic does not settle";
        Control("counts reset");
        return last;
    }
    // Once the work just asked for has reached the pedal: some transaction since the reset.
    bool TrafficBegun() {
        return WaitUntil([&] { return Traffic().rfind("transactions 0\n", 0) != 0; }, 20s);
    }

    // The editor on the pedal's link; the desktop's chooser stands in with this answer.
    void StartEditorProgram(const std::string& chooserAnswer = "/nonexistent") {
        {
            std::ofstream script(*Home / "zenity");
            script << "#!/bin/sh\necho '" << chooserAnswer << "'\n";
        }
        std::filesystem::permissions(*Home / "zenity", std::filesystem::perms::owner_all);
        std::vector<std::string> set = {"HOME=" + (*Home).string(),
                                        "XDG_CONFIG_HOME=" + (*Home).string(),
                                        "XDG_DATA_HOME=" + (*Home).string(),
                                        "PATH=" + (*Home).string() + ":" + std::getenv("PATH")};
        std::vector<std::string> drop = {"BRISKO_VIRTUAL_PEDALS"};
        if (Over == Link::Socket) {
            set.push_back("BRISKO_VIRTUAL_PEDALS=" + (*Sockets).string());
            drop.insert(drop.end(), {"LD_PRELOAD", "UMOCKDEV_DIR"});
        } else {
            for (const std::string& entry : Bed->Environment())
                set.push_back(entry);
        }
        Editor = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{BRISKO_PROGRAM},
                                           test_support::EnvironmentWith(set, drop), true);
        ASSERT_TRUE(Editor->Started);
        ASSERT_TRUE(WaitUntil([&] { return FindWindow(); }, 10s));
    }
    void StartEditor(const std::string& chooserAnswer = "/nonexistent") {
        StartEditorProgram(chooserAnswer);
        ASSERT_TRUE(WaitUntil([&] { return PageShown(); }, 30s)) << "the page is not read";
    }
    bool PageShown() { return CountNear(Window(PresetNumberArea), Amber, 40) > 50; }
    void EndEditor() {
        Editor->Signal(SIGTERM);
        EXPECT_EQ(Editor->Wait(10s), 0);
        Editor.reset();
    }

    bool FindWindow() {
        const CCRect found = Shown("^Kestro Brisko$");
        Origin = {found.left, found.top};
        return !found.IsEmpty();
    }
    static CCRect Shown(const std::string& name) {
        const std::string id =
            Output({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name});
        if (id.empty())
            return {};
        const std::string shell = Output(
            {"/usr/bin/xdotool", "getwindowgeometry", "--shell", id.substr(0, id.find('\n'))});
        auto value = [&](const char* key) {
            const size_t at = shell.find(std::string("\n") + key + "=");
            return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(key) + 2);
        };
        return CCRect{value("X"), value("Y"), value("X") + value("WIDTH"),
                      value("Y") + value("HEIGHT")};
    }
    static std::string Shot(const std::string& name) {
        const std::string file = "/tmp/hbrun/" + name + ".png";
        Output({"/usr/bin/import", "-window", "root", file});
        return " (" + file + ")";
    }
    static bool ErrorShown() { return !Shown("^Brisko Error$").IsEmpty(); }
    // The box of the program that has the keyboard, other than the one given (a box's caption
    // begins with the program's name; the main window's does not): its X window, or 0.
    static unsigned long FocusedBox(unsigned long other = 0) {
        const unsigned long id =
            std::strtoul(Output({"/usr/bin/xdotool", "getwindowfocus"}).c_str(), nullptr, 10);
        if (id == 0 || id == other)
            return 0;
        const std::string name = Output({"/usr/bin/xdotool", "getwindowname", std::to_string(id)});
        return name.rfind("Brisko", 0) == 0 ? id : 0;
    }
    // Return to a box other than the one given once it has the keyboard; the box answered.
    static unsigned long AnswerBox(unsigned long other = 0) {
        unsigned long box = 0;
        EXPECT_TRUE(WaitUntil([&] { return (box = FocusedBox(other)) != 0; }, 20s))
            << "no box has the keyboard";
        Key("Return");
        return box;
    }
    std::vector<uint32_t> Window(CCRect rect) {
        TempFolder folder;
        const std::string file = (*folder / "root.ppm").string();
        Output({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + file});
        test_support::Screenshot shot;
        if (!test_support::ReadScreenshot(file, shot))
            return {};
        std::vector<uint32_t> pixels;
        for (int32_t y = Origin.y + rect.top; y < Origin.y + rect.bottom; ++y)
            for (int32_t x = Origin.x + rect.left; x < Origin.x + rect.right; ++x)
                pixels.push_back(x < shot.Width && y < shot.Height ? shot.At(x, y) : 0);
        return pixels;
    }
    // The pixels of a rectangle once they hold still: the same in two shots one after the other;
    // empty when they never do within the bound.
    std::vector<uint32_t> SteadyWindow(CCRect rect) {
        std::vector<uint32_t> last = Window(rect);
        std::vector<uint32_t> now;
        const bool still = WaitUntil(
            [&] {
                now = Window(rect);
                const bool same = !now.empty() && now == last;
                last = now;
                return same;
            },
            20s);
        return still ? now : std::vector<uint32_t>{};
    }
    static int CountNear(const std::vector<uint32_t>& pixels, uint32_t colour, int tolerance) {
        int n = 0;
        for (uint32_t p : pixels) {
            bool near = true;
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((p >> shift) & 0xFF) -
                              static_cast<int>((colour >> shift) & 0xFF);
                near = near && d <= tolerance && d >= -tolerance;
            }
            n += near;
        }
        return n;
    }
    void MoveTo(CCPoint p) {
        test_support::RunXdotool(
            {"mousemove", std::to_string(Origin.x + p.x), std::to_string(Origin.y + p.y)});
    }
    void Click(CCPoint p) {
        MoveTo(p);
        HandPace(100ms);
        test_support::RunXdotool({"click", "1"});
    }
    static void Key(const std::string& key) { test_support::RunXdotool({"key", key}); }
    // The tab clicked, once its label is lit.
    void ShowTab(CCPoint tab) {
        Click(tab);
        EXPECT_TRUE(WaitUntil([&] { return CountNear(Window(TabLabel(tab)), Amber, 40) > 20; }, 20s))
            << "no tab shown at " << tab.x << ", " << tab.y;
    }
    // The time a click on a tab takes to show, the pedal hung or not.
    std::chrono::milliseconds ClickLatency() {
        ShowTab(PresetTab);
        const std::vector<uint32_t> before = Window(TabArea);
        MoveTo(SetlistTab);
        HandPace(100ms);
        const auto clicked = Clock::now();
        test_support::RunXdotool({"click", "1"});
        WaitUntil([&] { return Window(TabArea) != before; }, 10s);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked);
    }
    // A backup from the setlist tab's export button (the notice before it answered), the
    // chooser answering with path.
    bool BackUp(const std::string& path, bool wait = true) {
        ShowTab(SetlistTab);
        Click(ExportButton);
        AnswerBox();
        return !wait || WaitUntil([&] { return std::filesystem::exists(path); }, 60s);
    }
    // A restore from the load button: two questions, then the work.
    void Restore() {
        ShowTab(SetlistTab);
        Click(LoadButton);
        AnswerBox(AnswerBox());
    }
    // The store dialog, once it has faded in and holds still.
    void OpenStoreDialog() {
        const CCRect dialog{StoreOkButton.x - 40, StoreOkButton.y - 10, StoreOkButton.x + 40,
                            StoreOkButton.y + 10};
        const std::vector<uint32_t> page = Window(dialog);
        Click(StoreButton);
        std::vector<uint32_t> last;
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::vector<uint32_t> now = Window(dialog);
                const bool still = !now.empty() && now == last && now != page;
                last = now;
                return still;
            },
            20s))
            << "no store dialog";
    }

    Link Over = Link::Hidraw;
    std::unique_ptr<hidraw_bed::HidrawBed> Bed;
    TempFolder Sockets;
    TempFolder Home;
    std::unique_ptr<test_support::ChildProcess> SocketPedal;
    std::unique_ptr<test_support::ChildProcess> Editor;
    CCPoint Origin;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a user sees and the pedal is sent, on one link: the page after the first read, and the
// reports of the start, a preset chosen, a backup (its file) and a restore.
struct Session {
    std::vector<uint32_t> Page;
    std::string Start, Preset, Backup, Restore, File;
};

TEST_F(HidrawProgram, TheStartAPresetABackupAndARestoreAreAsOverTheSocket) {
    Session seen[2];
    for (Link link : {Link::Socket, Link::Hidraw}) {
        Session& s = seen[link == Link::Hidraw];
        PlugPedal(link);
        const std::string file = (*Home / "pedal.brisko_all").string();
        std::filesystem::remove(file);
        StartEditor(file);
        MoveTo(Away);
        s.Start = SettledCounts();
        s.Page = Window(PageArea);
        Shot(link == Link::Hidraw ? "start-hidraw" : "start-socket");
        Click(PresetUpButton);
        ASSERT_TRUE(WaitUntil([&] { return StateValue("preset") == 1; }, 5s));
        s.Preset = SettledCounts();
        ASSERT_TRUE(BackUp(file));
        s.Backup = SettledCounts();
        s.File = FileBytes(file);
        Restore();
        ASSERT_TRUE(TrafficBegun()) << "no restore";
        s.Restore = SettledCounts();
        EXPECT_FALSE(ErrorShown());
        EndEditor();
        SocketPedal.reset();
    }
    EXPECT_TRUE(seen[0].Page == seen[1].Page) << "the page differs from the socket's";
    EXPECT_EQ(seen[1].Start, seen[0].Start);
    EXPECT_EQ(seen[1].Preset, seen[0].Preset);
    EXPECT_EQ(seen[1].Backup, seen[0].Backup);
    EXPECT_EQ(seen[1].Restore, seen[0].Restore);
    EXPECT_GT(seen[0].File.size(), 100000u);
    EXPECT_TRUE(seen[1].File == seen[0].File) << "the backups differ";
    auto sum = [](const std::string& counts) { return counts.substr(0, counts.find('\n')); };
    std::printf("over the socket | over hidraw, status reads left out: start %s | %s; preset "
                "%s | %s; backup %s | %s (%zu bytes); restore %s | %s\n",
                sum(seen[0].Start).c_str(), sum(seen[1].Start).c_str(),
                sum(seen[0].Preset).c_str(), sum(seen[1].Preset).c_str(),
                sum(seen[0].Backup).c_str(), sum(seen[1].Backup).c_str(), seen[1].File.size(),
                sum(seen[0].Restore).c_str(), sum(seen[1].Restore).c_str());
}

// The knob turned by a drag: the pedal holds the value the knob shows, which the page shows
// alike once the pedal itself holds it. A preset chosen on the pedal is shown.
TEST_F(HidrawProgram, AKnobTurnedReachesThePedalAndAChangeOnThePedalIsShown) {
    PlugPedal(Link::Hidraw);
    StartEditor();
    const std::string before = Parameter("get", Param::GateThreshold);
    ASSERT_EQ(before.rfind("ok ", 0), 0u) << before;
    MoveTo(Away);
    const std::vector<uint32_t> unturned = SteadyWindow(ThresholdKnobArea);
    ASSERT_FALSE(unturned.empty());
    MoveTo(ThresholdKnob);
    HandPace(100ms);
    test_support::RunXdotool({"mousedown", "1"});
    for (int step = 0; step < 15; ++step) {
        test_support::RunXdotool({"mousemove_relative", "--", "0", "2"});
        HandPace(30ms);
    }
    test_support::RunXdotool({"mouseup", "1"});
    MoveTo(Away);
    ASSERT_TRUE(WaitUntil([&] { return Parameter("get", Param::GateThreshold) != before; }, 20s));
    // Every write of the drag has come once the pedal's traffic has settled.
    SettledCounts();
    const std::string held = Parameter("get", Param::GateThreshold);
    const std::vector<uint32_t> turned = SteadyWindow(ThresholdKnobArea);
    ASSERT_FALSE(turned.empty());
    EXPECT_NE(held, before);
    EXPECT_TRUE(turned != unturned) << "the knob shows no turn" << Shot("knob-turned");
    // The value the knob shows is the one the pedal holds: set on the pedal from elsewhere, away
    // and back, the page reads it and shows the knob as the drag left it.
    ASSERT_EQ(Parameter("set", Param::GateThreshold, " " + before.substr(3)), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Window(ThresholdKnobArea) == unturned; }, 20s))
        << "the value set on the pedal is not shown" << Shot("knob-set-back");
    ASSERT_EQ(Parameter("set", Param::GateThreshold, " " + held.substr(3)), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Window(ThresholdKnobArea) == turned; }, 20s))
        << "the pedal holds " << held.substr(3) << ", which the page shows otherwise than the knob "
        << "as turned" << Shot("knob-as-held");

    const std::vector<uint32_t> number = Window(PresetNumberArea);
    ASSERT_EQ(Control("select 8"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Window(PresetNumberArea) != number; }, 20s));
    // For the hung pedal's figures: a click on an answering pedal, screen capture included.
    std::printf("a click with the pedal answering took %lld ms\n",
                static_cast<long long>(ClickLatency().count()));
    EndEditor();
}

// Unplugged while idle, the page goes, and no box: the kernel answers ENODEV while the node is
// still listed a moment, which the polls and the search after them meet. Plugged in again with a
// change made meanwhile, the page shows it. Unplugged in the middle of a backup, the backup
// tells it; plugged in again, a backup works.
TEST_F(HidrawProgram, AnUnplugIdleAndMidBackupIsToldAndAReplugHeals) {
    PlugPedal(Link::Hidraw);
    const std::string file = (*Home / "pedal.brisko_all").string();
    StartEditor(file);
    const std::vector<uint32_t> number = Window(PresetNumberArea);
    Bed->Disconnect(0);
    ASSERT_TRUE(WaitUntil([&] { return !PageShown(); }, 20s)) << "the page stays" << Shot("unplugged");
    // The ticks that would tell it.
    Settle(1s);
    EXPECT_FALSE(ErrorShown()) << "the unplug told as a pedal not answering" << Shot("unplugged");
    Bed->Unplug(0);
    ASSERT_EQ(Control("select 12"), "ok");
    Bed->Replug(0);
    EXPECT_TRUE(WaitUntil([&] { return PageShown() && Window(PresetNumberArea) != number; }, 30s));

    ASSERT_EQ(Control("fault disconnect 300"), "ok");
    BackUp(file, false);
    // Told within the program's bound for an unplugged restore or backup.
    EXPECT_TRUE(WaitUntil(ErrorShown, 10s)) << "the unplug is not told";
    EXPECT_FALSE(std::filesystem::exists(file));
    AnswerBox();
    ASSERT_TRUE(WaitUntil([] { return !ErrorShown(); }, 20s));
    Bed->Replug(0);
    Click(PresetTab);
    ASSERT_TRUE(WaitUntil([&] { return PageShown(); }, 30s)) << Control("state") << Shot("replug");
    EXPECT_TRUE(BackUp(file));
    EXPECT_FALSE(ErrorShown());
    EndEditor();
}

// A second pedal plugged in is listed in the pedal menu; chosen there, it is the one the editor
// shows and sends to.
TEST_F(HidrawProgram, ASecondPedalPluggedInIsListedAndChosen) {
    PlugPedal(Link::Hidraw);
    StartEditor();
    const std::vector<uint32_t> first = Window(PresetNumberArea);
    simulator::PedalConfig config;
    config.Name = "Second";
    const int second = Bed->Plug(config);
    ASSERT_EQ(Bed->Pedal(second).Control("select 7"), "ok");
    // Listed once the editor has read its name, which it does on the window's thread before it
    // takes the click that opens the menu.
    ASSERT_TRUE(WaitUntil([&] { return Bed->Pedal(second).Counts().Transactions > 0; }, 20s))
        << "the second pedal is not read";
    // The menu opens at the pointer, the pedal in use ticked first, the second below it.
    Click(DeviceMenu);
    ASSERT_TRUE(WaitUntil([] { return !Shown("^menu$").IsEmpty(); }, 20s)) << "no menu";
    Click({DeviceMenu.x + 50, DeviceMenu.y + 35});
    EXPECT_TRUE(WaitUntil([&] { return Window(PresetNumberArea) != first; }, 20s))
        << Shot("second-pedal");
    Click(PresetUpButton);
    EXPECT_TRUE(WaitUntil([&] { return Bed->Pedal(second).CurrentPreset() == 8; }, 20s));
    EXPECT_EQ(Bed->Pedal(0).CurrentPreset(), 0);
    EndEditor();
}

// A node this user may not open: the box that names the udev rule; once the rule's mode is in
// place and udev triggered ("change"), the pedal is opened and read.
TEST_F(HidrawProgram, ANodeTheUserMayNotOpenGetsTheBoxAndIsReadOnceTheRuleIsTriggered) {
    PlugPedal(Link::Hidraw, 0);
    StartEditorProgram();
    EXPECT_TRUE(WaitUntil(ErrorShown, 20s)) << "no box for the node";
    AnswerBox();
    EXPECT_TRUE(WaitUntil([] { return !ErrorShown(); }, 20s));
    EXPECT_FALSE(PageShown());
    Bed->SetMode(0, 0666);
    Bed->Change(0);
    EXPECT_TRUE(WaitUntil([&] { return PageShown(); }, 30s)) << "the change did not open it";
    EndEditor();
}

// Linux before 5.11 has no input-report request on hidraw: one box says so, and only one.
TEST_F(HidrawProgram, AKernelWithoutTheInputReportRequestGetsOneBox) {
    PlugPedal(Link::Hidraw);
    Bed->SetKernelRelease("5.10.0-28-amd64");
    Bed->SetInputReportMissing(true);
    StartEditorProgram();
    EXPECT_TRUE(WaitUntil(ErrorShown, 20s)) << "no box for the old kernel";
    AnswerBox();
    ASSERT_TRUE(WaitUntil([] { return !ErrorShown(); }, 20s));
    // No second box: the program searches for pedals again and again, and is given the time
    // of several searches to say it once more.
    Settle(3s);
    EXPECT_FALSE(ErrorShown()) << "told again";
    EXPECT_FALSE(PageShown());
    EndEditor();
}

// A pedal that hangs with its interface open, at one phase of the work: one box within about
// 5 s, the window answering clicks at once while it hangs, and after the thaw the page a fresh
// start on the pedal shows. Then SIGTERM, hung again, ends the program within 2 s.
struct FreezePhase;

class FrozenOverHidraw : public HidrawProgram, public ::testing::WithParamInterface<FreezePhase> {
public:
    // The pedal hangs from here, after the phase's reports.
    void Freeze();
    std::string File() const { return (*Home / "pedal.brisko_all").string(); }
    using HidrawProgram::BackUp;
    using HidrawProgram::Click;
    using HidrawProgram::OpenStoreDialog;
    using HidrawProgram::Restore;
    Clock::time_point FrozenAt;
};

struct FreezePhase {
    const char* What;
    simulator::Freeze Kind;
    int Answered; // reports the pedal still answers
    // On the started editor; calls Freeze where the phase has it. Null: hung before the start.
    void (*Act)(FrozenOverHidraw&);
};

void FrozenOverHidraw::Freeze() {
    Bed->Pedal(0).FreezeAfterReports(GetParam().Kind, GetParam().Answered);
    FrozenAt = Clock::now();
}

TEST_P(FrozenOverHidraw, IsToldOnceTheWindowAnswersAndTheThawGivesAFreshStartsPage) {
    const FreezePhase& phase = GetParam();
    PlugPedal(Link::Hidraw);
    ASSERT_EQ(Control("latency 0"), "ok");
    if (!phase.Act)
        Freeze();
    StartEditorProgram(File());
    if (phase.Act) {
        ASSERT_TRUE(WaitUntil([&] { return PageShown(); }, 30s));
        if (std::string(phase.What) == "restore")
            ASSERT_TRUE(BackUp(File()));
        else
            std::filesystem::remove(File());
        phase.Act(*this);
        ASSERT_TRUE(WaitUntil(ErrorShown, 20s)) << "the hang is not told";
        std::printf("%s: the box after %lld ms\n", phase.What,
                    static_cast<long long>((Clock::now() - FrozenAt) / 1ms));
        // The program's own bound: a hang is told once the pedal has been silent for the
        // silence limit (3 s) and the ticks that tell it, short of the kernel's 5 s wait.
        EXPECT_LT(Clock::now() - FrozenAt, 7s);
    } else {
        ASSERT_TRUE(WaitUntil(ErrorShown, 20s)) << "the hang is not told";
        std::printf("%s: the box after %lld ms\n", phase.What,
                    static_cast<long long>((Clock::now() - FrozenAt) / 1ms));
        // The same bound, from before the start: the window's own start comes first.
        EXPECT_LT(Clock::now() - FrozenAt, 8s);
    }
    AnswerBox();
    ASSERT_TRUE(WaitUntil([] { return !ErrorShown(); }, 20s))
        << "the box stays" << Shot(std::string("box-") + phase.What);
    // While it hangs, the node is not opened again beside the call blocked in the kernel.
    const int opens = Bed->Opens(0);
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < 3; ++i)
        slowest = std::max(slowest, ClickLatency());
    std::printf("%s: the slowest click while hung took %lld ms\n", phase.What,
                static_cast<long long>(slowest.count()));
    // The program's behaviour: the window never waits on the pedal, so a click shows at once;
    // the bound is far short of the silence limit that a wait on the pedal would take.
    EXPECT_LT(slowest, 1500ms) << "the window waits on the hung pedal";
    // No second box: the program is given a second more, beside the clicks, to tell it again.
    Settle(1s);
    EXPECT_FALSE(ErrorShown()) << "told twice";
    EXPECT_EQ(Bed->Opens(0), opens) << "opened again while hung";

    // Thawed, the pedal is read again in full: a fresh start's page, once the reports settle.
    Control("counts reset");
    Bed->Pedal(0).Thaw();
    Click(PresetTab);
    MoveTo(Away);
    EXPECT_TRUE(WaitUntil([&] { return Bed->Pedal(0).Counts().Reports > 1000; }, 30s))
        << "not read again after the thaw";
    SettledCounts();
    const std::vector<uint32_t> thawed = Window(PageArea);
    const std::string thawedShot = Shot(std::string("thawed-") + phase.What);
    // Hung again, with the editor's call held in the kernel when the signal comes.
    Bed->Pedal(0).FreezeAfterReports(simulator::Freeze::Replies, 0);
    ASSERT_TRUE(WaitUntil([&] { return Bed->Held(0) > 0; }, 20s)) << "no call on the hung pedal";
    const auto signalled = Clock::now();
    Editor->Signal(SIGTERM);
    EXPECT_EQ(Editor->Wait(10s), 0);
    // The program's bound: SIGTERM ends it within 2 s, whatever the pedal does.
    EXPECT_LT(Clock::now() - signalled, 2s);
    Editor.reset();

    Bed->Pedal(0).Thaw();
    StartEditor();
    MoveTo(Away);
    EXPECT_TRUE(WaitUntil([&] { return Window(PageArea) == thawed; }, 20s))
        << "the page after the thaw is not a fresh start's" << thawedShot
        << Shot(std::string("fresh-") + phase.What);
    EndEditor();
}

// The phases of the headless freeze table, at real time: the polls take reports too, so a
// phase hangs where its work has come to by then.
const FreezePhase Phases[] = {
    {"start", simulator::Freeze::Replies, 12, nullptr},
    {"idle", simulator::Freeze::Writes, 0, [](FrozenOverHidraw& t) { t.Freeze(); }},
    {"backup", simulator::Freeze::Replies, 300,
     [](FrozenOverHidraw& t) {
         t.Freeze();
         t.BackUp(t.File(), false);
     }},
    {"restore", simulator::Freeze::Replies, 300,
     [](FrozenOverHidraw& t) {
         t.Freeze();
         t.Restore();
     }},
    {"store", simulator::Freeze::Writes, 0,
     [](FrozenOverHidraw& t) {
         t.OpenStoreDialog();
         t.Freeze();
         t.Click(StoreOkButton);
     }},
    {"read_after_a_selection", simulator::Freeze::Replies, 0,
     [](FrozenOverHidraw& t) {
         t.Click(PresetUpButton);
         t.Freeze();
     }},
    {"export", simulator::Freeze::Replies, 0,
     [](FrozenOverHidraw& t) {
         t.Click(ExportButton);
         t.Freeze();
     }},
};

INSTANTIATE_TEST_SUITE_P(Phases, FrozenOverHidraw, ::testing::ValuesIn(Phases),
                         [](const ::testing::TestParamInfo<FreezePhase>& info) {
                             return std::string(info.param.What);
                         });

} // namespace

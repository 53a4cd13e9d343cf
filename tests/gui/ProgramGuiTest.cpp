// The real program on an X server (Xvfb in the test run): where its window appears and what it
// shows, a drag by an unclaimed press, the second start, and the ways it is closed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
#include <string>
#include <thread>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/SettingsStore.h"
#include "platform/Window.h"
#include "platform/sdl/CloseRequest.h"
#include "resources/Resources.h"
#include "tests/gui/OwnXServer.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Spawn.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Xdotool.h"
#include "tests/support/Pixels.h"

extern char** environ;

// In a sanitizer build this process opens the desktop too (for the window that covers the
// editor): the same libdbus buffer as in the program is kept to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

using test_support::Screenshot;

using Clock = std::chrono::steady_clock;
constexpr const char* SettingsKey = "SOFTWARE\\Kestro\\Brisko\\1.00";

// Runs a program and gives what it wrote to its standard output.
std::string Capture(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<std::string> storage = arguments;
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while (started && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    if (started)
        waitpid(pid, nullptr, 0);
    return output;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Take(Screenshot& shot) {
    TempFolder folder;
    const std::string file = (folder / "root.ppm").string();
    Capture({"import", "-window", "root", "-depth", "8", "ppm:" + file});
    return test_support::ReadScreenshot(file, shot);
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 3 || d < -3)
            return false;
    }
    return true;
}

// The main background as the program draws it, 0xRRGGBB at a top-down point.
class Background {
public:
    Background() {
        SetBitmapHook(0, &DecipherBitmapBits);
        Bitmap.Load(resources::FindResource(resources::ResourceType::Bitmap, 200));
    }
    bool Valid() const { return Bitmap.Valid && Bitmap.Width == 640 && Bitmap.Height == 650; }
    uint32_t At(int32_t x, int32_t y) const {
        return RgbAt(Bitmap, x, y);
    }

private:
    CCBitmap Bitmap;
};

// How a run is started beyond its settings folder.
struct RunOptions {
    // Started as a shell starts a background job without job control: SIGINT ignored.
    bool InterruptIgnored = false;
    // Where its standard error goes; empty: this process's.
    std::string ErrorFile;
};

// One run of the program, with a settings folder of its own and no virtual pedals.
class Program {
public:
    explicit Program(const std::string& configHome, const RunOptions& run = {}) {
        // In a sanitizer build: what the system's libraries keep to the end is not ours.
        std::vector<std::string> environment = test_support::EnvironmentWith(
            {"XDG_CONFIG_HOME=" + configHome,
             std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS},
            {"BRISKO_VIRTUAL_PEDALS"});
        std::vector<char*> envp = test_support::NullTerminated(environment);
        std::string path = BRISKO_PROGRAM;
        std::vector<std::string> arguments{path};
        if (run.InterruptIgnored)
            arguments = {"/bin/sh", "-c", "trap '' INT; exec \"$0\"", path};
        std::vector<char*> argv = test_support::NullTerminated(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!run.ErrorFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, run.ErrorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Started = posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (Started && !Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit code, or -1 when it did not end within the time.
    int Wait(std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {}) {
        const auto end = Clock::now() + limit;
        while (Started && !Ended && Clock::now() < end) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Ended = true;
                Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                EndSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                break;
            }
            if (meanwhile)
                meanwhile();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Ended ? Code : -1;
    }
    void Signal(int signal) const { kill(Pid, signal); }
    // The signals it ignores, as the system tells (SigIgn of its status).
    uint64_t IgnoredSignals() const {
        std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigIgn:", 0) == 0)
                return std::stoull(line.substr(7), nullptr, 16);
        return 0;
    }
    bool Started = false;
    // The signal that ended it; 0 while it runs or when it exited.
    int EndSignal = 0;

private:
    pid_t Pid = 0;
    bool Ended = false;
    int Code = -1;
};

struct Geometry {
    unsigned long Window = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

int32_t ShellValue(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 1);
}

// Waits for the program's window to be shown; its X window and geometry.
bool FindWindow(Geometry& geometry, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        const std::string found =
            Capture({"xdotool", "search", "--onlyvisible", "--name", "^Kestro Brisko$"});
        if (!found.empty()) {
            geometry.Window = std::strtoul(found.c_str(), nullptr, 10);
            const std::string shell = Capture(
                {"xdotool", "getwindowgeometry", "--shell", std::to_string(geometry.Window)});
            geometry.X = ShellValue(shell, "X");
            geometry.Y = ShellValue(shell, "Y");
            geometry.Width = ShellValue(shell, "WIDTH");
            geometry.Height = ShellValue(shell, "HEIGHT");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class ProgramOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
    }
    platform::SettingsStore Store() const {
        return platform::SettingsStore(Config / "Kestro" / "settings.reg");
    }
    void StorePosition(int32_t left, int32_t top) {
        Store().SetDword(SettingsKey, "MainWindow_p",
                         (static_cast<uint32_t>(top) << 16) | static_cast<uint16_t>(left));
    }
    CCPoint StoredPosition() {
        uint32_t packed = 0xFFFFFFFF;
        Store().ReadDword(SettingsKey, "MainWindow_p", packed);
        return CCPoint{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
    }
    // Waits until the screen shows the background's pixel at (x, y) of the window at origin.
    bool WaitForArt(const Background& art, CCPoint origin, CCPoint at,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto end = Clock::now() + limit;
        Screenshot shot;
        while (Clock::now() < end) {
            if (Take(shot) && Near(shot.At(origin.x + at.x, origin.y + at.y), art.At(at.x, at.y)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string ConfigHome() const { return Config.operator*().string(); }

    TempFolder Config;
};

TEST_F(ProgramOnDesktop, ShowsTheBackgroundAtTheStoredPositionWithTransparentCorners) {
    Background art;
    ASSERT_TRUE(art.Valid());
    Screenshot before;
    ASSERT_TRUE(Take(before));
    StorePosition(120, 80);
    Program program(ConfigHome());
    ASSERT_TRUE(program.Started);
    Geometry window;
    ASSERT_TRUE(FindWindow(window));
    EXPECT_EQ(window.X, 120);
    EXPECT_EQ(window.Y, 80);
    EXPECT_EQ(window.Width, 640);
    EXPECT_EQ(window.Height, 650);
    ASSERT_TRUE(WaitForArt(art, {120, 80}, {320, 3}));

    Screenshot shot;
    ASSERT_TRUE(Take(shot));
    int transparent = 0, opaque = 0;
    // The frame around the tabs shows the background itself.
    for (const CCPoint p : {CCPoint{0, 0}, CCPoint{639, 0}, CCPoint{0, 649}, CCPoint{639, 649},
                            CCPoint{1, 1}, CCPoint{3, 325}, CCPoint{636, 300}, CCPoint{100, 3},
                            CCPoint{320, 3}, CCPoint{320, 646}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const uint32_t seen = shot.At(120 + p.x, 80 + p.y);
        if (art.At(p.x, p.y) == 0xFF00FF) {
            // The desktop behind shows through.
            EXPECT_EQ(seen, before.At(120 + p.x, 80 + p.y));
            ++transparent;
        } else {
            EXPECT_TRUE(Near(seen, art.At(p.x, p.y)));
            ++opaque;
        }
    }
    // The corners are rounded off: the four outermost pixels are magenta in the art.
    EXPECT_GE(transparent, 4);
    EXPECT_GE(opaque, 4);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
}

TEST_F(ProgramOnDesktop, AnUnclaimedPressDragsTheWindowEvenWhenHandledLateAndTheCloseSavesThePlace) {
    StorePosition(100, 60);
    Program program(ConfigHome());
    ASSERT_TRUE(program.Started);
    Geometry window;
    ASSERT_TRUE(FindWindow(window));
    Background art;
    ASSERT_TRUE(WaitForArt(art, {100, 60}, {320, 3}));
    // A point of the compressor curve, which claims no press.
    ASSERT_EQ(test_support::RunXdotool({"mousemove", "400", "300", "mousedown", "1"}), 0);
    for (int step = 1; step <= 10; ++step) {
        test_support::RunXdotool({"mousemove", std::to_string(400 + 6 * step),
                                  std::to_string(300 + 4 * step)});
        test_support::HandPace(std::chrono::milliseconds(20));
    }
    test_support::HandPace(std::chrono::milliseconds(100));
    ASSERT_EQ(test_support::RunXdotool({"mouseup", "1"}), 0);
    Geometry moved;
    const auto movedTo = [&](int32_t x, int32_t y) {
        return test_support::WaitUntil(
            [&] { return FindWindow(moved) && moved.X == x && moved.Y == y; },
            std::chrono::seconds(10));
    };
    EXPECT_TRUE(movedTo(160, 100)) << moved.X << ", " << moved.Y;
    // The hand rests a moment between the two drags.
    test_support::HandPace(std::chrono::milliseconds(200));

    // A press handled late, the program busy while the pointer moved on: the window still
    // follows the pointer from where it was pressed.
    program.Signal(SIGSTOP);
    ASSERT_EQ(test_support::RunXdotool({"mousedown", "1"}), 0);
    ASSERT_EQ(test_support::RunXdotool({"mousemove", "520", "380"}), 0);
    program.Signal(SIGCONT);
    // The button held a while longer, as a hand holds it, then let go.
    test_support::HandPace(std::chrono::milliseconds(300));
    ASSERT_EQ(test_support::RunXdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(movedTo(220, 140)) << moved.X << ", " << moved.Y;

    ASSERT_TRUE(platform::sdl::SendCloseRequest(window.Window));
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(StoredPosition(), (CCPoint{220, 140}));
}

TEST_F(ProgramOnDesktop, TheSystemsCloseEndsWithZeroAndThePositionSaved) {
    Program program(ConfigHome());
    ASSERT_TRUE(program.Started);
    Geometry window;
    ASSERT_TRUE(FindWindow(window));
    // SIGTERM from the session, as at log-out: the same close as the window manager's.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
    // The first start was centred, and is stored there.
    EXPECT_EQ(StoredPosition(), (CCPoint{window.X, window.Y}));
}

TEST_F(ProgramOnDesktop, ASecondStartRaisesTheFirstAndEndsWithOne) {
    StorePosition(100, 100);
    Program first(ConfigHome());
    ASSERT_TRUE(first.Started);
    Geometry window;
    ASSERT_TRUE(FindWindow(window));
    Background art;
    ASSERT_TRUE(WaitForArt(art, {100, 100}, {320, 3}));
    // What the editor shows where the other window will lie.
    Screenshot uncovered;
    ASSERT_TRUE(Take(uncovered));

    // A window of another program over the middle of the editor.
    platform::ScopedBackend backend(platform::BackendKind::Sdl);
    ASSERT_TRUE(backend.Ok());
    platform::WindowDesc desc{platform::WindowKind::Main, "cover", 300, 300, 200, 200};
    desc.Visible = true;
    const platform::WindowId cover = platform::CreateWindow(desc);
    ASSERT_NE(cover, platform::NoWindow);
    std::vector<uint8_t> green(200 * 200 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 0xC0;
        green[i + 3] = 0xFF;
    }
    platform::PresentRect(cover, platform::BackBufferView{green.data(), 200, 200, 800},
                          CCRect{0, 0, 200, 200});
    platform::RaiseWindow(cover);
    auto pump = [] { platform::DispatchPending(); };
    Screenshot covered;
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
            pump();
            return Take(covered) && covered.At(400, 425) == 0x00C000u;
        },
        std::chrono::seconds(10)));

    Program second(ConfigHome());
    ASSERT_TRUE(second.Started);
    EXPECT_EQ(second.Wait(std::chrono::seconds(5), pump), 1);
    // The first copy came above the other window.
    const auto end = Clock::now() + std::chrono::seconds(5);
    Screenshot shot;
    bool raised = false;
    while (!raised && Clock::now() < end) {
        pump();
        raised = Take(shot) && Near(shot.At(400, 425), uncovered.At(400, 425));
    }
    EXPECT_TRUE(raised);
    // Only one editor window exists.
    const std::string found =
        Capture({"xdotool", "search", "--onlyvisible", "--name", "^Kestro Brisko$"});
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 1);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(std::chrono::seconds(10), pump), 0);
}

} // namespace

namespace {

// A background job of a shell without job control is started with SIGINT ignored: the terminal's
// Ctrl+C is not for it. It keeps ignoring it, and the session's SIGTERM still ends it as ever.
TEST_F(ProgramOnDesktop, ASignalItWasStartedToIgnoreStaysIgnoredWhileSigtermEndsIt) {
    Program program(ConfigHome(), RunOptions{true, {}});
    ASSERT_TRUE(program.Started);
    Geometry window;
    ASSERT_TRUE(FindWindow(window));
    EXPECT_NE(program.IgnoredSignals() & (uint64_t{1} << (SIGINT - 1)), 0u);
    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(std::chrono::seconds(2)), -1) << "SIGINT ended it";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(StoredPosition(), (CCPoint{window.X, window.Y}));
}

// An X server of the test's own, gone while the program runs on it: the program says so and
// ends with its code, not by a signal, and the settings file is as whole as before.
TEST_F(ProgramOnDesktop, ALostDisplayEndsItWithAMessageAndTheSettingsWhole) {
    OwnXServer server;
    ASSERT_FALSE(server.Display().empty()) << "no X server of our own";

    StorePosition(40, 30);
    TempFolder errors;
    const std::string errorFile = (errors / "stderr").string();
    std::unique_ptr<Program> program;
    {
        ScopedEnv display("DISPLAY", server.Display());
        program = std::make_unique<Program>(ConfigHome(), RunOptions{false, errorFile});
        ASSERT_TRUE(program->Started);
        Geometry window;
        ASSERT_TRUE(FindWindow(window));
    }
    server.Kill();
    const int code = program->Wait(std::chrono::seconds(10));
    EXPECT_EQ(program->EndSignal, 0) << "ended by signal " << program->EndSignal;
    EXPECT_EQ(code, platform::ExitDisplayLost);
    EXPECT_EQ(ReadText(errorFile), "brisko: the connection to the display was lost; the editor "
                                   "ends without saving its window's place\n");
    // Read whole: a damaged file would read as empty.
    EXPECT_EQ(StoredPosition(), (CCPoint{40, 30}));
    EXPECT_FALSE(std::filesystem::exists(Config / "Kestro" / "settings.reg.bad"));
}

} // namespace

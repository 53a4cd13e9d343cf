// Presents of the whole 640 x 650 window and of a 40 x 40 rectangle (also on a desktop scaled
// twice, where each present is enlarged), and the time from a posted event to its handler. The
// desktop cases run when DISPLAY is set (under Xvfb for comparable figures:
// xvfb-run -a -s "-screen 0 2560x1600x24" build/bench/platform/platform_bench).

#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/sdl/Scale.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// One backend with two windows, plain and colour-keyed, kept from one benchmark to the next.
struct Scene {
    BackendKind Kind;
    int Scale;
    ScopedBackend Backend;
    WindowId Plain = NoWindow;
    WindowId Keyed = NoWindow;
    WindowId Main = NoWindow;
    std::vector<uint8_t> Pixels = std::vector<uint8_t>(640 * 650 * 4);

    // The desktop backend takes its scale from BRISKO_SCALE as it starts.
    static BackendKind AtScale(BackendKind kind, int scale) {
        setenv("BRISKO_SCALE", std::to_string(scale).c_str(), 1);
        return kind;
    }
    Scene(BackendKind kind, int scale) : Kind(kind), Scale(scale), Backend(AtScale(kind, scale)) {
        if (!Backend.Ok())
            return;
        WindowDesc desc{WindowKind::Main, "bench", 100, 100, 640, 650};
        desc.Visible = true;
        Plain = CreateWindow(desc);
        desc.Left = 200;
        Keyed = CreateWindow(desc);
        SetColourKey(Keyed);
        // A page with transparent corners, as the program's skin has.
        for (int y = 0; y < 650; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t* p = &Pixels[(static_cast<size_t>(y) * 640 + x) * 4];
                bool corner = (x < 20 || x >= 620) && (y < 20 || y >= 630);
                p[0] = corner ? 0xFF : static_cast<uint8_t>(x);
                p[1] = corner ? 0x00 : static_cast<uint8_t>(y);
                p[2] = corner ? 0xFF : 0x40;
                p[3] = 0xFF;
            }
        DispatchPending();
    }
    BackBufferView View() const { return BackBufferView{Pixels.data(), 640, 650, 640 * 4}; }
    // Flips the lowest bit of blue of every pixel of the rectangle that is not of the key colour.
    void Change(const CCRect& rect) {
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                uint8_t* p = &Pixels[(static_cast<size_t>(649 - y) * 640 + x) * 4];
                if (p[1] != 0x00 || p[0] != 0xFF || p[2] != 0xFF)
                    p[0] ^= 1;
            }
    }
};

Scene& SceneFor(BackendKind kind, bool colourKey, int scale = 1) {
    static std::unique_ptr<Scene> scene;
    if (!scene || scene->Kind != kind || scene->Scale != scale) {
        scene.reset();
        scene = std::make_unique<Scene>(kind, scale);
    }
    scene->Main = colourKey ? scene->Keyed : scene->Plain;
    SetWindowHandler(scene->Main, nullptr);
    return *scene;
}

bool HaveDisplay() {
    return std::getenv("DISPLAY") != nullptr;
}

// Unchanged pixels cost only their comparison; changing ones (every pixel of the rectangle
// but the corners' key colour differs from the last present) reach the screen each time.
void Present(benchmark::State& state, BackendKind kind, CCRect rect, bool colourKey, int scale = 1,
             bool changing = false) {
    if (kind == BackendKind::Sdl && !HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Scene& scene = SceneFor(kind, colourKey, scale);
    if (scene.Main == NoWindow) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        if (changing)
            scene.Change(rect);
        PresentRect(scene.Main, scene.View(), rect);
    }
}

void PresentFull(benchmark::State& state, BackendKind kind, bool key) {
    Present(state, kind, CCRect{0, 0, 640, 650}, key);
}
void PresentSmall(benchmark::State& state, BackendKind kind, bool key) {
    Present(state, kind, CCRect{300, 300, 340, 340}, key);
}
void PresentFullChanging(benchmark::State& state, BackendKind kind, bool key) {
    Present(state, kind, CCRect{0, 0, 640, 650}, key, 1, true);
}
void PresentSmallChanging(benchmark::State& state, BackendKind kind, bool key) {
    Present(state, kind, CCRect{300, 300, 340, 340}, key, 1, true);
}
void PresentFullChangingScaled(benchmark::State& state, BackendKind kind, bool key) {
    Present(state, kind, CCRect{0, 0, 640, 650}, key, 2, true);
}
void PresentSmallChangingScaled(benchmark::State& state, BackendKind kind, bool key) {
    Present(state, kind, CCRect{300, 300, 340, 340}, key, 2, true);
}

// A present asked for by another thread: the request, and its arrival on the screen through the
// window thread.
void PresentFromFadeThread(benchmark::State& state, BackendKind kind) {
    if (kind == BackendKind::Sdl && !HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Scene& scene = SceneFor(kind, true);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::thread fade([&] { PresentRect(scene.Main, scene.View(), CCRect{0, 0, 40, 40}); });
        fade.join();
        DispatchPending();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// From PostEvent on another thread to the start of the handler on the window thread.
void PostedEventToHandler(benchmark::State& state, BackendKind kind) {
    if (kind == BackendKind::Sdl && !HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Scene& scene = SceneFor(kind, false);
    std::chrono::steady_clock::time_point posted, handled;
    std::atomic<bool> seen{false};
    SetWindowHandler(scene.Main, [&](const Event& e) {
        if (e.Type == EventType::User) {
            handled = std::chrono::steady_clock::now();
            seen = true;
        }
    });
    std::mutex mutex;
    std::condition_variable go;
    int requests = 0;
    bool stop = false;
    std::thread poster([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            go.wait(lock, [&] { return requests > 0 || stop; });
            if (stop)
                return;
            --requests;
            posted = std::chrono::steady_clock::now();
            Event e;
            e.Type = EventType::User;
            e.Window = scene.Main;
            PostEvent(e);
        }
    });
    for (auto _ : state) {
        seen = false;
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++requests;
        }
        go.notify_one();
        RunNestedLoop([&] { return seen.load(); }, {});
        std::lock_guard<std::mutex> guard(mutex); // posted is written before the post
        state.SetIterationTime(std::chrono::duration<double>(handled - posted).count());
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        stop = true;
    }
    go.notify_one();
    poster.join();
}

// The enlargement alone of a present of the whole page, twice its size.
void UpscaleWholePage(benchmark::State& state) {
    std::vector<uint32_t> page(640 * 650, 0xFF406080u), screen(1280 * 1300);
    for (auto _ : state) {
        sdl::UpscaleNearest(page.data(), 640, CCRect{0, 0, 640, 650}, 2, screen.data(), 1280);
        benchmark::DoNotOptimize(screen.data());
    }
}

constexpr int Repetitions = 10;

} // namespace

#define PRESENT(name, fn, kind, key)                                                               \
    BENCHMARK_CAPTURE(fn, name, kind, key)                                                         \
        ->Unit(benchmark::kMicrosecond)                                                            \
        ->Repetitions(Repetitions)                                                                 \
        ->ReportAggregatesOnly(true)

PRESENT(headless, PresentFull, BackendKind::Headless, false);
PRESENT(headless, PresentSmall, BackendKind::Headless, false);
PRESENT(sdl, PresentFull, BackendKind::Sdl, false);
PRESENT(sdl, PresentSmall, BackendKind::Sdl, false);
PRESENT(sdl_colour_key, PresentFull, BackendKind::Sdl, true);
PRESENT(sdl_colour_key, PresentSmall, BackendKind::Sdl, true);
PRESENT(sdl_colour_key, PresentFullChanging, BackendKind::Sdl, true);
PRESENT(sdl_colour_key, PresentSmallChanging, BackendKind::Sdl, true);
PRESENT(sdl_colour_key_scale_2, PresentFullChangingScaled, BackendKind::Sdl, true);
PRESENT(sdl_colour_key_scale_2, PresentSmallChangingScaled, BackendKind::Sdl, true);

BENCHMARK(UpscaleWholePage)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PresentFromFadeThread, headless, BackendKind::Headless)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PresentFromFadeThread, sdl, BackendKind::Sdl)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PostedEventToHandler, headless, BackendKind::Headless)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PostedEventToHandler, sdl, BackendKind::Sdl)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

/*
 * Times one step of a knob drag, from posting the mouse move to the host window's next present, on
 * the headless and the SDL backend. Generated bitmaps are registered with the bitmap cache, a page
 * with one knob is built on them, and a posted press starts the drag that the timed moves
 * continue. Every step's time is also kept, so that the median and the 99th percentile can be
 * reported beside the library's own figure.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/CCBitmapCache.h"
#include "framework/CCFramework.h"
#include "framework/controls/CCPotControl.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "resources/Resources.h"
#include "tests/controls/WindowHost.h"
#include "tests/renderer/PackedDIB.h"

namespace {

constexpr uint32_t KnobStrip = 203;
constexpr uint32_t PageBitmap = 200;
constexpr int32_t KnobFrames = 64;

// The editor's knob: 32 x 34, a 32-bit strip with a soft edge, on the 640 x 650 page.
std::vector<uint8_t> KnobArt() {
    // Rows run across the whole strip, so x passes through all 64 frames before y advances.
    std::vector<PixelBytes> pixels;
    for (int32_t y = 0; y < 34; ++y)
        for (int32_t x = 0; x < 32 * KnobFrames; ++x) {
            // Distance from (16, 17), the middle of the frame that x falls in.
            const int32_t dx = x % 32 - 16, dy = y - 17;
            const int32_t d2 = dx * dx + dy * dy;
            // Opaque inside radius 14, half transparent up to radius 16, clear beyond: dx 15, dy 0
            // gives 225, hence 128.
            const uint8_t a = d2 < 196 ? 255 : d2 < 256 ? 128 : 0;
            // Each frame is 4 brighter than the one before, up to 252 in frame 63, so a change of
            // frame changes pixels.
            const uint8_t shade = static_cast<uint8_t>(x / 32 * 4);
            // The colour bytes are scaled so that none exceeds alpha: shade 40 at alpha 128 gives
            // 20, 64, 128.
            pixels.push_back({static_cast<uint8_t>(shade * a / 255), static_cast<uint8_t>(a / 2),
                              static_cast<uint8_t>(a), a});
        }
    return MakePackedDIB(32 * KnobFrames, 34, 32, pixels);
}

void KnobDragStep(benchmark::State& state, platform::BackendKind kind) {
    if (kind == platform::BackendKind::Sdl && !std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    platform::ScopedBackend backend(kind);
    // Checked before InitFramework, so this early return has nothing to undo.
    if (!backend.Ok()) {
        state.SkipWithError("the backend did not start");
        return;
    }
    InitFramework();
    const std::vector<uint8_t> strip = KnobArt();
    const std::vector<uint8_t> page = MakeSolidDIB(640, 650, 24, {0x30, 0x30, 0x30, 255});
    resources::ResourceModule module;
    module.Add(resources::ResourceType::Bitmap, KnobStrip, strip);
    module.Add(resources::ResourceType::Bitmap, PageBitmap, page);
    GetBitmapCache()->AddModule(&module);
    std::vector<double> steps;
    {
        // The inner scope destroys the window and its page before the module leaves the cache and
        // the framework shuts down.
        auto host = std::make_unique<WindowHost>(50, 50, 640, 650);
        auto* root = new CCPageObject(0, 0, 640, 650);
        root->Background = GetBitmapCache()->GetBitmap(PageBitmap, true);
        host->AddChild(root);
        auto* knob =
            new CCPotControl(10, 300, 300, 332, 334, 0, 100, KnobStrip, 50, true, nullptr, 0, 0);
        root->AddChild(knob);
        // The mode is static, shared by all pot controls, so it is set back to horizontal after
        // the release.
        CCPotControl::SetDragMode(KnobDragVertical);
        // The first full draw happens here, outside the timed steps.
        host->DrawAll();
        platform::DispatchPending();

        // Client (316, 317) is the knob's centre. The anchor is its screen position, from which
        // the moves are offset.
        const CCPoint anchor = platform::ClientToScreen(host->Window, {316, 317});
        platform::Event press;
        press.Type = platform::EventType::MouseDown;
        press.Window = host->Window;
        press.Button = platform::MouseButton::Left;
        press.Client = {316, 317};
        press.Screen = anchor;
        platform::PostEvent(press);
        platform::DispatchPending();

        int direction = -1;
        for (auto _ : state) {
            // Up and down by one pixel in turn: every move is a step, and every step redraws.
            platform::Event move;
            move.Type = platform::EventType::MouseMove;
            move.Window = host->Window;
            // y alternates between 316 and 318, either side of the press point, so the value does
            // not drift towards a limit however many steps run.
            move.Client = {316, 317 + direction};
            move.Screen = {anchor.x, anchor.y + direction};
            const int presents = host->Presents;
            const auto start = std::chrono::steady_clock::now();
            platform::PostEvent(move);
            // Dispatches until the present count changes; an empty queue ends the wait, and the
            // check below then reports the missing present instead of hanging.
            while (host->Presents == presents)
                if (platform::DispatchPending() == 0)
                    break;
            const auto end = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(end - start).count();
            // The benchmarks are registered with UseManualTime, so this interval is what the
            // library reports.
            state.SetIterationTime(seconds);
            steps.push_back(seconds);
            if (host->Presents == presents) {
                state.SkipWithError("a move was not presented");
                break;
            }
            direction = -direction;
        }
        platform::Event release;
        release.Type = platform::EventType::MouseUp;
        release.Window = host->Window;
        release.Button = platform::MouseButton::Left;
        release.Screen = anchor;
        platform::PostEvent(release);
        platform::DispatchPending();
        CCPotControl::SetDragMode(KnobDragHorizontal);
    }
    GetBitmapCache()->RemoveModule(&module);
    ExitFramework();
    // With no samples, size() - 1 in the percentile lookup would wrap around.
    if (steps.empty())
        return;
    std::sort(steps.begin(), steps.end());
    const auto at = [&](double q) {
        // With 150 samples, 0.5 picks index 75 and 0.99 picks 148; the min keeps the index in
        // range. Seconds become microseconds.
        return steps[std::min(steps.size() - 1, static_cast<size_t>(q * steps.size()))] * 1e6;
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
}

BENCHMARK_CAPTURE(KnobDragStep, headless, platform::BackendKind::Headless)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KnobDragStep, desktop, platform::BackendKind::Sdl)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

#include <benchmark/benchmark.h>

#include <vector>

#include "editor/CLFOWaveform.h"
#include "editor/CompressorCurve.h"
#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFramework.h"
#include "framework/CCPageObject.h"
#include "platform/Backend.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"

namespace {

// The framework over the headless backend, with a 360 x 165 background and a 9 x 9 marker, and
// the 640 x 650 back buffer.
struct Scene {
    Scene() {
        InitFramework();
        Module.Add(resources::ResourceType::Bitmap, CompressorCurveBackgroundId, Background);
        Module.Add(resources::ResourceType::Bitmap, CompressorCurveMarkerId, Marker);
        GetBitmapCache()->AddModule(&Module);
        Page.Frame = {0, 0, 640, 650};
    }
    ~Scene() {
        while (Page.FirstChild)
            delete Page.FirstChild;
        GetBitmapCache()->RemoveModule(&Module);
        ExitFramework();
    }
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    std::vector<uint8_t> Background = MakeSolidDIB(360, 165, 24, {48, 40, 32});
    std::vector<uint8_t> Marker = MakeSolidDIB(9, 9, 24, {0, 0, 255});
    resources::ResourceModule Module;
    CCPageObject Page;
    CCDrawContext Back{uint16_t(640), uint16_t(650)};
};

CompressorCurve* MakeCurve(Scene& scene) {
    auto* curve = new CompressorCurve({179, 139, 0, 0});
    scene.Page.AddChild(curve);
    curve->CompressorEnabled = curve->GateEnabled = 1;
    curve->Controlled = uint8_t(1);
    curve->MarkerX = 150;
    curve->MarkerY = 60;
    return curve;
}

// A setting changed: the curves are worked out again and stroked.
void CompressorCurveChanged(benchmark::State& state) {
    Scene scene;
    CompressorCurve* curve = MakeCurve(scene);
    int32_t amount = 0;
    for (auto _ : state) {
        curve->SetCompressorAmount(0, amount);
        amount = (amount + 7) % 101;
        curve->Draw(&scene.Back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CompressorCurveChanged)->Unit(benchmark::kMicrosecond);

// Only the marker moved: the kept curves are copied and the marker drawn.
void CompressorCurveMarkerOnly(benchmark::State& state) {
    Scene scene;
    CompressorCurve* curve = MakeCurve(scene);
    curve->Draw(&scene.Back);
    int32_t x = 40;
    for (auto _ : state) {
        curve->MarkerX = x;
        x = x < 300 ? x + 1 : 40;
        curve->Draw(&scene.Back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CompressorCurveMarkerOnly)->Unit(benchmark::kMicrosecond);

// An LFO section's wave display, rebuilt and stroked on every draw; argument: the shape code.
void LfoWaveform(benchmark::State& state) {
    Scene scene;
    auto* wave = new CLFOWaveform({221, 1, 335, 52}, 0);
    wave->Mode = LfoModeWaveform;
    wave->ShapeCode = static_cast<int32_t>(state.range(0));
    scene.Page.AddChild(wave);
    for (auto _ : state) {
        wave->Draw(&scene.Back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(LfoWaveform)->Arg(LfoShapeSine)->Arg(LfoShapeTrapezoid)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

#include <benchmark/benchmark.h>

#include <memory>

#include "device/BriskoProcess.h"
#include "editor/CBackPage.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFramework.h"
#include "framework/CCPageManager.h"
#include "framework/controls/CControl.h"
#include "platform/Backend.h"
#include "platform/Window.h"
#include "tests/support/BufferedManager.h"

namespace {

using BenchManager = test_support::BufferedManager;

// The program's skin, deciphered as it loads, over the headless backend.
struct Session {
    Session() {
        SetBitmapHook(0, &DecipherBitmapBits);
        InitFramework();
        platform::WindowDesc desc;
        desc.Width = 640;
        desc.Height = 650;
        Window = platform::CreateWindow(desc);
    }
    ~Session() {
        ExitFramework();
        SetBitmapHook(0, CCPixelLoadHook{nullptr});
    }
    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    platform::WindowId Window = platform::NoWindow;
};

struct Editor {
    explicit Editor(platform::WindowId window) {
        Manager->Window = window;
        Manager->Process = &Process;
        Process.Root = Manager.get();
        Process.Attach();
    }
    ~Editor() { Manager.reset(); }
    // Builds the page and draws it once into the back buffer.
    CBackPage* Build() {
        CCAutoLock held(Manager->Lock);
        auto* page = new CBackPage({0, 0, 640, 650}, CBackPage::BackgroundBitmapId, Manager.get());
        Manager->AddChild(page);
        Manager->DrawObject(&Manager->Buffer, nullptr);
        return page;
    }
    BriskoProcess Process;
    std::unique_ptr<BenchManager> Manager = std::make_unique<BenchManager>();
};

void BuildPage(benchmark::State& state) {
    Session session;
    // The bitmaps stay cached between rounds, as they would in a running program after the
    // first page; the first round's loading is measured apart below.
    GetBitmapCache()->SetKeepCached(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>(session.Window);
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor->Build());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BuildPage)->Unit(benchmark::kMillisecond);

void BuildPageFromCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        auto editor = std::make_unique<Editor>(session->Window);
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor->Build());
        state.PauseTiming();
        editor.reset();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BuildPageFromCold)->Unit(benchmark::kMillisecond);

// One full redraw of the page showing main tab range(0).
void RedrawPage(benchmark::State& state) {
    Session session;
    Editor editor(session.Window);
    CBackPage* page = editor.Build();
    {
        CCAutoLock held(editor.Manager->Lock);
        if (CControl* tabs = page->FindControl(301))
            tabs->SetValue(static_cast<int32_t>(state.range(0)), true, false, false);
    }
    for (auto _ : state) {
        CCAutoLock held(editor.Manager->Lock);
        editor.Manager->DrawObject(&editor.Manager->Buffer, nullptr);
    }
}
BENCHMARK(RedrawPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

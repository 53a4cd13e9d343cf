#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// The first page of a fresh process: the framework started, every bitmap loaded into memory
// that nothing touched before, the page built and drawn once. Each round runs in a child
// process of its own, so that no round reuses the pages an earlier one faulted in.
void BuildPageFromCold(benchmark::State& state) {
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            rusage before{};
            getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            {
                Session session;
                Editor editor(session.Window);
                benchmark::DoNotOptimize(editor.Build());
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count();
                rusage after{};
                getrusage(RUSAGE_SELF, &after);
                const double figures[2] = {seconds,
                                           static_cast<double>(after.ru_minflt - before.ru_minflt)};
                [[maybe_unused]] ssize_t written = write(ends[1], figures, sizeof figures);
            }
            _exit(0);
        }
        close(ends[1]);
        double figures[2] = {};
        const ssize_t got = child > 0 ? read(ends[0], figures, sizeof figures) : -1;
        close(ends[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (got != sizeof figures) {
            state.SkipWithError("the page was not built");
            return;
        }
        state.SetIterationTime(figures[0]);
        state.counters["page_faults"] = figures[1];
    }
}
BENCHMARK(BuildPageFromCold)->UseManualTime()->Iterations(1)->Repetitions(8)->Unit(benchmark::kMillisecond);

// One full redraw of the page showing main tab range(0).
void RedrawPage(benchmark::State& state) {
    Session session;
    Editor editor(session.Window);
    CBackPage* page = editor.Build();
    {
        CCAutoLock held(editor.Manager->Lock);
        if (CControl* tabs = page->FindControl(301))
            tabs->SetValue(static_cast<int32_t>(state.range(0)), {.Notify = true});
    }
    for (auto _ : state) {
        CCAutoLock held(editor.Manager->Lock);
        editor.Manager->DrawObject(&editor.Manager->Buffer, nullptr);
    }
}
BENCHMARK(RedrawPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Benchmarks of the drawing, on the headless backend:
//   page/fill   drawing a whole page (widgets rebuilt, everything drawn) against one std::fill
//               of the whole frame buffer, timed round by round in the same run;
//   BM_TextLine drawing a line of text (absolute times only).
// The package's file work is measured by kv_bench_files (bench_files.cpp).
// Run: build/native/tests/kv_bench  (not part of the test run).
#include "wizard/wizard.h"
#include "bench/paired.h"
#include "gfx/screen.h"
#include "support/gfxtest.h"
#include "support/tempdir.h"
#include "wizard/pages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

// A wizard with the real fonts, its window open on the headless backend.
struct WIZARDFIXTURE {
    TEMPDIR dir;
    WIZARD* wizard = nullptr;
    WIZARDFIXTURE()
    {
        ResetProgramState();
        if (CopyBuiltFonts()) wizard = CreateApplication();
        g_shell.running = 1;
    }
    ~WIZARDFIXTURE()
    {
        g_shell.running = 0;
        DestroyApplication(wizard);
    }
};

void BM_RenderPage(benchmark::State& state)
{
    WIZARDFIXTURE f;
    if (!f.wizard || !f.wizard->GraphicsReady()) {
        state.SkipWithError("no fonts");
        return;
    }
    f.wizard->page = static_cast<int16_t>(state.range(0));
    uint16_t* pixels = g_gfx.pixels;
    // Every pixel row the frame buffer holds, the pitch's padding included.
    const size_t count = static_cast<size_t>(g_gfx.pitch / 2) * static_cast<size_t>(g_gfx.height);
    uint16_t colour = 0;
    state.SetLabel("frame " + std::to_string(g_gfx.width) + "x" + std::to_string(g_gfx.height));
    PAIR pair;
    pair.baseline = [&] {
        std::fill(pixels, pixels + count, ++colour);
        benchmark::DoNotOptimize(pixels);
        return true;
    };
    pair.subject = [&] {
        f.wizard->shownPage = -1;  // a page change: widgets rebuilt, everything drawn
        f.wizard->Render();
        benchmark::DoNotOptimize(g_gfx.pixels);
        return true;
    };
    RunPaired(state, pair, 0, nullptr);
}
BENCHMARK(BM_RenderPage)->Name("page/fill")->ArgName("page")->Arg(PAGE_LANGUAGE)->Arg(PAGE_VERSIONS)->Arg(PAGE_INCOMPATIBLE)->UseManualTime();

void BM_TextLine(benchmark::State& state)
{
    WIZARDFIXTURE f;
    if (!f.wizard || !f.wizard->GraphicsReady()) {
        state.SkipWithError("no fonts");
        return;
    }
    const char* line = "Re-install KV99/00 from CD and try again";
    for (auto _ : state) benchmark::DoNotOptimize(f.wizard->Text(20, 100, static_cast<int32_t>(state.range(0)), 0x7FFF, line));
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_TextLine)->Arg(1)->Arg(6);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithSummary(argc, argv);
}

// The program's whole frame, drawFrame, on a real device whose window lives on SDL's dummy video
// driver (presentation goes nowhere), unpaced. Also counts the heap allocations a frame makes in
// steady state: every malloc, calloc and realloc of the process, C++ allocations included.
#include "headless_viewer.h"
#include "renderer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {
std::atomic<long> allocations{0};
}

extern "C" void* malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace {

void drawFrameOnDummyWindow(benchmark::State& state, DWORD shading)
{
    HeadlessViewer viewer;
    if (!viewer.ready()) {
        state.SkipWithError("no device");
        return;
    }
    device->SetRenderState(D3DRS_SHADEMODE, shading);
    for (int warmUp = 0; warmUp < 10; ++warmUp)
        drawFrame();
    const long before = allocations.load();
    for (auto _ : state)
        drawFrame();
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_DrawFrameFlat(benchmark::State& state)
{
    drawFrameOnDummyWindow(state, D3DSHADE_FLAT);
}
void BM_DrawFrameGouraud(benchmark::State& state)
{
    drawFrameOnDummyWindow(state, D3DSHADE_GOURAUD);
}

BENCHMARK(BM_DrawFrameFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameGouraud)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

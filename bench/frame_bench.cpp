// The program's whole frame, drawFrame, on a real device whose window lives on the headless window
// system (presentation goes to memory), back to back and after an idle period as paced frames have
// it. Also counts the heap allocations a frame makes in steady state: every malloc, calloc and
// realloc of the process, C++ allocations included.
#include "headless/headless.h"
#include "headless_viewer.h"
#include "renderer.h"

#include <window_id.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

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

// How the window shows the frames: stretched from the device's memory over the default client
// area, or drawn straight into three buffers in turn of the back buffer's size, as where the
// window system scales them (Wayland's viewporter).
enum class Shown { stretched, drawnInPlace };

// Draws frames in a loop, each after `idle` without work: a paced viewer sleeps most of a refresh
// period between frames, and finds its caches and predictors cold when it wakes.
void drawFrameOnDummyWindow(benchmark::State& state, DWORD shading,
                            std::chrono::milliseconds idle = {}, Shown shown = Shown::stretched)
{
    setenv("CONEVIEW_WINDOW_SYSTEM", "headless", 1);
    windowing::headless::rotateBuffers(shown == Shown::drawnInPlace ? 3 : 1);
    HeadlessViewer viewer;
    if (!viewer.ready()) {
        state.SkipWithError("no device");
        return;
    }
    if (shown == Shown::drawnInPlace)
        windowing::headless::inject({.kind = windowing::WindowEvent::Kind::resized,
                                     .window = user32::windowId(viewer.window()),
                                     .size = {800, 600}});
    device->SetRenderState(D3DRS_SHADEMODE, shading);
    for (int warmUp = 0; warmUp < 10; ++warmUp)
        drawFrame();
    const long before = allocations.load();
    for (auto _ : state) {
        if (idle.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(idle);
            state.ResumeTiming();
        }
        drawFrame();
    }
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

void BM_DrawFrameFlatAfterIdle(benchmark::State& state)
{
    drawFrameOnDummyWindow(state, D3DSHADE_FLAT, std::chrono::milliseconds(16));
}

void BM_DrawFrameFlatInPlace(benchmark::State& state)
{
    drawFrameOnDummyWindow(state, D3DSHADE_FLAT, {}, Shown::drawnInPlace);
}
void BM_DrawFrameGouraudInPlace(benchmark::State& state)
{
    drawFrameOnDummyWindow(state, D3DSHADE_GOURAUD, {}, Shown::drawnInPlace);
}

BENCHMARK(BM_DrawFrameFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameFlatInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameFlatAfterIdle)->Unit(benchmark::kMicrosecond)->Iterations(250);
BENCHMARK(BM_DrawFrameGouraud)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameGouraudInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

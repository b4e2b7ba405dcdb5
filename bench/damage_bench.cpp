// Finding what changed between consecutive frames of the spinning cone, as the presenter does at
// each present, both ways: the frames are drawn once by the program on the headless window system
// and read back, then compared in a loop. Counters give the pixels that really changed per frame,
// the pixels the damage covers and its rectangles, and the bytes of the X requests it is sent in:
// a PutImage request a rectangle, and as planned (fills and joined images); a benchmark of its own
// times the planning.
#include "back_buffer.h"
#include "damage.h"
#include "headless_viewer.h"
#include "renderer.h"
#include <present/image_requests.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int width = 800;
constexpr int height = 600;
// PutImage requests of 32-bit pixels: a 24-byte header each; PolyFillRectangle: eight bytes a
// rectangle, and 28 for each colour (ChangeGC and the request's header).
constexpr present::ImageRequestCost putImage{.header = 24, .bitsPerPixel = 32, .scanlinePad = 32};
constexpr present::FillCost fillRectangles{.perRectangle = 8, .perColour = 28};

long bytes(const present::RequestPlan& plan)
{
    long total = 0;
    for (const present::Rect& rect : plan.images)
        total += putImage.bytes(rect);
    for (std::size_t i = 0; i < plan.fills.size(); ++i)
        total +=
            fillRectangles.perRectangle +
            (i == 0 || plan.fills[i - 1].colour != plan.fills[i].colour ? fillRectangles.perColour
                                                                        : 0);
    return total;
}

// One frame as the device hands it over: its pixels, and each row's range of the pixels unlike
// the background.
struct Frame {
    std::vector<std::uint32_t> pixels;
    std::vector<present::ImageRow> rows;

    present::Image image() const { return {pixels, width, height, width, rows}; }
};

Frame described(std::vector<std::uint32_t> pixels)
{
    Frame frame{std::move(pixels), {}};
    const std::uint32_t fill = frame.pixels[0];
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = frame.pixels.data() + y * width;
        int begin = 0, end = width;
        while (begin < end && row[begin] == fill)
            ++begin;
        while (end > begin && row[end - 1] == fill)
            --end;
        frame.rows.push_back({fill, begin == end ? 0 : begin, begin == end ? 0 : end});
    }
    return frame;
}

// The program's frames, one a degree, in the given shading.
std::vector<Frame> cone(DWORD shading, int count)
{
    std::vector<Frame> frames;
    HeadlessViewer viewer;
    if (!viewer.ready())
        return frames;
    device->SetRenderState(D3DRS_SHADEMODE, shading);
    for (int i = 0; i < count; ++i) {
        drawFrame();
        frames.push_back(described(readBackBuffer(device, width, height).pixels));
    }
    return frames;
}

long changedPixels(const Frame& before, const Frame& now)
{
    long changed = 0;
    for (std::size_t i = 0; i < now.pixels.size(); ++i)
        changed += before.pixels[i] != now.pixels[i];
    return changed;
}

// Finds the damage of each frame against the one before, the way `Shown` keeps what was shown.
template <class Shown>
void findDamage(benchmark::State& state, DWORD shading)
{
    const std::vector<Frame> frames = cone(shading, 8);
    if (frames.empty()) {
        state.SkipWithError("no device");
        return;
    }
    long changed = 0, covered = 0, rects = 0, sent = 0, planned = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        changed += changedPixels(frames[i - 1], frames[i]);
    Shown shown;
    present::RectList damage;
    present::RequestPlan plan;
    shown.record(frames[0].image());
    std::size_t next = 1;
    long presents = 0;
    for (auto _ : state) {
        const present::Image image = frames[next].image();
        shown.changedIn(image, damage);
        shown.record(image);
        benchmark::DoNotOptimize(damage);
        if (presents < static_cast<long>(frames.size()) - 1) {
            for (const present::Rect& rect : damage.rects()) {
                covered += long{rect.width} * rect.height;
                sent += putImage.bytes(rect);
            }
            rects += static_cast<long>(damage.rects().size());
            present::planRequests(damage.rects(), {frames[next].pixels.data(), width}, putImage,
                                  fillRectangles, plan);
            planned += bytes(plan);
        }
        ++presents;
        next = next + 1 == frames.size() ? 0 : next + 1;
        if (next == 0) {
            shown.record(frames[0].image());
            next = 1;
        }
    }
    const double pairs = static_cast<double>(frames.size() - 1);
    state.counters["changed_px"] = static_cast<double>(changed) / pairs;
    state.counters["damaged_px"] = static_cast<double>(covered) / pairs;
    state.counters["rects"] = static_cast<double>(rects) / pairs;
    state.counters["put_bytes"] = static_cast<double>(sent) / pairs;
    state.counters["planned_bytes"] = static_cast<double>(planned) / pairs;
}

// Plans the requests of each frame's damage found pixel by pixel, or of each frame whole (the
// first, and after a loss).
void planRequests(benchmark::State& state, DWORD shading, bool whole)
{
    const std::vector<Frame> frames = cone(shading, 8);
    if (frames.empty()) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<present::RectList> damage(frames.size() - 1);
    present::ShownImage shown;
    shown.record(frames[0].image());
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (whole)
            damage[i - 1].add({0, 0, width, height});
        else
            shown.changedIn(frames[i].image(), damage[i - 1]);
        shown.record(frames[i].image());
    }
    present::RequestPlan plan;
    std::size_t next = 0;
    for (auto _ : state) {
        present::planRequests(damage[next].rects(), {frames[next + 1].pixels.data(), width},
                              putImage, fillRectangles, plan);
        benchmark::DoNotOptimize(plan);
        next = (next + 1) % damage.size();
    }
}

// By the rows alone, as for window systems that read shared memory.
void BM_RowsFlat(benchmark::State& state)
{
    findDamage<present::ShownRows>(state, D3DSHADE_FLAT);
}
void BM_RowsGouraud(benchmark::State& state)
{
    findDamage<present::ShownRows>(state, D3DSHADE_GOURAUD);
}
// Pixel by pixel, as for window systems that are sent the pixels.
void BM_PixelsFlat(benchmark::State& state)
{
    findDamage<present::ShownImage>(state, D3DSHADE_FLAT);
}
void BM_PixelsGouraud(benchmark::State& state)
{
    findDamage<present::ShownImage>(state, D3DSHADE_GOURAUD);
}
// Planning the requests of that damage.
void BM_PlanFlat(benchmark::State& state)
{
    planRequests(state, D3DSHADE_FLAT, false);
}
void BM_PlanGouraud(benchmark::State& state)
{
    planRequests(state, D3DSHADE_GOURAUD, false);
}
void BM_PlanWholeFlat(benchmark::State& state)
{
    planRequests(state, D3DSHADE_FLAT, true);
}
void BM_PlanWholeGouraud(benchmark::State& state)
{
    planRequests(state, D3DSHADE_GOURAUD, true);
}

BENCHMARK(BM_RowsFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsGouraud)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelsFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelsGouraud)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanGouraud)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanWholeFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanWholeGouraud)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// What one frame of the viewer costs on the CPU pipeline: clear both buffers and draw the cone
// (side and base fans, 30 triangles each) at 800x600, flat and Gouraud, next to the floor of
// filling the same two buffers and nothing else. The ratios to the floor are printed at the end.
#include <d3dx9.h>
#include <raster.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int frameWidth = 800;
constexpr int frameHeight = 600;

// A D3DX matrix as the pipeline's matrix: both are rows of row-vector transforms.
raster::Matrix toRaster(const D3DXMATRIX& d3dx)
{
    raster::Matrix m;
    std::copy(&d3dx.m[0][0], &d3dx.m[0][0] + 16, &m.m[0][0]);
    return m;
}

raster::Matrix viewerView()
{
    const D3DXVECTOR3 eye(0, 10, -20), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    return toRaster(*D3DXMatrixLookAtLH(&view, &eye, &at, &up));
}

raster::Matrix viewerProjection()
{
    D3DXMATRIX projection;
    return toRaster(*D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4,
                                                float{frameWidth} / float{frameHeight}, 0, 100));
}

// The viewer's cone: radius 2, height 6, 30 segments, red and white stripes.
struct Cone {
    std::vector<raster::Vertex> side;  // apex, then the rim
    std::vector<raster::Vertex> base;  // centre, then the rim
};

Cone makeCone()
{
    constexpr std::uint32_t red = 0x00FF0000, white = 0x00FFFFFF;
    Cone cone{{{0, 6, 0, red}}, {{0, 0, 0, red}}};
    const float step = static_cast<float>(2 * std::numbers::pi / 30);
    float angle = 0;
    for (int i = 0; i <= 30; ++i, angle += step) {
        const raster::Vertex rim{std::cos(angle) * 2, 0, std::sin(angle) * 2, i % 2 ? red : white};
        cone.side.push_back(rim);
        cone.base.push_back(rim);
    }
    return cone;
}

class ConeFrame {
public:
    explicit ConeFrame(raster::Shade shade)
        : color_(frameWidth, frameHeight), depth_(frameWidth, frameHeight), cone_(makeCone())
    {
        state_.view = viewerView();
        state_.projection = viewerProjection();
        state_.shade = shade;
    }

    void render()
    {
        color_.clear(0xFF000000);
        depth_.clear(1.0f);
        state_.cull = raster::Cull::Clockwise;
        raster::draw(state_, raster::Primitive::TriangleFan, cone_.side, 30, color_, &depth_);
        state_.cull = raster::Cull::CounterClockwise;
        raster::draw(state_, raster::Primitive::TriangleFan, cone_.base, 30, color_, &depth_);
    }

    const raster::ColorSurface& color() const { return color_; }

private:
    raster::ColorSurface color_;
    raster::DepthSurface depth_;
    Cone cone_;
    raster::DrawState state_;
};

void clearFloor(benchmark::State& state)
{
    std::vector<std::uint32_t> color(std::size_t{frameWidth} * frameHeight);
    std::vector<std::uint16_t> depth(std::size_t{frameWidth} * frameHeight);
    for (auto _ : state) {
        std::fill(color.begin(), color.end(), 0xFF000000u);
        std::fill(depth.begin(), depth.end(), std::uint16_t{0xFFFF});
        benchmark::DoNotOptimize(color.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    }
}

void coneFrame(benchmark::State& state, raster::Shade shade)
{
    ConeFrame frame(shade);
    for (auto _ : state) {
        frame.render();
        benchmark::DoNotOptimize(frame.color().storage().data());
        benchmark::ClobberMemory();
    }
}

// Repeated runs also report their fastest, the figure least disturbed by other work on the machine.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(clearFloor)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(coneFrame, flat, raster::Shade::Flat)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(coneFrame, gouraud, raster::Shade::Gouraud)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

// The console report, keeping each benchmark's time per iteration (the fastest, when repeated) to
// print the ratios to the floor at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool fastestOfRepeats =
                run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (fastestOfRepeats || run.run_type == Run::RT_Iteration)
                seconds_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const
    {
        const auto floor = seconds_.find("clearFloor");
        if (floor == seconds_.end())
            return;
        for (const auto& [name, time] : seconds_)
            if (name != floor->first)
                std::printf("%s / clearFloor = %.2f\n", name.c_str(), time / floor->second);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

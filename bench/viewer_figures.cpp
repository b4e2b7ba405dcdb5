// Figures of the real viewer on each window system, one per line: in a private X session (Xvfb
// with openbox), and on a Wayland desktop with Xwayland (weston with --xwayland on Xvfb) both
// through Xwayland (CONEVIEW_WINDOW_SYSTEM=x11) and as the Wayland client it chooses to be there,
// fullscreen as a client of weston's kiosk shell on a 1920x1080 output, and on sway headless,
// which draws the title bar (server-side decorations; sway runs as the tests' user, so this mode
// needs root).
// Presented frames per second, frame intervals (p1, p50, p99 and their spread), CPU time per
// presented frame and per second of the viewer, CPU time per frame and per second of the display
// server (the X server; weston with Xwayland and its shell on the Wayland desktop), peak resident
// memory, and the time from start to the first frame presented and to the first frame seen in the
// window; and, over ten starts with nothing else asking the display anything meanwhile, the time
// from start to the first frame submitted to the window system and to the first frame shown. A loop
// that only sleeps to 60 Hz deadlines runs beside each paced run: the CPU floor of any 60 Hz
// program. Presented frames are read from the log that the Direct3D stand-in writes when
// CONEVIEW_FRAME_LOG is set; the run is repeated with CONEVIEW_PRESENT_INTERVAL=immediate for the
// unpaced rate. The machine's load before and after is printed too: other work skews the figures.
// Usage: viewer_figures <viewer binary> [seconds measured, at least 10]
//        [x11|xwayland|wayland|fullscreen|sway|scales|maximised|all]; "scales" measures X11 at
//        desktop scales 1, 1.5 and 2, "maximised" X11 with the window maximised
#include "child_process.h"
#include "figures.h"
#include "frame_log.h"
#include "weston_xwayland.h"
#include "wlroots_session.h"
#include "x11_session.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <set>
#include <string_view>
#include <thread>

namespace {

using namespace std::chrono_literals;
using bench::cpuMs;
using bench::peakResidentMiB;
using bench::percentile;
using bench::print;

// Sleeps to 60 Hz deadlines for `measured` and returns the CPU time per wake-up, in ms: the floor
// of any program that shows 60 frames a second.
double sleepOnlyCpuPerFrameMs(std::chrono::seconds measured)
{
    constexpr std::int64_t period = 1'000'000'000 / 60;
    const auto threadCpuNs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    };
    const std::int64_t frames = measured.count() * 60;
    const std::int64_t cpuBefore = threadCpuNs();
    std::int64_t deadline = e2e::monotonicNs();
    for (std::int64_t i = 0; i < frames; ++i) {
        deadline += period;
        const timespec wake{static_cast<time_t>(deadline / 1'000'000'000),
                            static_cast<long>(deadline % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    return static_cast<double>(threadCpuNs() - cpuBefore) / 1e6 / static_cast<double>(frames);
}

// How many GL, EGL or LLVM libraries (Mesa's drivers among them) a process has mapped: a viewer
// that draws on the CPU has no use for any, and each costs memory and start-up time.
int glLibraries(pid_t pid)
{
    constexpr std::array<std::string_view, 5> graphicsStacks = {"libGL", "libEGL", "libLLVM",
                                                                "_dri.so", "libgbm"};
    std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(file, line);) {
        const std::string path = line.substr(std::min(line.size(), line.find('/')));
        const std::string name = std::filesystem::path(path).filename();
        if (std::ranges::any_of(graphicsStacks, [&](std::string_view stack) {
                return name.find(stack) != std::string::npos;
            }))
            libraries.insert(name);
    }
    return static_cast<int>(libraries.size());
}

// What one run of the viewer gave: times on CLOCK_MONOTONIC in nanoseconds, as in the frame log.
struct Run {
    std::int64_t started = 0;  // just before the viewer was started
    std::int64_t shown = 0;    // when its window was first seen lit
    std::int64_t from = 0;     // the measured stretch
    std::int64_t to = 0;
    double cpuUsedMs = 0;        // CPU time used in the measured stretch
    double serverCpuUsedMs = 0;  // CPU time the display server used in it
    double peakMiB = 0;
    int glLibraries = 0;
    std::vector<std::int64_t> frames;  // every presented frame
};

// Runs the viewer (an e2e::Viewer on a desktop or an e2e::WaylandViewer on a compositor) with
// `environment` added and a frame log, measures it for `measured` after a second of settling,
// then ends it, which completes the log.
template <typename Viewer, typename Screen>
Run runViewer(const Screen& screen, const std::string& binary, std::vector<std::string> environment,
              std::chrono::seconds measured)
{
    const e2e::FrameLog log;
    environment.push_back(log.option());

    Run run;
    run.started = e2e::monotonicNs();
    Viewer viewer(screen, binary, environment);
    run.shown = e2e::monotonicNs();
    std::this_thread::sleep_for(1s);

    const pid_t pid = viewer.process().pid();
    const double cpuBefore = cpuMs(pid);
    const double serverCpuBefore = cpuMs(screen.serverPid());
    run.from = e2e::monotonicNs();
    std::this_thread::sleep_for(measured);
    run.cpuUsedMs = cpuMs(pid) - cpuBefore;
    run.serverCpuUsedMs = cpuMs(screen.serverPid()) - serverCpuBefore;
    run.to = e2e::monotonicNs();
    run.peakMiB = peakResidentMiB(pid);
    run.glLibraries = glLibraries(pid);
    viewer.process().stop(5s);
    for (const e2e::LoggedFrame& frame : log.read())
        run.frames.push_back(frame.nanoseconds);
    if (run.frames.empty())
        throw std::runtime_error(
            "the frame log is empty: does the viewer honour CONEVIEW_FRAME_LOG?");
    return run;
}

void printFigures(const std::string& modeName, const Run& run)
{
    const char* mode = modeName.c_str();
    std::vector<double> intervals;  // ms, between frames both in the measured stretch
    int counted = 0;
    for (size_t i = 0; i < run.frames.size(); ++i) {
        if (run.frames[i] < run.from || run.frames[i] > run.to)
            continue;
        ++counted;
        if (i > 0 && run.frames[i - 1] >= run.from)
            intervals.push_back(static_cast<double>(run.frames[i] - run.frames[i - 1]) / 1e6);
    }
    if (intervals.empty())
        throw std::runtime_error("no frames were presented while measuring");
    std::ranges::sort(intervals);
    const double p1 = percentile(intervals, 1);
    const double p99 = percentile(intervals, 99);
    print(mode, "presented frames per second",
          counted / (static_cast<double>(run.to - run.from) / 1e9));
    print(mode, "frame interval p1 (ms)", p1);
    print(mode, "frame interval p50 (ms)", percentile(intervals, 50));
    print(mode, "frame interval p99 (ms)", p99);
    print(mode, "frame interval p99 - p1 (ms)", p99 - p1);
    print(mode, "CPU time per presented frame (ms)", run.cpuUsedMs / counted);
    print(mode, "CPU time per second (ms)",
          run.cpuUsedMs / (static_cast<double>(run.to - run.from) / 1e9));
    print(mode, "display server CPU per frame (ms)", run.serverCpuUsedMs / counted);
    print(mode, "display server CPU per second (ms)",
          run.serverCpuUsedMs / (static_cast<double>(run.to - run.from) / 1e9));
    print(mode, "peak resident memory (MiB)", run.peakMiB);
    print(mode, "GL, EGL or LLVM libraries mapped", run.glLibraries);
    print(mode, "start to first frame presented (ms)",
          static_cast<double>(run.frames.front() - run.started) / 1e6);
    print(mode, "start to first frame seen (ms)",
          static_cast<double>(run.shown - run.started) / 1e6);
}

// What a client of the screen needs in its environment to find it.
std::vector<std::string> clientEnvironment(const e2e::Desktop& desktop)
{
    return {"DISPLAY=" + desktop.displayName()};
}
template <typename Screen>
std::vector<std::string> clientEnvironment(const Screen& screen)
{
    return screen.clientEnvironment();
}

// Starts the viewer ten times, with nothing else asking the display anything meanwhile, and prints
// the median and the largest time from each start to its first frame submitted to the window
// system and to its first frame shown, from its frame log.
template <typename Screen>
void printStartUp(const std::string& mode, const Screen& screen, const std::string& binary,
                  std::vector<std::string> environment)
{
    std::vector<double> submitted;
    std::vector<double> shown;
    const std::vector<std::string> client = clientEnvironment(screen);
    environment.insert(environment.begin(), client.begin(), client.end());
    for (int run = 0; run < 10; ++run) {
        const e2e::FrameLog log;
        std::vector<std::string> set = environment;
        set.push_back(log.option());
        const std::int64_t started = e2e::monotonicNs();
        e2e::ChildProcess viewer({binary},
                                 e2e::environmentWith(set, {"DISPLAY", "WAYLAND_DISPLAY"}));
        if (!e2e::waitUntil([&] { return !log.read().empty(); }, 5s))
            throw std::runtime_error("the viewer showed no frame within 5 s of its start");
        const auto since = [&](std::int64_t at) { return static_cast<double>(at - started) / 1e6; };
        const std::vector<e2e::LoggedFrame> steps = log.readSteps();
        const auto submission = std::ranges::find(steps, "submitted", &e2e::LoggedFrame::kind);
        if (submission != steps.end())  // older logs lack it
            submitted.push_back(since(submission->nanoseconds));
        shown.push_back(since(log.read().front().nanoseconds));
        viewer.stop(5s);
    }
    std::ranges::sort(submitted);
    std::ranges::sort(shown);
    const char* name = mode.c_str();
    if (!submitted.empty()) {
        print(name, "start to first frame submitted, median of 10 (ms)", percentile(submitted, 50));
        print(name, "start to first frame submitted, largest of 10 (ms)", submitted.back());
    }
    print(name, "start to first frame shown, median of 10 (ms)", percentile(shown, 50));
}

// Measures the viewer paced and unpaced on one window system, with `environment` added.
template <typename Viewer, typename Screen>
void measure(const std::string& system, const std::string& binary, std::chrono::seconds measured,
             const std::vector<std::string>& environment = {})
{
    const Screen screen;
    printStartUp(system + " paced", screen, binary, environment);
    std::future<double> floor = std::async(std::launch::async, sleepOnlyCpuPerFrameMs, measured);
    printFigures(system + " paced", runViewer<Viewer>(screen, binary, environment, measured));
    print((system + " paced").c_str(), "sleep-only loop CPU per frame (ms)", floor.get());
    std::vector<std::string> unpaced = environment;
    unpaced.emplace_back("CONEVIEW_PRESENT_INTERVAL=immediate");
    printFigures(system + " unpaced", runViewer<Viewer>(screen, binary, unpaced, measured));
}

// A private X session whose screen holds the viewer's window at scale 2.
struct LargeDesktop : e2e::Desktop {
    LargeDesktop() : Desktop({}, {}, {2560, 1600}) {}
};

// Measures the viewer on X11 at desktop scales 1, 1.5 and 2 (CONEVIEW_SCALE), paced and unpaced,
// one after the other on one desktop, so that their CPU time per frame compares.
void measureScales(const std::string& binary, std::chrono::seconds measured)
{
    const LargeDesktop desktop;
    for (const char* scale : {"1", "1.5", "2"}) {
        const std::vector<std::string> environment = {std::string("CONEVIEW_SCALE=") + scale};
        const std::string name = std::string("x11 scale ") + scale;
        printFigures(name + " paced",
                     runViewer<e2e::Viewer>(desktop, binary, environment, measured));
        std::vector<std::string> unpaced = environment;
        unpaced.emplace_back("CONEVIEW_PRESENT_INTERVAL=immediate");
        printFigures(name + " unpaced", runViewer<e2e::Viewer>(desktop, binary, unpaced, measured));
    }
}

// The viewer on X11 maximised by the window manager, as a pager asks, on a 1280x1024 screen: the
// 800x600 frame stretched over the 1280x1005 inside.
struct MaximisedViewer : e2e::Viewer {
    MaximisedViewer(const e2e::Desktop& desktop, const std::string& binary,
                    const std::vector<std::string>& environment)
        : Viewer(desktop, binary, environment)
    {
        desktop.maximise(window());
        if (!e2e::waitUntil([&] { return desktop.clientRect(window()).width == 1280; }, 5s))
            throw std::runtime_error("the viewer's window was not maximised");
    }
};

// Measures the viewer maximised on X11, paced and unpaced, so that what the stretch costs shows.
void measureMaximised(const std::string& binary, std::chrono::seconds measured)
{
    const e2e::Desktop desktop;
    printFigures("x11 maximised paced", runViewer<MaximisedViewer>(desktop, binary, {}, measured));
    printFigures("x11 maximised unpaced",
                 runViewer<MaximisedViewer>(desktop, binary,
                                            {"CONEVIEW_PRESENT_INTERVAL=immediate"}, measured));
}

// Weston's kiosk shell on a 1920x1080 output: the viewer's window is fullscreen, larger than its
// 800x600 frame, so that what scaling the frame costs shows.
struct FullscreenCompositor : e2e::Compositor {
    FullscreenCompositor() : Compositor({"--shell=kiosk-shell.so"}, 1, {1920, 1080}) {}
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string systems = argc == 4 ? argv[3] : "all";
    if (argc < 2 || argc > 4 ||
        (systems != "all" && systems != "x11" && systems != "xwayland" && systems != "wayland" &&
         systems != "fullscreen" && systems != "sway" && systems != "scales" &&
         systems != "maximised")) {
        std::cerr << "usage: " << argv[0]
                  << " <viewer binary> [seconds measured, at least 10] "
                     "[x11|xwayland|wayland|fullscreen|sway|scales|maximised|all]\n";
        return 2;
    }
    const std::chrono::seconds measured(std::max(10, argc >= 3 ? std::atoi(argv[2]) : 10));
    const auto wanted = [&](const char* system) { return systems == "all" || systems == system; };
    try {
        bench::printLoad("before");
        if (wanted("x11"))
            measure<e2e::Viewer, e2e::Desktop>("x11", argv[1], measured);
        using Desktop = e2e::WestonWithXwayland;
        if (wanted("xwayland"))
            measure<e2e::ViewerOnXwaylandDesktop, Desktop>("xwayland", argv[1], measured,
                                                           {"CONEVIEW_WINDOW_SYSTEM=x11"});
        if (wanted("wayland"))
            measure<e2e::ViewerOnXwaylandDesktop, Desktop>("wayland", argv[1], measured);
        if (wanted("fullscreen"))
            measure<e2e::WaylandViewer, FullscreenCompositor>("wayland 1920x1080", argv[1],
                                                              measured);
        // sway refuses root, and only root can run it as the tests' user: "all" goes without it
        // elsewhere.
        if (systems == "sway" || (systems == "all" && e2e::testUser()))
            measure<e2e::WlrootsViewer, e2e::Sway>("sway", argv[1], measured);
        else if (systems == "all")
            std::cerr << argv[0]
                      << ": no sway figures: only root can run sway as the tests' user\n";
        if (wanted("scales"))
            measureScales(argv[1], measured);
        if (wanted("maximised"))
            measureMaximised(argv[1], measured);
        bench::printLoad("after");
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}

// Key-to-screen latency of the real viewer, measured from outside: the time from a key sent through
// XTest to the first frame on screen that shows the key's effect. F5 switches the cone to Gouraud
// shading (many pixels blend red and white) and F4 back to flat shading (only red and white); the
// trials alternate the two, each after a random pause of 0 to 50 ms, so that the keys land at every
// phase of the refresh. The window's damage (the XDamage extension) tells when something new
// reached the screen; the window is then read back through shared memory and judged by how many of
// its lit pixels are blends. A trial's latency runs from just before the key is sent to the moment
// the damage event whose picture showed the effect was read.
// Places: a private X session (Xvfb with openbox, whose fake Present clock ticks at 60 Hz), paced
// and with CONEVIEW_PRESENT_INTERVAL=immediate (the floor), and weston nested in Xvfb with the
// viewer as its Wayland client (with Xwayland beside it, as on a desktop), where the keys go to
// weston's X window and the damage read is that of weston's output window; there the refresh period
// is weston's repaint interval, measured from that damage while the cone spins, and the frames
// committed a second are set against weston's repaints a second. Prints p50, p95, mean and max in
// ms and in refresh periods, with the machine's load before and after. A benchmark only: nothing
// here passes or fails on time.
// Usage: key_latency <viewer binary> [x11|immediate|wayland|all] [trials, at least 40]
#include "figures.h"
#include "frame_log.h"
#include "screen_probe.h"
#include "wayland_session.h"
#include "weston_xwayland.h"
#include "x11_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr double xvfbPeriodMs = 1000.0 / 60;  // Xvfb's fake Present clock
constexpr milliseconds trialTimeout = 2s;
constexpr milliseconds repaintSampling = 2s;
constexpr milliseconds commitSampling = 10s;
// The title of weston's output window on the X server it is nested in.
constexpr const char* westonOutputTitle = "Weston Compositor - screen0";

using bench::Connection;
using bench::Probe;

// Runs the trials, alternating F5 and F4 after random pauses of 0 to 50 ms; the latencies in ms.
// Throws std::runtime_error where a key's effect did not show within the trial's timeout.
std::vector<double> runTrials(Probe& probe, int count)
{
    bench::Trials trials = bench::runTrialsWithin(probe, count);
    if (trials.timedOut > 0)
        throw std::runtime_error("a frame did not show the effect of a key within " +
                                 std::to_string(trialTimeout.count()) + " ms");
    return trials.latencies;
}

// Prints the latencies in ms and in refresh periods, with the refresh period and the interval
// between the frames seen.
void report(const std::string& place, double periodMs, double frameIntervalMs,
            std::vector<double> latencies)
{
    std::ranges::sort(latencies);
    const double mean = std::accumulate(latencies.begin(), latencies.end(), 0.0) /
                        static_cast<double>(latencies.size());
    const char* mode = place.c_str();
    bench::print(mode, "refresh period (ms)", periodMs);
    bench::print(mode, "frame interval seen p50 (ms)", frameIntervalMs);
    bench::print(mode, "trials", static_cast<double>(latencies.size()));
    const std::array<std::pair<const char*, double>, 4> figures = {{
        {"p50", bench::percentile(latencies, 50)},
        {"p95", bench::percentile(latencies, 95)},
        {"mean", mean},
        {"max", latencies.back()},
    }};
    for (const auto& [name, ms] : figures)
        bench::print(mode, ("key to screen " + std::string(name) + " (ms)").c_str(), ms);
    for (const auto& [name, ms] : figures)
        bench::print(mode, ("key to screen " + std::string(name) + " (periods)").c_str(),
                     ms / periodMs);
}

// The viewer on Xvfb with openbox, focused, with `environment` added.
void measureOnX11(const std::string& place, const std::string& binary, int trials,
                  const std::vector<std::string>& environment)
{
    const e2e::Desktop desktop;
    e2e::Viewer viewer(desktop, binary, environment);
    const Connection connection(desktop.displayName());
    desktop.activate(viewer.window());
    const bool focused = e2e::waitUntil(
        [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(connection.get(), &focus, &revert);
            return focus == viewer.window();
        },
        2s);
    if (!focused)
        throw std::runtime_error("the viewer's window did not get the keyboard focus");
    const e2e::Rect client = desktop.clientRect(viewer.window());
    Probe probe(connection.get(), viewer.window(), {0, 0, client.width, client.height});
    const double frameInterval = probe.medianDamageIntervalMs(repaintSampling);
    report(place, xvfbPeriodMs, frameInterval, runTrials(probe, trials));
}

void measureX11Paced(const std::string& binary, int trials)
{
    measureOnX11("x11 paced", binary, trials, {"CONEVIEW_WINDOW_SYSTEM=x11"});
}

void measureX11Immediate(const std::string& binary, int trials)
{
    measureOnX11("x11 immediate", binary, trials,
                 {"CONEVIEW_WINDOW_SYSTEM=x11", "CONEVIEW_PRESENT_INTERVAL=immediate"});
}

// Prints how many frames the viewer committed a second against how many times weston repainted,
// over `span` while the cone spins: from the viewer's frame log and weston's timeline.
void reportCommitsPerRepaint(const e2e::WestonWithXwayland& desktop, const e2e::FrameLog& log,
                             milliseconds span)
{
    const std::size_t repaintsBefore = e2e::westonRepaints(desktop.compositor()).size();
    const std::size_t framesBefore = log.read().size();
    std::this_thread::sleep_for(span);
    const std::vector<std::int64_t> repaints = e2e::westonRepaints(desktop.compositor());
    const std::vector<e2e::LoggedFrame> frames = log.read();
    if (repaints.size() < repaintsBefore + 3 || frames.size() < framesBefore + 3)
        throw std::runtime_error("weston hardly repainted, or the viewer hardly committed");
    // Each rate on its own clock: the viewer's on CLOCK_MONOTONIC, weston's on its own.
    const double commits = e2e::framesPerSecond(std::span(frames).subspan(framesBefore));
    const double repainted = e2e::ratePerSecond(std::span(repaints).subspan(repaintsBefore));
    bench::print("wayland", "frames committed per second", commits);
    bench::print("wayland", "weston repaints per second", repainted);
    bench::print("wayland", "commits per repaint", commits / repainted);
}

// The viewer as a Wayland client of weston nested in Xvfb, with Xwayland beside it so that it
// finds DISPLAY and WAYLAND_DISPLAY both, as in a desktop session; what it shows is read from
// weston's output window, where weston focused it on start.
void measureOnWayland(const std::string& binary, int trials)
{
    const e2e::WestonWithXwayland desktop;
    const e2e::Compositor& compositor = desktop.compositor();
    const e2e::FrameLog log;
    e2e::ViewerOnXwaylandDesktop viewer(desktop, binary, {log.option()});
    const std::optional<e2e::Rect> inside = viewer.inside();
    const std::optional<e2e::WindowId> output = compositor.xServer().findWindow(westonOutputTitle);
    if (!inside || !output)
        throw std::runtime_error("weston's output does not show the viewer's window");
    const Connection connection(compositor.xServer().displayName());
    Probe probe(connection.get(), *output, *inside);
    std::this_thread::sleep_for(1s);  // past the start, when weston also repaints for itself
    reportCommitsPerRepaint(desktop, log, commitSampling);
    const double repaintInterval = probe.medianDamageIntervalMs(repaintSampling);
    report("wayland", repaintInterval, repaintInterval, runTrials(probe, trials));
}

struct Place {
    std::string_view name;
    void (*measure)(const std::string& binary, int trials);
};
constexpr std::array<Place, 3> places = {{
    {"x11", measureX11Paced},
    {"immediate", measureX11Immediate},
    {"wayland", measureOnWayland},
}};

}  // namespace

int main(int argc, char** argv)
{
    const std::string wanted = argc >= 3 ? argv[2] : "all";
    const bool known = wanted == "all" || std::ranges::any_of(places, [&](const Place& place) {
                           return place.name == wanted;
                       });
    if (argc < 2 || argc > 4 || !known) {
        std::cerr << "usage: " << argv[0]
                  << " <viewer binary> [x11|immediate|wayland|all] [trials, at least 40]\n";
        return 2;
    }
    const int trials = std::max(40, argc == 4 ? std::atoi(argv[3]) : 40);
    bench::printLoad("before");
    for (const Place& place : places) {
        if (wanted != "all" && wanted != place.name)
            continue;
        try {
            place.measure(argv[1], trials);
        } catch (const std::exception& error) {
            std::cerr << argv[0] << ": " << place.name << ": " << error.what() << "\n";
            return 1;
        }
    }
    bench::printLoad("after");
    return 0;
}

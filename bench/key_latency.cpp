// Key-to-screen latency of the real viewer, measured from outside: the time from a key sent through
// XTest to the first frame on screen that shows the key's effect. F5 switches the cone to Gouraud
// shading (many pixels blend red and white) and F4 back to flat shading (only red and white); the
// trials alternate the two, each after a random pause of 0 to 50 ms, so that the keys land at every
// phase of the refresh. The window's damage (the XDamage extension) tells when something new
// reached the screen; the window is then read back through shared memory and judged by how many of
// its lit pixels are blends wider than a filtering stretch makes at an edge. A trial's latency runs
// from just before the key is sent to the moment the damage event whose picture showed the effect
// was read.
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

std::int64_t toNs(milliseconds duration)
{
    return std::chrono::nanoseconds(duration).count();
}

double toMs(std::int64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e6;
}

// A connection of this program's own to an X server, closed when it goes.
class Connection {
public:
    explicit Connection(const std::string& name) : display_(XOpenDisplay(name.c_str()))
    {
        if (display_ == nullptr)
            throw std::runtime_error("cannot connect to the X server on " + name);
    }
    ~Connection() { XCloseDisplay(display_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }

private:
    Display* display_;
};

// A window's damage, reported once each time it goes from none to some; reading a report re-arms
// it (DamageSubtract), so that the next change of the window is reported again.
class DamageWatch {
public:
    DamageWatch(Display* display, Window window) : display_(display)
    {
        int errorBase = 0;
        if (!XDamageQueryExtension(display_, &eventBase_, &errorBase))
            throw std::runtime_error("the X server has no DAMAGE extension");
        damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
        XSync(display_, False);
    }
    ~DamageWatch()
    {
        XDamageDestroy(display_, damage_);
        XSync(display_, False);
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Waits until `deadline` (CLOCK_MONOTONIC, ns) at most for the next report; when it comes,
    // re-arms and returns the time it was read. Nothing when none came in time.
    std::optional<std::int64_t> next(std::int64_t deadline)
    {
        for (;;) {
            if (takeQueued())
                return e2e::monotonicNs();
            const std::int64_t left = deadline - e2e::monotonicNs();
            if (left <= 0)
                return std::nullopt;
            pollfd connection{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
            poll(&connection, 1, static_cast<int>(std::ceil(toMs(left))));
        }
    }

    // Takes the reports that have reached this connection (reading what the socket holds) and
    // re-arms if there were any: whether there were.
    bool takeQueued()
    {
        bool reported = false;
        while (XEventsQueued(display_, QueuedAfterReading) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            reported = reported || isOurs(event);
        }
        if (reported) {
            XDamageSubtract(display_, damage_, None, None);
            XFlush(display_);
        }
        return reported;
    }

private:
    bool isOurs(const XEvent& event) const
    {
        return event.type == eventBase_ + XDamageNotify &&
               reinterpret_cast<const XDamageNotifyEvent&>(event).damage == damage_;
    }

    Display* display_;
    int eventBase_ = 0;
    Damage damage_ = 0;
};

// An area of a window read back into shared memory (MIT-SHM), which costs far less than XGetImage
// and so delays the next damage report less.
class SharedPicture {
public:
    SharedPicture(Display* display, Window window, const e2e::Rect& area)
        : display_(display), window_(window), area_(area)
    {
        if (!XShmQueryExtension(display_))
            throw std::runtime_error("the X server has no MIT-SHM extension");
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window_, &attributes))
            throw std::runtime_error("the window to read is gone");
        image_ = XShmCreateImage(display_, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                 &segment_, area.width, area.height);
        if (image_ == nullptr || image_->bits_per_pixel != 32 || image_->red_mask != 0xFF0000 ||
            image_->green_mask != 0x00FF00 || image_->blue_mask != 0x0000FF)
            throw std::runtime_error("the window's pixels are not 32-bit 0xRRGGBB");
        segment_.shmid = shmget(IPC_PRIVATE,
                                static_cast<size_t>(image_->bytes_per_line) *
                                    static_cast<size_t>(image_->height),
                                IPC_CREAT | 0600);
        if (segment_.shmid < 0)
            throw std::runtime_error("cannot make a shared memory segment for the pictures");
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        XShmAttach(display_, &segment_);
        XSync(display_, False);
        shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both sides have detached
    }
    ~SharedPicture()
    {
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        XDestroyImage(image_);  // frees the image alone: the shared memory is detached below
        shmdt(segment_.shmaddr);
    }
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;

    // Reads the area as it is on screen now.
    const XImage& read()
    {
        if (!XShmGetImage(display_, window_, image_, area_.x, area_.y, AllPlanes))
            throw std::runtime_error("the window cannot be read");
        return *image_;
    }

private:
    Display* display_;
    Window window_;
    e2e::Rect area_;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
};

enum class Shading { flat, gouraud, unclear };

// Whether a channel is near full (0xFF) or near none (0x00).
bool nearFull(std::uint32_t channel)
{
    return channel >= 0xD0;
}
bool nearNone(std::uint32_t channel)
{
    return channel <= 0x30;
}

// Judges the cone's shading by its lit pixels that are neither near red nor near white and lie
// inside a run of such pixels along their row: with Gouraud shading they are many (the blend
// between the two), with flat shading next to none. A filtering stretch (the compositor's, or
// ours at a ratio that is not whole) blends every edge over a pixel or two, which no run that long
// holds.
Shading shadingOf(const XImage& image)
{
    constexpr int edgeBlend = 4;  // consecutive blends a stretch makes at an edge, and one more
    int lit = 0;
    int blended = 0;
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            image.data + std::ptrdiff_t{y} * image.bytes_per_line);
        int run = 0;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t r = row[x] >> 16 & 0xFF, g = row[x] >> 8 & 0xFF, b = row[x] & 0xFF;
            if (nearNone(r) && nearNone(g) && nearNone(b)) {
                run = 0;
                continue;
            }
            ++lit;
            const bool red = nearFull(r) && nearNone(g) && nearNone(b);
            const bool white = nearFull(r) && nearFull(g) && nearFull(b);
            run = red || white ? 0 : run + 1;
            blended += run >= edgeBlend;
        }
    }
    constexpr int fewestLit = 100;  // fewer lit pixels show no cone to judge
    if (lit < fewestLit)
        return Shading::unclear;
    if (blended * 8 >= lit)
        return Shading::gouraud;
    return blended * 50 <= lit ? Shading::flat : Shading::unclear;
}

// What a trial's key is expected to show.
struct Flip {
    const char* key;
    Shading shows;
};
constexpr std::array<Flip, 2> flips = {{{"F5", Shading::gouraud}, {"F4", Shading::flat}}};

// The window whose damage shows the viewer's frames, with its area that shows the viewer's inside,
// and the keys sent to the X server it is on.
class Probe {
public:
    Probe(Display* display, Window window, const e2e::Rect& area)
        : display_(display), damage_(display, window), picture_(display, window, area)
    {
    }

    // The median interval between the window's damage reports over `span`, in ms.
    double medianDamageIntervalMs(milliseconds span)
    {
        std::vector<std::int64_t> reports;
        const std::int64_t end = e2e::monotonicNs() + toNs(span);
        while (const std::optional<std::int64_t> read = damage_.next(end))
            reports.push_back(*read);
        if (reports.size() < 3)
            throw std::runtime_error("the window was hardly ever damaged while the cone spun");
        std::vector<double> intervals;
        for (size_t i = 1; i < reports.size(); ++i)
            intervals.push_back(toMs(reports[i] - reports[i - 1]));
        std::ranges::sort(intervals);
        return bench::percentile(intervals, 50);
    }

    // Whether the area shows the cone with this shading now.
    bool shows(Shading shading) { return shadingOf(picture_.read()) == shading; }

    // Sends the flip's key and waits for the first damage whose picture shows its effect; the
    // latency in ms.
    double trial(const Flip& flip)
    {
        const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(flip.key));
        if (key == 0)
            throw std::runtime_error(std::string("no key for ") + flip.key);
        XSync(display_, False);
        damage_.takeQueued();  // frames from before the key
        const std::int64_t sent = e2e::monotonicNs();
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        XFlush(display_);
        const std::int64_t deadline = sent + toNs(trialTimeout);
        while (std::optional<std::int64_t> shown = damage_.next(deadline)) {
            const Shading seen = shadingOf(picture_.read());
            // Damage reported while reading: the picture may be of that later frame.
            if (damage_.takeQueued())
                shown = e2e::monotonicNs();
            if (seen == flip.shows)
                return toMs(*shown - sent);
        }
        throw std::runtime_error(std::string("no frame showed the effect of ") + flip.key +
                                 " within " + std::to_string(trialTimeout.count()) + " ms");
    }

private:
    Display* display_;
    DamageWatch damage_;
    SharedPicture picture_;
};

// Runs the trials, alternating F5 and F4 after random pauses of 0 to 50 ms; the latencies in ms.
std::vector<double> runTrials(Probe& probe, int count)
{
    if (!probe.shows(Shading::flat))
        throw std::runtime_error("the viewer does not start with flat shading");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pauseUs(0, 50'000);
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        latencies.push_back(probe.trial(flips[static_cast<size_t>(i) % flips.size()]));
    }
    return latencies;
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

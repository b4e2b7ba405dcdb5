// The probe's parts: the window's damage, re-armed as it is read, and the picture of the watched
// area, judged by how many of its lit pixels are blends.
#include "screen_probe.h"

#include "child_process.h"
#include "figures.h"
#include "frame_log.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

std::int64_t toNs(milliseconds duration)
{
    return std::chrono::nanoseconds(duration).count();
}

double toMs(std::int64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e6;
}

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

// An area of a window read back into shared memory (MIT-SHM).
class SharedPicture {
public:
    SharedPicture(Display* display, Window window, const e2e::Rect& area)
        : display_(display), window_(window), area_(area)
    {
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

// The watched area's picture: through shared memory where the X server has MIT-SHM, else with
// GetImage, which costs more and so delays the next damage report more.
class Picture {
public:
    Picture(Display* display, Window window, const e2e::Rect& area)
        : display_(display), window_(window), area_(area)
    {
        if (XShmQueryExtension(display_))
            shared_.emplace(display, window, area);
    }
    ~Picture()
    {
        if (copy_ != nullptr)
            XDestroyImage(copy_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Reads the area as it is on screen now.
    const XImage& read()
    {
        if (shared_)
            return shared_->read();
        if (copy_ != nullptr)
            XDestroyImage(copy_);
        copy_ = XGetImage(display_, window_, area_.x, area_.y, static_cast<unsigned>(area_.width),
                          static_cast<unsigned>(area_.height), AllPlanes, ZPixmap);
        if (copy_ == nullptr)
            throw std::runtime_error("the window cannot be read");
        if (copy_->bits_per_pixel != 32 || copy_->red_mask != 0xFF0000)
            throw std::runtime_error("the window's pixels are not 32-bit 0xRRGGBB");
        return *copy_;
    }

private:
    Display* display_;
    Window window_;
    e2e::Rect area_;
    std::optional<SharedPicture> shared_;
    XImage* copy_ = nullptr;
};

// Whether a channel is near full (0xFF) or near none (0x00).
bool nearFull(std::uint32_t channel)
{
    return channel >= 0xD0;
}
bool nearNone(std::uint32_t channel)
{
    return channel <= 0x30;
}

// Judges the cone's shading by its lit pixels that are neither near red nor near white: with
// Gouraud shading they are most (the blend between the two), with flat shading few.
Shading shadingOf(const XImage& image)
{
    int lit = 0;
    int blended = 0;
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            image.data + std::ptrdiff_t{y} * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t r = row[x] >> 16 & 0xFF, g = row[x] >> 8 & 0xFF, b = row[x] & 0xFF;
            if (nearNone(r) && nearNone(g) && nearNone(b))
                continue;
            ++lit;
            const bool red = nearFull(r) && nearNone(g) && nearNone(b);
            const bool white = nearFull(r) && nearFull(g) && nearFull(b);
            blended += !red && !white;
        }
    }
    constexpr int fewestLit = 100;  // fewer lit pixels show no cone to judge
    if (lit < fewestLit)
        return Shading::unclear;
    // Gouraud shading blends most of the cone (about 60 % of its pixels); flat shading none, or
    // the stripes' edges where the picture is stretched smoothly to the window (about 13 % at
    // 800x600 into 784x561).
    if (blended * 3 >= lit)
        return Shading::gouraud;
    return blended * 5 <= lit ? Shading::flat : Shading::unclear;
}

}  // namespace

Connection::Connection(const std::string& name) : display_(XOpenDisplay(name.c_str()))
{
    if (display_ == nullptr)
        throw std::runtime_error("cannot connect to the X server on " + name);
}

Connection::~Connection()
{
    XCloseDisplay(display_);
}

struct Probe::Watch {
    Watch(Display* display, Window window, const e2e::Rect& area)
        : damage(display, window), picture(display, window, area)
    {
    }

    DamageWatch damage;
    Picture picture;
};

Probe::Probe(_XDisplay* display, e2e::WindowId window, const e2e::Rect& area,
             milliseconds trialTimeout)
    : display_(display), trialTimeout_(trialTimeout),
      watch_(std::make_unique<Watch>(display, window, area))
{
    // The first key from XTest's own keyboard tells every client of the server that the keyboard
    // changed, and each fetches its keymap again: round trips that, across a slow link, would hold
    // back the first trial's frame. A key that the viewer ignores takes that cost now, as a person
    // at the display would have typed on their keyboard long before.
    const KeyCode shift = XKeysymToKeycode(display_, XStringToKeysym("Shift_L"));
    XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XSync(display_, False);
}

Probe::~Probe() = default;

double Probe::medianDamageIntervalMs(milliseconds span)
{
    std::vector<std::int64_t> reports;
    const std::int64_t end = e2e::monotonicNs() + toNs(span);
    while (const std::optional<std::int64_t> read = watch_->damage.next(end))
        reports.push_back(*read);
    if (reports.size() < 3)
        throw std::runtime_error("the window was hardly ever damaged while the cone spun");
    std::vector<double> intervals;
    for (size_t i = 1; i < reports.size(); ++i)
        intervals.push_back(toMs(reports[i] - reports[i - 1]));
    std::ranges::sort(intervals);
    return percentile(intervals, 50);
}

bool Probe::shows(Shading shading)
{
    return shadingOf(watch_->picture.read()) == shading;
}

std::optional<double> Probe::trial(const Flip& flip)
{
    const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(flip.key));
    if (key == 0)
        throw std::runtime_error(std::string("no key for ") + flip.key);
    XSync(display_, False);
    watch_->damage.takeQueued();  // frames from before the key
    const std::int64_t sent = e2e::monotonicNs();
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XFlush(display_);
    const std::int64_t deadline = sent + toNs(trialTimeout_);
    std::optional<std::int64_t> shown = watch_->damage.next(deadline);
    while (shown) {
        const Shading seen = shadingOf(watch_->picture.read());
        // Damage reported while reading: the picture may be of that later change, or have missed
        // it. Where it does not show the key's effect it is read again at once: the report that
        // would have woken the next read was taken here.
        const bool changedMeanwhile = watch_->damage.takeQueued();
        if (changedMeanwhile)
            shown = e2e::monotonicNs();
        if (seen == flip.shows)
            return toMs(*shown - sent);
        if (!changedMeanwhile || *shown >= deadline)
            shown = watch_->damage.next(deadline);
    }
    return std::nullopt;
}

Trials runTrialsWithin(Probe& probe, int count, milliseconds budget)
{
    // A picture read while a frame's requests are still arriving may show parts of two frames.
    if (!e2e::waitUntil([&] { return probe.shows(Shading::flat); }, std::chrono::seconds(2)))
        throw std::runtime_error("the viewer does not start with flat shading");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pauseUs(0, 50'000);
    const auto end = budget == milliseconds::max() ? std::chrono::steady_clock::time_point::max()
                                                   : std::chrono::steady_clock::now() + budget;
    Trials trials;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0 && i > 0 && std::chrono::steady_clock::now() >= end)
            break;  // after a pair, which leaves flat shading as it was
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        if (const std::optional<double> latency =
                probe.trial(flips[static_cast<size_t>(i) % flips.size()]))
            trials.latencies.push_back(*latency);
        else
            ++trials.timedOut;
    }
    std::ranges::sort(trials.latencies);
    return trials;
}

}  // namespace bench

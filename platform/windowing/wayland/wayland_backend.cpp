#include "wayland_backend.h"

#include "configure_size.h"
#include "wayland_connection.h"
#include "wayland_picture.h"

#include <presentation-time-client.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>

namespace windowing {

using present::Buffer;
using present::FrameDonePacer;
using present::FrameEvent;
using present::FrameListener;
using present::monotonicNanoseconds;
using present::PresentBackend;
using present::PresentMode;
using present::Rect;
using present::Rest;
using present::ShmBufferPool;
using present::waitAndHold;
using present::WindowContents;

namespace {

using Clock = FrameDonePacer::Clock;

// How long a frame's callback may be awaited before callbacks count as stopped (a hidden,
// minimised or covered window), after which frames follow the clock. A compositor slower than its
// refresh still calls back: mutter held to part of a core on a busy machine called back about 5
// times a second, some callbacks more than 250 ms after their commit, and a bound of 250 ms let the
// clock commit frames that mutter then dropped.
// Half a second is short enough that when callbacks stop the program is held once for that long
// at most before it answers keys and signals again at the clock's pace.
constexpr std::chrono::milliseconds callbacksStoppedAfter{500};

// Converts a time on `clock` to CLOCK_MONOTONIC by the clocks' difference now; compositors may
// time their feedback on another clock (weston's software outputs use CLOCK_MONOTONIC_RAW).
std::int64_t onMonotonicClock(std::int64_t nanoseconds, clockid_t clock)
{
    timespec now{};
    if (clock == CLOCK_MONOTONIC)
        return nanoseconds;
    clock_gettime(clock, &now);
    return nanoseconds - (std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec) +
           monotonicNanoseconds();
}

// Tells whether the compositor gives presentation feedback on a clock that can be read here, and
// so can be put on the program's.
bool feedbackReadable(const WaylandConnection& connection)
{
    timespec now{};
    return connection.presentation() && clock_gettime(connection.presentationClock(), &now) == 0;
}

// Marks a rectangle of the buffer as changed. damage_buffer needs wl_surface version 4; before
// it, damage is in surface coordinates, which a viewport scales, so all of it is marked.
void damage(wl_surface* surface, const Rect& rect)
{
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= 4)
        wl_surface_damage_buffer(surface, rect.x, rect.y, rect.width, rect.height);
    else
        wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
}

// What to mark as changed of a buffer that the compositor scales to the window: one rectangle
// over all those that changed, grown by two window pixels each way (in buffer pixels, rounded up)
// and one more for the filter. Compositors round a scaled rectangle each their own way, and kwin
// 5.27 draws each rectangle of a scaled surface's damage apart, leaving a row of an older frame
// between two; and they filter across the edges. The buffer holds the whole frame, so the pixels
// the rectangle covers besides the changed ones are current.
Rect scaledDamage(std::span<const Rect> damaged, ClientSize buffer, ClientSize window)
{
    const int marginX = (2 * buffer.width + window.width - 1) / window.width + 1;
    const int marginY = (2 * buffer.height + window.height - 1) / window.height + 1;
    int left = buffer.width, top = buffer.height, right = 0, bottom = 0;
    for (const Rect& rect : damaged) {
        left = std::min(left, rect.x - marginX);
        top = std::min(top, rect.y - marginY);
        right = std::max(right, rect.x + rect.width + marginX);
        bottom = std::max(bottom, rect.y + rect.height + marginY);
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    return {left, top, std::min(right, buffer.width) - left, std::min(bottom, buffer.height) - top};
}

// The size of the buffer for a frame: the image's where the compositor scales it to the window,
// else the window's.
ClientSize bufferSize(const WaylandPicture& picture, ClientSize window, int imageWidth,
                      int imageHeight)
{
    if (!picture.scales())
        return window;
    return {std::clamp(imageWidth, 1, largestWindowSide),
            std::clamp(imageHeight, 1, largestWindowSide)};
}

}  // namespace

CompositorBuffers::Handle CompositorBuffers::attach(int file, int width, int height) const
{
    static constexpr wl_buffer_listener listener = {.release = [](void* data, wl_buffer* buffer) {
        static_cast<ShmBufferPool<CompositorBuffers>*>(data)->released(buffer);
    }};
    wl_shm_pool* memory = wl_shm_create_pool(shm, file, width * height * 4);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(memory, 0, width, height, width * 4,
                                  alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(memory);  // the buffer keeps the memory
    if (pool)
        wl_buffer_add_listener(buffer, &listener, pool);
    return buffer;
}

void CompositorBuffers::detach(Handle buffer) const
{
    wl_buffer_destroy(buffer);
}

WaylandBackend::WaylandBackend(std::shared_ptr<WaylandPicture> picture,
                               std::shared_ptr<WindowContents> contents, PresentMode mode)
    : PresentBackend(std::move(contents)), picture_(std::move(picture)),
      connection_(picture_->connection()),
      mode_(mode), compositor_{.shm = connection_.shm(), .pool = nullptr}, buffers_(compositor_),
      timedByFeedback_(mode == PresentMode::everyRetrace && feedbackReadable(connection_)),
      outputPeriod_(connection_.refreshPeriod(picture_->place().output)),
      refreshPeriod_(outputPeriod_), bufferWait_(2 * refreshPeriod_), pacer_(callbacksStoppedAfter),
      // A compositor repaints some milliseconds before the presentation it reports: where its
      // feedback times the repaints, each frame's callback against that frame's presentation tells
      // how long before, from the first frames on (onPresented); elsewhere misses teach it.
      // Keeping half a period from the start instead measured worse on weston (key to screen
      // 0.9-1.05 refreshes against 0.75-0.85).
      lateStart_(refreshPeriod_, {})
{
    compositor_.pool = &buffers_;
}

WaylandBackend::~WaylandBackend()
{
    for (PendingFeedback& pending : feedback_)
        if (pending.feedback)
            wp_presentation_feedback_destroy(pending.feedback);
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
}

std::optional<Buffer> WaylandBackend::acquire(int imageWidth, int imageHeight, std::string& failure)
{
    // A hidden window has no role on the compositor, and a buffer attached then is an error.
    const WaylandPicture::Place place = picture_->place();
    if (!place.showing)
        return Buffer{};  // nothing would show
    const ClientSize size = bufferSize(*picture_, place.size, imageWidth, imageHeight);
    acquired_ = releasedBuffer(size.width, size.height);
    if (acquired_)
        return Buffer{{acquired_->pixels().data(), size.width, size.height, size.width},
                      acquired_->age()};
    if (buffers_.failed()) {
        failure = "no memory for a shared-memory buffer";
        return std::nullopt;
    }
    return Buffer{};  // the compositor holds every buffer: this frame is left out
}

WaylandBackend::Buffers::Buffer* WaylandBackend::releasedBuffer(int width, int height)
{
    connection_.dispatchUntil(Clock::now());
    // Giving up early when the program is asked to quit.
    return buffers_.acquireBefore(
        width, height, Clock::now() + bufferWait_,
        [this](Clock::time_point deadline) { return connection_.dispatchUntil(deadline); });
}

bool WaylandBackend::show(std::span<const Rect> damaged, std::string&)
{
    if (!picture_->open())
        return true;  // the window was destroyed since the buffer was acquired: nothing to show
    wl_surface* surface = picture_->surface();
    const ClientSize window = picture_->place().size;
    picture_->fitViewport(window);
    wl_surface_attach(surface, acquired_->handle(), 0, 0);
    ++commits_;
    const ClientSize buffer{acquired_->width(), acquired_->height()};
    if (buffer == window || window.width <= 0 || window.height <= 0)
        std::ranges::for_each(damaged, [surface](const Rect& rect) { damage(surface, rect); });
    else if (!damaged.empty())
        damage(surface, scaledDamage(damaged, buffer, window));
    if (mode_ == PresentMode::everyRetrace) {
        lateStart_.submitted();
        askForFrameCallback();
    }
    askForFeedback();
    picture_->commit();
    buffers_.submitted(*acquired_);
    connection_.flush();
    return true;
}

void WaylandBackend::askForFrameCallback()
{
    pacer_.committed();
    if (frameCallback_)
        return;  // a callback awaited from an earlier frame stands for this one too
    static constexpr wl_callback_listener listener = {.done = &WaylandBackend::onFrameDone};
    frameCallback_ = wl_surface_frame(picture_->surface());
    callbackCommit_ = commits_;
    wl_callback_add_listener(frameCallback_, &listener, this);
}

void WaylandBackend::onFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* self = static_cast<WaylandBackend*>(data);
    wl_callback_destroy(callback);
    self->frameCallback_ = nullptr;
    // The compositor calls back just after the repaint that took the last commit: without
    // feedback, the time it arrives stands for that repaint's, on the clock the program is held by;
    // with it, it tells how long before the presentation it reports the compositor took the frame.
    if (!self->timedByFeedback_)
        self->lateStart_.shown(Clock::now());
    self->calledBack_ = {self->callbackCommit_, Clock::now()};
    self->frameDoneIfAnswered();
}

void WaylandBackend::frameDoneIfAnswered()
{
    if (!frameCallback_ && !feedbackAwaited_)
        pacer_.frameDone();
}

bool WaylandBackend::reportShownFrames(const FrameListener& onShown)
{
    // Feedback timed on a clock that cannot be read here cannot be put on the log's clock.
    if (!feedbackReadable(connection_))
        return false;
    onShown_ = onShown;
    return true;
}

void WaylandBackend::askForFeedback()
{
    static constexpr wp_presentation_feedback_listener listener = {
        .sync_output = [](void*, struct wp_presentation_feedback*, wl_output*) {},
        .presented =
            [](void* data, struct wp_presentation_feedback*, std::uint32_t secondsHigh,
               std::uint32_t secondsLow, std::uint32_t nanoseconds, std::uint32_t refresh,
               std::uint32_t countHigh, std::uint32_t countLow, std::uint32_t) {
                auto& pending = *static_cast<PendingFeedback*>(data);
                const std::int64_t seconds =
                    static_cast<std::int64_t>((std::uint64_t{secondsHigh} << 32) | secondsLow);
                const std::int64_t time = seconds * 1'000'000'000 + nanoseconds;
                WaylandBackend& self = *pending.backend;
                const std::int64_t shownAt =
                    onMonotonicClock(time, self.connection_.presentationClock());
                const std::uint64_t commit = pending.commit;
                self.reportShown(pending, {FrameEvent::Kind::shown, shownAt,
                                           (std::uint64_t{countHigh} << 32) | countLow});
                if (commit == self.commits_)
                    self.onPresented(shownAt, refresh);
            },
        .discarded =
            [](void* data, struct wp_presentation_feedback*) {
                // Never shown: replaced by a newer frame, or the window hidden.
                auto& pending = *static_cast<PendingFeedback*>(data);
                WaylandBackend& self = *pending.backend;
                const std::uint64_t commit = pending.commit;
                self.reportShown(pending, {FrameEvent::Kind::discarded, monotonicNanoseconds()});
                if (commit == self.commits_)
                    self.onLastFrameAnswered();
            }};
    feedbackAwaited_ = false;
    if (!onShown_ && !timedByFeedback_)
        return;
    const auto free = std::ranges::find(feedback_, nullptr, &PendingFeedback::feedback);
    if (free == feedback_.end()) {
        if (onShown_)
            onShown_({FrameEvent::Kind::sent, monotonicNanoseconds()});
        return;
    }
    *free = {this, wp_presentation_feedback(connection_.presentation(), picture_->surface()),
             commits_};
    wp_presentation_feedback_add_listener(free->feedback, &listener, &*free);
    feedbackAwaited_ = timedByFeedback_;
}

void WaylandBackend::onPresented(std::int64_t shownAt, std::uint32_t refresh)
{
    if (!timedByFeedback_)
        return;
    if (refresh != 0)
        adoptPeriod(std::chrono::nanoseconds(refresh));
    const Clock::time_point shown{std::chrono::nanoseconds(shownAt)};
    if (calledBack_.commit == commits_)
        lateStart_.takenAhead(shown - calledBack_.at);
    lateStart_.shown(shown);
    onLastFrameAnswered();
}

void WaylandBackend::onLastFrameAnswered()
{
    feedbackAwaited_ = false;
    frameDoneIfAnswered();
}

void WaylandBackend::reportShown(PendingFeedback& pending, const FrameEvent& shown)
{
    wp_presentation_feedback_destroy(pending.feedback);
    pending.feedback = nullptr;
    if (onShown_)
        onShown_(shown);
}

void WaylandBackend::followOutput()
{
    if (!picture_->open())
        return;
    const Clock::duration period = connection_.refreshPeriod(picture_->place().output);
    if (period == outputPeriod_)
        return;
    outputPeriod_ = period;
    adoptPeriod(period);
}

void WaylandBackend::adoptPeriod(Clock::duration period)
{
    if (period == refreshPeriod_)
        return;
    refreshPeriod_ = period;
    bufferWait_ = 2 * period;
    lateStart_.setPeriod(period);
}

// Where feedback times the repaints, stays awake for the last commit's frame callback until the
// rest before the next frame would end, so that the time it arrives is read as it comes; a request
// to quit ends the wait early. It aims a millisecond before the rest's end, as poll waits whole
// milliseconds.
void WaylandBackend::awaitFrameCallback()
{
    const std::optional<Clock::time_point> restEnd = lateStart_.restEnd();
    if (!restEnd)
        return;
    const Clock::time_point deadline = *restEnd - std::chrono::milliseconds(1);
    while (frameCallback_ && Clock::now() < deadline)
        if (!connection_.dispatchUntil(deadline))
            return;
}

// Waits for the last frame's callback (and feedback, where that times the repaints), a request to
// quit ending the wait early; then holds the program until shortly before the compositor's next
// repaint. Where a callback's arrival times the repaints, the program stays awake for it.
bool WaylandBackend::waitForFrame()
{
    if (mode_ == PresentMode::immediate)
        return false;
    followOutput();
    if (timedByFeedback_)
        awaitFrameCallback();
    return waitAndHold(
        pacer_, lateStart_,
        [this](Clock::time_point deadline) {
            if (!connection_.dispatchUntil(deadline))
                pacer_.interrupt();
        },
        timedByFeedback_ ? Rest::untilDue : Rest::none);
}

}  // namespace windowing

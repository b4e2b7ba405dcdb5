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
using present::FrameSign;
using present::FrameSignals;
using present::FrameSigns;
using present::monotonicNanoseconds;
using present::PresentBackend;
using present::PresentMode;
using present::Rect;
using present::ShmBufferPool;
using present::WindowContents;

namespace {

using Clock = PresentBackend::Clock;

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
      feedbackReadable_(feedbackReadable(connection_)),
      outputPeriod_(connection_.refreshPeriod(picture_->place().output)),
      refreshPeriod_(outputPeriod_)
{
    compositor_.pool = &buffers_;
}

WaylandBackend::~WaylandBackend()
{
    for (PendingFeedback& pending : feedback_)
        if (pending.feedback)
            wp_presentation_feedback_destroy(pending.feedback);
    for (PendingCallback& pending : callbacks_)
        if (pending.callback)
            wl_callback_destroy(pending.callback);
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
    connection_.dispatchAnswers();
    // Giving up early when the program is asked to quit.
    return buffers_.acquireBefore(
        width, height, Clock::now() + 2 * refreshPeriod(),
        [this](Clock::time_point deadline) { return connection_.dispatchUntil(deadline); });
}

bool WaylandBackend::show(std::span<const Rect> damaged, std::uint64_t frame, std::string&)
{
    if (!picture_->open())
        return true;  // the window was destroyed since the buffer was acquired: nothing to show
    wl_surface* surface = picture_->surface();
    const ClientSize window = picture_->place().size;
    picture_->fitViewport(window);
    wl_surface_attach(surface, acquired_->handle(), 0, 0);
    const ClientSize buffer{acquired_->width(), acquired_->height()};
    if (buffer == window || window.width <= 0 || window.height <= 0)
        std::ranges::for_each(damaged, [surface](const Rect& rect) { damage(surface, rect); });
    else if (!damaged.empty())
        damage(surface, scaledDamage(damaged, buffer, window));
    if (mode_ == PresentMode::everyRetrace)
        askForFrameCallback(frame);
    askForFeedback(frame);
    picture_->commit();
    buffers_.submitted(*acquired_);
    connection_.flush();
    return true;
}

void WaylandBackend::askForFrameCallback(std::uint64_t frame)
{
    static constexpr wl_callback_listener listener = {
        .done = [](void* data, wl_callback* callback, std::uint32_t) {
            auto& pending = *static_cast<PendingCallback*>(data);
            wl_callback_destroy(callback);
            pending.callback = nullptr;
            if (WaylandBackend& self = *pending.backend; self.signals_)
                self.signals_->calledBack(pending.frame, Clock::now());
        }};
    const auto free = std::ranges::find(callbacks_, nullptr, &PendingCallback::callback);
    if (free == callbacks_.end()) {
        std::ranges::max_element(callbacks_, {}, &PendingCallback::frame)->frame = frame;
        return;
    }
    *free = {this, wl_surface_frame(picture_->surface()), frame};
    wl_callback_add_listener(free->callback, &listener, &*free);
}

FrameSigns WaylandBackend::signs() const
{
    if (mode_ == PresentMode::everyRetrace)
        return {.sign = FrameSign::callback, .shownTimes = feedbackReadable_};
    return {.shownTimes = feedbackReadable_ && eachShown_};
}

void WaylandBackend::listen(FrameSignals& signals, bool eachShown)
{
    signals_ = &signals;
    eachShown_ = eachShown;
}

bool WaylandBackend::waitForEvents(Clock::time_point deadline)
{
    return connection_.dispatchUntil(deadline);
}

void WaylandBackend::askForFeedback(std::uint64_t frame)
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
                release(pending);
                if (refresh != 0)
                    self.refreshPeriod_ = std::chrono::nanoseconds(refresh);
                self.signals_->shown(pending.frame,
                                     {.at = Clock::time_point(std::chrono::nanoseconds(shownAt)),
                                      .count = (std::uint64_t{countHigh} << 32) | countLow});
            },
        .discarded =
            [](void* data, struct wp_presentation_feedback*) {
                // Never shown: replaced by a newer frame, or the window hidden.
                auto& pending = *static_cast<PendingFeedback*>(data);
                release(pending);
                pending.backend->signals_->discarded(pending.frame);
            }};
    if (!signals_ || !signs().shownTimes)
        return;
    const auto free = std::ranges::find(feedback_, nullptr, &PendingFeedback::feedback);
    if (free == feedback_.end()) {
        signals_->untold(frame);
        return;
    }
    *free = {this, wp_presentation_feedback(connection_.presentation(), picture_->surface()),
             frame};
    wp_presentation_feedback_add_listener(free->feedback, &listener, &*free);
}

void WaylandBackend::release(PendingFeedback& pending)
{
    wp_presentation_feedback_destroy(pending.feedback);
    pending.feedback = nullptr;
}

Clock::duration WaylandBackend::refreshPeriod() const
{
    // The output the window is on sets the period when it changes; the feedback's refresh between.
    if (picture_->open()) {
        const Clock::duration period = connection_.refreshPeriod(picture_->place().output);
        if (period != outputPeriod_)
            outputPeriod_ = refreshPeriod_ = period;
    }
    return refreshPeriod_;
}

}  // namespace windowing

#include "wayland_backend.h"

#include "display.h"

#include <window_system.h>

#include <SDL_syswm.h>
#include <poll.h>
#include <presentation-time-client.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace present {
namespace {

using Clock = FrameCallbackPacer::Clock;

// How long a frame's callback may be awaited before callbacks count as stopped (a hidden,
// minimised or covered window), after which frames follow the clock. A compositor slower than its
// refresh still calls back: mutter held to part of a core on a busy machine called back about 5
// times a second, some callbacks more than 250 ms after their commit, and a bound of 250 ms let the
// clock commit frames that mutter then dropped.
// Half a second is short enough that when callbacks stop the program is held once for that long
// at most before it answers keys and signals again at the clock's pace.
constexpr std::chrono::milliseconds callbacksStoppedAfter{500};

// How long acquiring waits for the compositor to release a buffer when it holds them all: two
// refresh periods, after which the frame is left out.
Clock::duration bufferWait(SDL_Window* window)
{
    return 2 * refreshPeriod(window);
}

// The milliseconds from now to `deadline`, rounded up so that a wait never ends early.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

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

// SDL's Wayland objects for the window; false when it is not on Wayland.
bool waylandInfo(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND &&
           info.info.wl.display && info.info.wl.surface;
}

// Makes a proxy wrapper of `proxy` whose new objects go to `queue`.
template <typename T>
T* wrapOnQueue(T* proxy, wl_event_queue* queue)
{
    auto* wrapper = static_cast<T*>(wl_proxy_create_wrapper(proxy));
    if (wrapper)
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    return wrapper;
}

// Marks a rectangle of the buffer as changed. damage_buffer needs wl_surface version 4; at scale 1
// the older surface-coordinate damage covers the same pixels.
void damage(wl_surface* surface, const Rect& rect)
{
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= 4)
        wl_surface_damage_buffer(surface, rect.x, rect.y, rect.w, rect.h);
    else
        wl_surface_damage(surface, rect.x, rect.y, rect.w, rect.h);
}

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(SDL_Window* window, std::string& failure)
{
    SDL_SysWMinfo info{};
    if (!waylandInfo(window, info)) {
        failure = "SDL gives no Wayland surface for the window";
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(
        new WaylandConnection(info.info.wl.display, info.info.wl.surface));
    if (!connection->queue_ || !connection->displayWrapper_ || !connection->surface_) {
        failure = "cannot make an event queue for the window";
        return nullptr;
    }
    if (!connection->bindGlobals()) {
        failure = "the compositor offers no shared-memory buffers (wl_shm)";
        return nullptr;
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display, wl_surface* surface) : display_(display)
{
    queue_ = wl_display_create_queue(display_);
    if (!queue_)
        return;
    displayWrapper_ = wrapOnQueue(display_, queue_);
    surface_ = wrapOnQueue(surface, queue_);
}

WaylandConnection::~WaylandConnection()
{
    if (presentation_)
        wp_presentation_destroy(presentation_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (surface_)
        wl_proxy_wrapper_destroy(surface_);
    if (displayWrapper_)
        wl_proxy_wrapper_destroy(displayWrapper_);
    if (queue_)
        wl_event_queue_destroy(queue_);
}

// Binds the compositor's shared memory, and its presentation feedback where it offers it; false
// without shared memory. A second round trip brings the feedback's clock.
bool WaylandConnection::bindGlobals()
{
    static constexpr wl_registry_listener listener = {.global = &WaylandConnection::onGlobal,
                                                      .global_remove = nullptr};
    registry_ = wl_display_get_registry(displayWrapper_);
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip_queue(display_, queue_) < 0 || !shm_)
        return false;
    if (presentation_ && wl_display_roundtrip_queue(display_, queue_) < 0)
        return false;
    return true;
}

void WaylandConnection::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t)
{
    static constexpr wp_presentation_listener presentationListener = {
        .clock_id = [](void* self, wp_presentation*, std::uint32_t clock) {
            static_cast<WaylandConnection*>(self)->presentationClock_ =
                static_cast<clockid_t>(clock);
        }};
    auto* self = static_cast<WaylandConnection*>(data);
    if (!self->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    if (!self->presentation_ && std::strcmp(interface, wp_presentation_interface.name) == 0) {
        self->presentation_ = static_cast<wp_presentation*>(
            wl_registry_bind(registry, name, &wp_presentation_interface, 1));
        wp_presentation_add_listener(self->presentation_, &presentationListener, self);
    }
}

void WaylandConnection::dispatchPending()
{
    wl_display_dispatch_queue_pending(display_, queue_);
}

void WaylandConnection::dispatchUntil(Clock::time_point deadline)
{
    while (wl_display_prepare_read_queue(display_, queue_) != 0) {
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0)
            return;
    }
    // A full socket buffer (EAGAIN) drains while we wait; other errors end the connection.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return;
    }
    pollfd socket{.fd = wl_display_get_fd(display_), .events = POLLIN, .revents = 0};
    if (poll(&socket, 1, millisecondsUntil(deadline)) > 0) {
        if (wl_display_read_events(display_) < 0)
            return;
    } else {
        wl_display_cancel_read(display_);
    }
    wl_display_dispatch_queue_pending(display_, queue_);
}

void WaylandConnection::flush()
{
    wl_display_flush(display_);
}

bool WaylandConnection::lost() const
{
    return wl_display_get_error(display_) != 0;
}

CompositorBuffers::Handle CompositorBuffers::attach(int file, int width, int height) const
{
    static constexpr wl_buffer_listener listener = {.release = [](void* data, wl_buffer* buffer) {
        static_cast<ShmBufferPool<CompositorBuffers>*>(data)->released(buffer);
    }};
    wl_shm_pool* memory = wl_shm_create_pool(shm, file, width * height * 4);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(memory, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(memory);  // the buffer keeps the memory
    wl_buffer_add_listener(buffer, &listener, pool);
    return buffer;
}

void CompositorBuffers::detach(Handle buffer) const
{
    wl_buffer_destroy(buffer);
}

bool waylandConnectionLost(SDL_Window* window)
{
    SDL_SysWMinfo info{};
    return waylandInfo(window, info) && wl_display_get_error(info.info.wl.display) != 0;
}

WaylandBackend::WaylandBackend(SDL_Window* window)
    : video_(VideoLease::join()), connection_(WaylandConnection::open(window, connectionFailure_)),
      bufferWait_(bufferWait(window)), pacer_(callbacksStoppedAfter)
{
    if (!connection_)
        return;
    compositor_.shm = connection_->shm();
    buffers_ = std::make_unique<Buffers>(compositor_);
    compositor_.pool = buffers_.get();
}

WaylandBackend::~WaylandBackend()
{
    for (PendingFeedback& pending : feedback_)
        if (pending.feedback)
            wp_presentation_feedback_destroy(pending.feedback);
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
}

std::optional<Buffer> WaylandBackend::acquire(SDL_Window* window, std::string& failure)
{
    if (!connection_) {
        failure = connectionFailure_;
        return std::nullopt;
    }
    // A hidden window has no role on the compositor, and a buffer attached then is an error.
    const std::optional<Point> size = showingSize(window);
    if (!size)
        return Buffer{};  // nothing would show
    const int width = size->x;
    const int height = size->y;
    acquired_ = releasedBuffer(width, height);
    if (acquired_)
        return Buffer{{acquired_->pixels().data(), width, height, width}, acquired_->age()};
    if (buffers_->failed()) {
        failure = "no memory for a shared-memory buffer";
        return std::nullopt;
    }
    return Buffer{};  // the compositor holds every buffer: this frame is left out
}

WaylandBackend::Buffers::Buffer* WaylandBackend::releasedBuffer(int width, int height)
{
    connection_->dispatchPending();
    Buffers::Buffer* buffer = buffers_->acquire(width, height);
    const Clock::time_point deadline = Clock::now() + bufferWait_;
    while (!buffer && !buffers_->failed() && Clock::now() < deadline) {
        connection_->dispatchUntil(deadline);
        leaveIfLost();
        buffer = buffers_->acquire(width, height);
    }
    return buffer;
}

bool WaylandBackend::show(SDL_Window*, std::span<const Rect> damaged, std::string&)
{
    wl_surface* surface = connection_->surface();
    wl_surface_attach(surface, acquired_->handle(), 0, 0);
    for (const Rect& rect : damaged)
        damage(surface, rect);
    askForFrameCallback();
    askForFeedback();
    wl_surface_commit(surface);
    buffers_->submitted(*acquired_);
    pacer_.committed();
    connection_->flush();
    leaveIfLost();
    return true;
}

void WaylandBackend::leaveIfLost() const
{
    if (connection_->lost())
        leaveForLostDisplay("the Wayland compositor");
}

void WaylandBackend::askForFrameCallback()
{
    if (frameCallback_)
        return;  // a callback awaited from an earlier frame stands for this one too
    static constexpr wl_callback_listener listener = {.done = &WaylandBackend::onFrameDone};
    frameCallback_ = wl_surface_frame(connection_->surface());
    wl_callback_add_listener(frameCallback_, &listener, this);
}

void WaylandBackend::onFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* self = static_cast<WaylandBackend*>(data);
    wl_callback_destroy(callback);
    self->frameCallback_ = nullptr;
    self->pacer_.frameDone();
}

bool WaylandBackend::reportShownFrames(const FrameShownListener& onShown)
{
    // Feedback timed on a clock that cannot be read here cannot be put on the log's clock.
    timespec now{};
    if (!connection_ || !connection_->presentation() ||
        clock_gettime(connection_->presentationClock(), &now) != 0)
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
               std::uint32_t secondsLow, std::uint32_t nanoseconds, std::uint32_t,
               std::uint32_t countHigh, std::uint32_t countLow, std::uint32_t) {
                auto& pending = *static_cast<PendingFeedback*>(data);
                const std::int64_t seconds =
                    static_cast<std::int64_t>((std::uint64_t{secondsHigh} << 32) | secondsLow);
                const std::int64_t time = seconds * 1'000'000'000 + nanoseconds;
                pending.backend->reportShown(
                    pending,
                    {FrameShown::Kind::feedback,
                     onMonotonicClock(time, pending.backend->connection_->presentationClock()),
                     (std::uint64_t{countHigh} << 32) | countLow});
            },
        .discarded =
            [](void* data, struct wp_presentation_feedback*) {
                // Never shown, replaced by a newer frame or hidden: it counts as sent.
                auto& pending = *static_cast<PendingFeedback*>(data);
                pending.backend->reportShown(pending, {FrameShown::Kind::sent, pending.sentAt});
            }};
    if (!onShown_)
        return;
    const auto free = std::ranges::find(feedback_, nullptr, &PendingFeedback::feedback);
    if (free == feedback_.end()) {
        onShown_({FrameShown::Kind::sent, monotonicNanoseconds()});
        return;
    }
    *free = {this, wp_presentation_feedback(connection_->presentation(), connection_->surface()),
             monotonicNanoseconds()};
    wp_presentation_feedback_add_listener(free->feedback, &listener, &*free);
}

void WaylandBackend::reportShown(PendingFeedback& pending, const FrameShown& shown)
{
    wp_presentation_feedback_destroy(pending.feedback);
    pending.feedback = nullptr;
    onShown_(shown);
}

bool WaylandBackend::waitForFrame()
{
    if (!connection_)
        return false;
    const auto wait = pacer_.waitForFrame([this](Clock::time_point deadline) {
        connection_->dispatchUntil(deadline);
        leaveIfLost();
    });
    return wait == FrameCallbackPacer::Wait::callback;
}

}  // namespace present

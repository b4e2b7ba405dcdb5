#include "wayland_backend.h"

#include "display.h"

#include <window_system.h>

#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace present {
namespace {

using Clock = FrameCallbackPacer::Clock;

// How long a frame waits for the compositor: two refresh periods. A callback comes after the
// compositor's next repaint, which can be more than a period after the commit (20-35 ms at 60 Hz
// under a nested weston); a shorter wait would let such a late callback release two frames at once.
Clock::duration fallbackPeriod(SDL_Window* window)
{
    return 2 * refreshPeriod(window);
}

// The milliseconds from now to `deadline`, rounded up so that a wait never ends early.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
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
void damage(wl_surface* surface, const SDL_Rect& rect)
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
    if (!connection->bindSharedMemory()) {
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

bool WaylandConnection::bindSharedMemory()
{
    static constexpr wl_registry_listener listener = {.global = &WaylandConnection::onGlobal,
                                                      .global_remove = nullptr};
    registry_ = wl_display_get_registry(displayWrapper_);
    wl_registry_add_listener(registry_, &listener, this);
    return wl_display_roundtrip_queue(display_, queue_) >= 0 && shm_;
}

void WaylandConnection::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t)
{
    auto* self = static_cast<WaylandConnection*>(data);
    if (!self->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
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
    : video_(VideoLease::join()), pacer_(fallbackPeriod(window))
{
}

WaylandBackend::~WaylandBackend()
{
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
}

std::optional<Buffer> WaylandBackend::acquire(SDL_Window* window, std::string& failure)
{
    if (!connection_) {
        connection_ = WaylandConnection::open(window, failure);
        if (!connection_)
            return std::nullopt;
        compositor_.shm = connection_->shm();
        buffers_ = std::make_unique<Buffers>(compositor_);
        compositor_.pool = buffers_.get();
    }
    // A hidden window has no role on the compositor, and a buffer attached then is an error.
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    if (!isShown(window) || width <= 0 || height <= 0)
        return Buffer{};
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
    const Clock::time_point deadline = Clock::now() + pacer_.fallback();
    while (!buffer && !buffers_->failed() && Clock::now() < deadline) {
        connection_->dispatchUntil(deadline);
        leaveIfLost();
        buffer = buffers_->acquire(width, height);
    }
    return buffer;
}

bool WaylandBackend::show(SDL_Window*, std::span<const SDL_Rect> damaged, std::string&)
{
    wl_surface* surface = connection_->surface();
    wl_surface_attach(surface, acquired_->handle(), 0, 0);
    for (const SDL_Rect& rect : damaged)
        damage(surface, rect);
    askForFrameCallback();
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

bool WaylandBackend::waitForFrame()
{
    if (!connection_)
        return false;
    const auto wait = pacer_.waitForFrame([this](Clock::time_point deadline) {
        connection_->dispatchUntil(deadline);
        leaveIfLost();
    });
    return wait != FrameCallbackPacer::Wait::nothingCommitted;
}

}  // namespace present

// The connection to a Wayland compositor that every part of the Wayland driver shares: the
// display, the globals it binds (compositor, subcompositor, shared memory, seat, outputs and
// their scales, xdg_wm_base, the decoration manager, viewporter, fractional scale, presentation
// feedback), and the one event queue, dispatched here alone. A lost compositor ends the process
// wherever it is noticed, as a lost X server does. The program's buffers have the image's size and
// the viewport maps them onto the window, so the compositor scales them once to device pixels
// whatever the scale; only the title bar of our own is drawn at the scale, fractional where the
// compositor tells it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wp_fractional_scale_manager_v1;
struct wp_presentation;
struct wp_viewporter;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace windowing {

struct Unavailable;

class WaylandConnection {
public:
    using Clock = std::chrono::steady_clock;

    // An output, with the refresh rate of its current mode.
    struct Output {
        wl_output* output = nullptr;
        std::uint32_t name = 0;              // the global's name, for its removal
        std::int32_t refreshMilliHertz = 0;  // 0 until the compositor tells
        std::int32_t scale = 1;
        std::int32_t announcedScale = 1;  // at the last round of its events
        WaylandConnection* connection = nullptr;
    };

    // How long a compositor may take to answer a round trip, at connection or later, before it is
    // given up: a live one answers in milliseconds, a stopped or wedged one never.
    static constexpr std::chrono::seconds answerLimit{3};

    // Connects to the compositor WAYLAND_DISPLAY names and binds its globals; nullptr, saying why
    // in `failure`, when none answers within answerLimit.
    static std::unique_ptr<WaylandConnection> open(Unavailable& failure);

    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    // Null when the compositor offers no shared memory.
    wl_shm* shm() const { return shm_; }
    // Binds the compositor's seat, for the one listener that hears all of its events; null when
    // the compositor has none (a headless one).
    wl_seat* bindSeat();
    // Null when the compositor has none; windows need xdg_wm_base, frames of our own subsurfaces.
    xdg_wm_base* windowManager() const { return windowManager_; }
    wl_subcompositor* subcompositor() const { return subcompositor_; }
    // Null when the compositor cannot draw the title bars itself.
    zxdg_decoration_manager_v1* decorationManager() const { return decorationManager_; }
    // The whole scale of this output; 1 for none.
    std::int32_t scaleOf(wl_output* output) const;
    // Hears when an output's scale changes.
    void onScaleChanged(std::function<void()> listener) { scaleChanged_ = std::move(listener); }
    // Null when the compositor cannot scale surfaces.
    wp_viewporter* viewporter() const { return viewporter_; }
    // Null when the compositor tells no fractional scales, or cannot scale surfaces to use them.
    wp_fractional_scale_manager_v1* fractionalScaleManager() const
    {
        return viewporter_ ? fractionalScaleManager_ : nullptr;
    }
    // Null when the compositor gives no presentation feedback.
    wp_presentation* presentation() const { return presentation_; }
    // The clock of the presentation feedback's times.
    clockid_t presentationClock() const { return presentationClock_; }
    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    // The refresh period of the output; where it is null, of the first output that tells its
    // rate; 60 Hz where none does.
    Clock::duration refreshPeriod(const wl_output* output) const;

    // Hears of each output before it is forgotten, so that nothing keeps it.
    void onOutputRemoved(std::function<void(wl_output*)> listener)
    {
        outputRemoved_ = std::move(listener);
    }

    // Handles the events that have arrived and those that arrive until `deadline` (only those
    // already there when it has passed); false, at once, when the program is asked to quit.
    bool dispatchUntil(Clock::time_point deadline);
    // The same, without waiting, where requests were sent since the socket was last read; else
    // handles only what was read already, as the answers to what was sent have been read then
    // (one the compositor is still sending is read by the read after the next request).
    void dispatchAnswers();
    // Handles events until the compositor has answered every request sent so far, or the program
    // is asked to quit; ends the process, saying so, when no answer comes within answerLimit.
    void roundtrip();
    // Sends the requests made so far.
    void flush();
    // Ends the process when the compositor has gone.
    void leaveIfLost() const;

private:
    explicit WaylandConnection(wl_display* display) : display_(display) {}
    // Binds the globals; false when the compositor has not answered by `deadline`.
    bool bindGlobals(Clock::time_point deadline);
    // Handles events until the compositor has answered every request sent so far, or `deadline`
    // has passed; false in the second case.
    bool answeredBy(Clock::time_point deadline);

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void onGlobalRemoved(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t name, std::uint32_t version);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatName_ = 0;  // the seat's global, bound on demand; 0 when there is none
    std::uint32_t seatVersion_ = 0;
    wl_subcompositor* subcompositor_ = nullptr;
    xdg_wm_base* windowManager_ = nullptr;
    zxdg_decoration_manager_v1* decorationManager_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalScaleManager_ = nullptr;
    wp_presentation* presentation_ = nullptr;
    clockid_t presentationClock_ = CLOCK_MONOTONIC;
    std::vector<std::unique_ptr<Output>> outputs_;  // the listeners keep their addresses
    bool sentSinceRead_ = true;  // requests were sent since the socket was last read
    std::function<void(wl_output*)> outputRemoved_;
    std::function<void()> scaleChanged_;
};

}  // namespace windowing

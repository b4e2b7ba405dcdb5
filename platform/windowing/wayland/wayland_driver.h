// The Wayland driver: windows on a Wayland compositor through libwayland-client alone, with the
// compositor's title bars where it offers them and ours elsewhere (wayland_window.h), their
// frames in wl_shm buffers (wayland_backend.h), keys through xkbcommon. Events
// are dispatched on the display's one queue wherever the program takes events or waits for a
// frame, and queued until it takes them. No GL or EGL is loaded. Message boxes are a desktop
// dialog program's (dialog.h), where one is installed.
#pragma once

#include "driver.h"
#include "title_bar/title_text.h"
#include "wayland_connection.h"
#include "wayland_input.h"
#include "wayland_window.h"

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace windowing {

class WaylandDriver final : public Driver, private InputTarget {
public:
    explicit WaylandDriver(std::unique_ptr<WaylandConnection> connection);
    ~WaylandDriver() override;

    std::string_view name() const override { return "Wayland"; }
    WindowId createWindow(const WindowRequest& request) override;
    void destroyWindow(WindowId window) override;
    void setWindowState(WindowId window, WindowState state) override;
    ClientSize clientSize(WindowId window) const override;
    void takeEvents(const EventHandler& handle) override;
    void showMessageBox(std::string_view caption, std::string_view text, bool error,
                        WindowId owner) override;
    std::unique_ptr<present::PresentBackend> makePresentBackend(WindowId window,
                                                                present::PresentMode mode) override;

    WaylandConnection& connection() { return *connection_; }
    // The live window with this id; nullptr once it is destroyed.
    WaylandWindow* window(WindowId window) const;

private:
    WindowId windowOf(wl_surface* surface) const override;
    void keyboardEntered(WindowId window) override;
    void queue(const WindowEvent& event) override { events_.push_back(event); }
    const char* pointerMoved(wl_surface* surface, double x, double y) override;
    void pointerButton(wl_surface* surface, std::uint32_t serial, std::uint32_t time,
                       std::uint32_t button, bool pressed) override;
    void pointerLeft(wl_surface* surface) override;
    // The live window whose surface or frame's surface this is; nullptr for none.
    WaylandWindow* windowWith(wl_surface* surface) const;
    // The title bars' font, opened on the first need; null where it cannot be read.
    title_bar::TitleFont* titleFont();

    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<title_bar::TitleFont> titleFont_;
    bool titleFontTried_ = false;
    std::unique_ptr<WaylandInput> input_;
    std::map<WindowId, std::unique_ptr<WaylandWindow>> windows_;
    WindowId lastId_ = 0;
    std::vector<WindowEvent> events_;   // arrived, not yet taken
    std::vector<WindowEvent> handing_;  // being handed over
};

}  // namespace windowing

// The Wayland driver: windows on a Wayland compositor through libwayland-client alone, decorated
// by libdecor, their frames in wl_shm buffers (wayland_backend.h), keys through xkbcommon. Events
// are dispatched on the display's one queue wherever the program takes events or waits for a
// frame, and queued until it takes them. No GL or EGL is loaded. Message boxes are a desktop
// dialog program's (dialog.h), where one is installed.
#pragma once

#include "driver.h"
#include "wayland_connection.h"
#include "wayland_input.h"
#include "wayland_window.h"

#include <chrono>
#include <map>
#include <memory>
#include <vector>

struct libdecor;

namespace windowing {

class WaylandDriver final : public Driver, private InputTarget {
public:
    explicit WaylandDriver(std::unique_ptr<WaylandConnection> connection);
    ~WaylandDriver() override;

    std::string_view name() const override { return "Wayland"; }
    WindowId createWindow(const WindowRequest& request) override;
    void destroyWindow(WindowId window) override;
    void setWindowState(WindowId window, WindowState state) override;
    void setWindowTitle(WindowId window, std::string_view utf8) override;
    ClientSize clientSize(WindowId window) const override;
    void takeEvents(const EventHandler& handle) override;
    void showMessageBox(std::string_view caption, std::string_view text, bool error,
                        WindowId owner) override;
    std::unique_ptr<PresentBackend> makePresentBackend(WindowId window, PresentMode mode) override;

    WaylandConnection& connection() { return *connection_; }
    // The live window with this id; nullptr once it is destroyed.
    WaylandWindow* window(WindowId window) const;
    // The refresh period of the output the window is on, else of the first output, else 60 Hz.
    std::chrono::steady_clock::duration refreshPeriod(const WaylandWindow& window) const;

private:
    WindowId windowOf(wl_surface* surface) const override;
    void keyboardEntered(WindowId window) override;
    void queue(const WindowEvent& event) override { events_.push_back(event); }

    std::unique_ptr<WaylandConnection> connection_;
    libdecor* decorations_ = nullptr;
    std::unique_ptr<WaylandInput> input_;
    std::map<WindowId, std::unique_ptr<WaylandWindow>> windows_;
    WindowId lastId_ = 0;
    std::vector<WindowEvent> events_;   // arrived, not yet taken
    std::vector<WindowEvent> handing_;  // being handed over
};

}  // namespace windowing

// A window system that lives in memory, for tests and benchmarks: windows are records of their
// title, client size and state, frames land in their pixels, and events come only from
// headless::inject() and from what a window manager does when asked to change a window's state.
// It takes the scale CONEVIEW_SCALE gives, as the X11 driver does, so that tests can check the
// sizes at a scale. It shows nothing to anyone, has no keymap beyond the keysyms the events carry,
// and no message boxes.
#pragma once

#include "display_scale.h"
#include "driver.h"
#include "headless.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

namespace windowing {

struct HeadlessWindow {
    std::shared_ptr<present::WindowContents> contents = std::make_shared<present::WindowContents>();
    headless::WindowInfo info;
    ClientSize restoredSize;  // the device size to go back to when a maximised window is restored
    headless::Frame shown;    // what the window shows
};

class HeadlessDriver final : public Driver {
public:
    std::string_view name() const override { return "headless"; }
    bool showsWindows() const override { return false; }

    WindowId createWindow(const WindowRequest& request) override;
    void destroyWindow(WindowId window) override;
    void setWindowState(WindowId window, WindowState state) override;
    ClientSize clientSize(WindowId window) const override;
    void takeEvents(const EventHandler& handle) override;
    void showMessageBox(std::string_view, std::string_view, bool, WindowId) override {}

    // The live window with this id; nullptr once it is destroyed.
    HeadlessWindow* findWindow(WindowId window);
    std::unique_ptr<present::PresentBackend> makePresentBackend(WindowId window,
                                                                present::PresentMode mode) override;

    // Does what the event reports to its window, if that is live, and queues it.
    void inject(const WindowEvent& event);

    // Counts a possible loss of the window's pixels, and shows lostPixel in their place.
    static void loseContents(HeadlessWindow& window);

    // Has the backends made from now on take the changed pixels alone, as a remote display does.
    void sendPixels(bool send) { sendsPixels_ = send; }
    // Has the backends made from now on draw into this many buffers in turn.
    void rotateBuffers(int count) { buffers_ = std::max(count, 1); }

private:
    void resize(WindowId id, HeadlessWindow& window, ClientSize device);

    double scale_ = scaleSetting().value_or(1);
    bool sendsPixels_ = false;
    int buffers_ = 1;

    std::map<WindowId, std::unique_ptr<HeadlessWindow>> windows_;
    std::deque<WindowEvent> events_;
    WindowId lastId_ = 0;
};

}  // namespace windowing

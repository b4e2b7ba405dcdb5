// Shows a headless window's frames in its pixels: one buffer in memory of the client size, which
// keeps its age across frames until the size changes, and whose damaged rectangles are copied to
// what the window shows, as X's PresentPixmap copies its update region. No buffer while the window
// is hidden, minimised or empty. Where the tests ask, it takes the changed pixels alone, as a
// remote display does, and then gets the tightest damage. It gives no sign of when to draw next:
// frames are paced by a 60 Hz clock.
#pragma once

#include "headless_driver.h"

#include <present/backend.h>

#include <cstdint>
#include <vector>

namespace windowing {

class HeadlessBackend final : public present::PresentBackend {
public:
    // `driver` must outlive the backend.
    HeadlessBackend(HeadlessDriver& driver, WindowId window,
                    std::shared_ptr<present::WindowContents> contents, bool sendsPixels = false)
        : PresentBackend(std::move(contents)), driver_(driver), window_(window),
          sendsPixels_(sendsPixels)
    {
    }

    std::string_view windowSystem() const override { return "headless"; }

    std::optional<present::Buffer> acquire(int imageWidth, int imageHeight,
                                           std::string& failure) override;
    bool show(std::span<const present::Rect> damage, std::string& failure) override;
    bool sendsPixels() const override { return sendsPixels_; }
    Clock::duration refreshPeriod() const override;

private:
    HeadlessDriver& driver_;
    WindowId window_;
    bool sendsPixels_;
    std::vector<std::uint32_t> pixels_;
    ClientSize size_;
    bool shown_ = false;  // whether the buffer holds a frame that was shown
};

}  // namespace windowing

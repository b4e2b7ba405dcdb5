// Shows a headless window's frames in its pixels: buffers in memory of the client size, one by
// default, else a few drawn into in turn, each keeping its age across frames until the size
// changes, and whose damaged rectangles are copied to what the window shows, as X's PresentPixmap
// copies its update region. No buffer while the window is hidden, minimised or empty. Where the
// tests ask, it takes the changed pixels alone, as a remote display does, and then gets the
// tightest damage. It gives no sign of when to draw next: frames are paced by a 60 Hz clock.
#pragma once

#include "headless_driver.h"

#include <present/backend.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace windowing {

class HeadlessBackend final : public present::PresentBackend {
public:
    // `driver` must outlive the backend.
    HeadlessBackend(HeadlessDriver& driver, WindowId window,
                    std::shared_ptr<present::WindowContents> contents, bool sendsPixels = false,
                    int buffers = 1)
        : PresentBackend(std::move(contents)), driver_(driver), window_(window),
          sendsPixels_(sendsPixels), buffers_(static_cast<std::size_t>(std::max(buffers, 1)))
    {
    }

    std::string_view windowSystem() const override { return "headless"; }

    std::optional<present::Buffer> acquire(int imageWidth, int imageHeight,
                                           std::string& failure) override;
    bool show(std::span<const present::Rect> damage, std::uint64_t frame,
              std::string& failure) override;
    bool sendsPixels() const override { return sendsPixels_; }
    Clock::duration refreshPeriod() const override;

private:
    HeadlessDriver& driver_;
    WindowId window_;
    bool sendsPixels_;
    struct Held {
        std::vector<std::uint32_t> pixels;
        int shownAt = -1;  // the count of frames shown before it last was; -1: never shown
    };
    std::vector<Held> buffers_;
    std::size_t next_ = 0;  // the buffer the next frame is drawn into
    int shown_ = 0;         // frames shown at this size
    ClientSize size_;
};

}  // namespace windowing

// Presents on X11 through shared memory where the server takes it, and goes on for good in
// PutImage requests where it refuses a segment all the same (a frame of a new size, memory it
// cannot map), rather than ending the process: said once with CONEVIEW_DEBUG=1. The frame after
// the switch is drawn whole, as into a new buffer, and the frames from then on are paced by what
// the requests' answers tell.
#pragma once

#include "x11_backend.h"
#include "x11_image_backend.h"

#include <present/backend.h>

#include <memory>
#include <string>

namespace windowing {

class X11FallbackBackend final : public present::PresentBackend {
public:
    X11FallbackBackend(X11PresentTarget target, std::shared_ptr<present::WindowContents> contents,
                       present::PresentMode mode, ShowingSize showingSize);

    std::string_view windowSystem() const override { return "X11"; }

    std::optional<present::Buffer> acquire(int imageWidth, int imageHeight,
                                           std::string& failure) override;
    bool show(std::span<const present::Rect> damage, std::uint64_t frame,
              std::string& failure) override
    {
        return current().show(damage, frame, failure);
    }
    present::FrameSigns signs() const override { return current().signs(); }
    void listen(present::FrameSignals& signals, bool eachShown) override;
    bool waitForEvents(Clock::time_point deadline) override
    {
        return current().waitForEvents(deadline);
    }
    Clock::duration refreshPeriod() const override { return current().refreshPeriod(); }

private:
    present::PresentBackend& current() const
    {
        return images_ ? static_cast<present::PresentBackend&>(*images_) : *shared_;
    }

    X11PresentTarget target_;
    std::shared_ptr<present::WindowContents> contents_;
    ShowingSize showingSize_;
    std::unique_ptr<X11Backend> shared_;  // until the server refuses a segment
    std::unique_ptr<X11ImageBackend> images_;
    present::FrameSignals* signals_ = nullptr;  // handed on to the backend that takes over
};

}  // namespace windowing

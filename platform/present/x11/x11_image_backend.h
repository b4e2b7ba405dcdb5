// Presents on X11 where the server shares no memory with us (across a network, or without
// MIT-SHM): frames are drawn here, encoded in the window's pixel format, and sent in PutImage
// requests, each damaged rectangle in as many requests as the server's request size allows.
// Frames are paced by the clock. This connection asks for no window events: the driver's own
// handles exposure and input.
#pragma once

#include "encoded_frame.h"
#include "present_backend.h"
#include "x11_backend.h"
#include "x11_window.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace present {

class X11ImageBackend final : public PresentBackend {
public:
    X11ImageBackend(X11Window target, ShowingSize showingSize);

    std::optional<Buffer> acquire(int imageWidth, int imageHeight, std::string& failure) override;
    bool show(std::span<const Rect> damage, std::string& failure) override;
    Clock::duration refreshPeriod() const override { return refreshPeriod_; }

private:
    // Sends one rectangle of the frame, in bands of rows that each fit a request.
    void put(const Rect& rect);

    XcbConnection connection_;
    ShowingSize showingSize_;
    std::uint32_t window_;
    std::uint32_t context_;  // the graphics context the images are put through
    std::uint8_t depth_;
    int bitsPerPixel_;
    int scanlinePad_;
    std::size_t largestImage_;  // the most image bytes one request may carry
    Clock::duration refreshPeriod_;
    EncodedFrame frame_;
    std::vector<std::byte> band_;  // the encoded rows of one request
};

}  // namespace present

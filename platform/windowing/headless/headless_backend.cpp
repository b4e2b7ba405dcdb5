#include "headless_backend.h"

#include <present/backend.h>

#include <algorithm>
#include <chrono>

namespace windowing {

using present::Buffer;
using present::PresentBackend;
using present::Rect;
using present::refreshPeriodAt;

namespace {

// The largest side of a buffer: X11's limit on a window's side, which no real window exceeds.
constexpr int largestSide = 32767;

// The pixels of X8R8G8B8 that a window shows; the top byte is left unused.
constexpr std::uint32_t shownBits = 0xFFFFFF;

// Whether a window in its state and of its size shows pixels.
bool showsPixels(const HeadlessWindow& window)
{
    const WindowState state = window.info.state;
    const ClientSize size = window.info.deviceSize;
    return (state == WindowState::normal || state == WindowState::maximised) && size.width > 0 &&
           size.height > 0;
}

// The part of a rectangle inside a width x height area.
Rect clip(const Rect& rect, int width, int height)
{
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.width, width);
    const int bottom = std::min(rect.y + rect.height, height);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace

std::optional<Buffer> HeadlessBackend::acquire(int, int, std::string& failure)
{
    const HeadlessWindow* window = driver_.findWindow(window_);
    if (!window || !showsPixels(*window))
        return Buffer{};
    const ClientSize size = window->info.deviceSize;
    if (size.width > largestSide || size.height > largestSide) {
        failure = "a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                  " window is larger than any buffer it gives";
        return std::nullopt;
    }
    if (size != size_) {
        for (Held& buffer : buffers_)
            buffer = {
                std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height), -1};
        size_ = size;
        shown_ = 0;
    }
    Held& buffer = buffers_[next_];
    return Buffer{{buffer.pixels.data(), size.width, size.height, size.width},
                  buffer.shownAt < 0 ? 0 : shown_ - buffer.shownAt};
}

bool HeadlessBackend::show(std::span<const Rect> damage, std::uint64_t, std::string& failure)
{
    HeadlessWindow* window = driver_.findWindow(window_);
    if (!window) {
        failure = "the window is gone";
        return false;
    }
    headless::Frame& shown = window->shown;
    const int width = size_.width;
    Held& buffer = buffers_[next_];
    const std::vector<std::uint32_t>& pixels = buffer.pixels;
    if (shown.width != width || shown.height != size_.height)
        shown = {std::vector<std::uint32_t>(pixels.size(), headless::lostPixel), width,
                 size_.height};
    shown.damaged = 0;
    for (const Rect& rect : damage) {
        const Rect part = clip(rect, width, size_.height);
        shown.damaged += std::int64_t{part.width} * part.height;
        for (int y = part.y; y < part.y + part.height; ++y) {
            const std::size_t start = static_cast<std::size_t>(y) * width + part.x;
            std::transform(pixels.begin() + start, pixels.begin() + start + part.width,
                           shown.pixels.begin() + start,
                           [](std::uint32_t pixel) { return pixel & shownBits; });
        }
    }
    buffer.shownAt = shown_++;
    next_ = (next_ + 1) % buffers_.size();
    return true;
}

PresentBackend::Clock::duration HeadlessBackend::refreshPeriod() const
{
    return refreshPeriodAt(std::nullopt);  // no display: the rate taken where none is known
}

}  // namespace windowing

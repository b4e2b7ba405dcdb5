/*
 * Hands each call to one of two backends and moves from the first to the second, once, when the
 * first yields no buffer. The switch happens inside acquire, so the caller still gets a buffer for
 * that same frame.
 */
#include "x11_fallback_backend.h"

#include <utility>

namespace windowing {

using present::Buffer;
using present::FrameSignals;
using present::PresentBackend;
using present::PresentMode;
using present::Rect;
using present::WindowContents;

// target_, contents_ and showingSize_ are copied before shared_ moves the parameters away; this
// rests on shared_ being declared after them.
X11FallbackBackend::X11FallbackBackend(X11PresentTarget target,
                                       std::shared_ptr<WindowContents> contents, PresentMode mode,
                                       ShowingSize showingSize)
    : PresentBackend(contents), target_(target), contents_(contents), showingSize_(showingSize),
      shared_(
          X11Backend::open(std::move(target), std::move(contents), mode, std::move(showingSize)))
{
}

std::optional<Buffer> X11FallbackBackend::acquire(int imageWidth, int imageHeight,
                                                  std::string& failure)
{
    if (images_)
        return images_->acquire(imageWidth, imageHeight, failure);
    std::optional<Buffer> buffer = shared_->acquire(imageWidth, imageHeight, failure);
    if (buffer)
        return buffer;
    target_.connection->noteOnce(failure + ": frames go out in PutImage requests from now on");
    shared_.reset();  // its segments go before the requests start
    images_ = std::make_unique<X11ImageBackend>(target_, contents_, showingSize_);
    // Null if listen hasn't been called yet; listen then reaches the new backend directly through
    // current().
    if (signals_) {
        images_->listen(*signals_, false);
        signals_->signsChanged(images_->signs());
    }
    // The switch dealt with this failure, so its text mustn't reach the caller beside a buffer.
    failure.clear();
    return images_->acquire(imageWidth, imageHeight, failure);
}

void X11FallbackBackend::listen(FrameSignals& signals, bool eachShown)
{
    signals_ = &signals;
    current().listen(signals, eachShown);
}

}  // namespace windowing

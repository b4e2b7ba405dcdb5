// The portable half of presentation: validates the image, finds what changed since the image
// shown last, asks the window system's backend for a buffer, draws into it what that buffer lacks
// and hands it back with the changed rectangles; then holds the program as its pacing decides from
// what the window system says of the frames (pacing.h).
#include <present.h>

#include "damage.h"
#include "pacing.h"
#include "stretch.h"

#include <present/backend.h>

#include <diagnostics.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <thread>
#include <utility>

namespace present {
namespace {

// Tells whether the image's rows all lie inside its pixel span and their ranges inside the rows.
bool isWellFormed(const Image& image)
{
    if (image.width <= 0 || image.height <= 0 || image.pitch < image.width)
        return false;
    const std::size_t needed =
        static_cast<std::size_t>(image.pitch) * (image.height - 1) + image.width;
    if (image.pixels.size() < needed)
        return false;
    if (image.rows.empty())
        return true;
    return image.rows.size() >= static_cast<std::size_t>(image.height) &&
           std::all_of(image.rows.begin(), image.rows.begin() + image.height,
                       [&](const ImageRow& r) {
                           return 0 <= r.begin && r.begin <= r.end && r.end <= image.width;
                       });
}

}  // namespace

struct Presenter::State {
    State(OwnedBackend given, PresentMode presentMode, FrameListener listener)
        : mode(presentMode), onFrame(std::move(listener))
    {
        use(std::move(given));
    }

    OwnedBackend backend;
    PresentMode mode;
    FrameListener onFrame;
    std::optional<Pacing> pacing;  // of the backend's frames, while there is one
    std::uint64_t frames = 0;      // numbers the frames shown
    // What the buffers drawn are to the image: their size and the filter of the stretch.
    struct Mapping {
        int width = 0;
        int height = 0;
        StretchFilter filter = StretchFilter::nearest;

        bool operator==(const Mapping&) const = default;
    };

    StretchPlan stretch;
    Mapping lastMapping;          // the mapping of the last frame drawn
    bool comparesPixels = false;  // whether the damage is found pixel by pixel, else by rows
    ShownRows shownRows;
    ShownImage shownImage;
    RectList changedInImage;           // kept for their memory: what changed, in the image's pixels
    RectList changes;                  // and in the buffer's
    DamageHistory history;             // what each frame changed, for buffers of older frames
    std::uint64_t contentsSerial = 0;  // the window's count right after this presenter's last show
    std::optional<Buffer> taken;       // the buffer taken for the next frame, until it is shown
    OwnedBackend retired;              // a closed window's backend, whose buffer may still be lent

    void use(OwnedBackend given);
    std::optional<DrawBuffer> lend(int width, int height) const;
    void drawMissing(const Image& image, const Buffer& buffer);
    bool show(const Image& image, std::string& failure);
    void report(FrameEvent::Kind step) const;
    void reportSubmitted() const;
};

// Takes a backend, and paces its frames by what its window system tells of them.
void Presenter::State::use(OwnedBackend given)
{
    backend = std::move(given);
    if (!backend)
        return;
    comparesPixels = backend->sendsPixels();
    pacing.emplace(*backend, mode, onFrame);
}

// Tells the listener of a step of the frame, now.
void Presenter::State::report(FrameEvent::Kind step) const
{
    if (onFrame)
        onFrame({step, monotonicNanoseconds()});
}

// Tells the listener that a frame was submitted now, and counts it as shown then where the
// backend tells nothing more.
void Presenter::State::reportSubmitted() const
{
    report(FrameEvent::Kind::submitted);
    if (!pacing->signs().shownTimes)
        report(FrameEvent::Kind::sent);
}

// Lends the buffer taken where it is the image's size.
std::optional<DrawBuffer> Presenter::State::lend(int width, int height) const
{
    const PixelTarget& target = taken->pixels;
    if (!target.pixels || target.width != width || target.height != height || target.pitch != width)
        return std::nullopt;
    return DrawBuffer{{target.pixels, static_cast<std::size_t>(width) * height}, taken->age};
}

// Draws into the buffer what it lacks of the image, by its age: everything when it is new or
// older than the frames remembered, else what changed in this frame and the frames since it was
// last shown.
void Presenter::State::drawMissing(const Image& image, const Buffer& buffer)
{
    const PixelTarget& target = buffer.pixels;
    const Rect all{0, 0, target.width, target.height};
    const bool bufferKnown = history.covers(buffer.age);
    for (const Rect& rect : bufferKnown ? changes.rects() : std::span(&all, 1))
        stretch.draw(image, target, rect);
    for (const RectList& missed :
         bufferKnown ? history.missedBy(buffer.age) : std::span<const RectList>{})
        for (const Rect& rect : missed.rects())
            stretch.draw(image, target, rect);
}

// Brings the buffer up to date, unless the image was drawn in it, and shows it. What the window
// lacks is what changed since the last frame, or everything where it may have lost its pixels.
bool Presenter::State::show(const Image& image, std::string& failure)
{
    std::optional<Buffer> buffer = taken ? std::exchange(taken, std::nullopt)
                                         : backend->acquire(image.width, image.height, failure);
    if (!buffer)
        return false;
    const PixelTarget& target = buffer->pixels;
    if (!target.pixels)
        return true;
    WindowContents& contents = backend->contents();
    const Mapping mapping{target.width, target.height,
                          filterFor(image.width, image.height, target.width, target.height)};
    if (mapping != lastMapping)
        history.clear();  // every buffer drawn before shows the image mapped otherwise
    lastMapping = mapping;
    stretch.plan(image.width, image.height, target.width, target.height, mapping.filter);
    if (comparesPixels)
        shownImage.changedIn(image, changedInImage);
    else
        shownRows.changedIn(image, changedInImage);
    changes.clear();
    for (const Rect& changed : changedInImage.rects())
        if (const Rect mapped = stretch.map(changed); !mapped.empty())
            changes.add(mapped);
    const bool drawnInPlace = target.pixels == image.pixels.data() && target.width == image.width &&
                              target.height == image.height && target.pitch == image.pitch;
    if (!drawnInPlace)
        drawMissing(image, *buffer);
    // A window that may have lost its pixels (or shown another presenter's) is told that the
    // whole buffer changed.
    const Rect all{0, 0, target.width, target.height};
    const std::span<const Rect> whole(&all, 1);
    const std::span<const Rect> damage =
        contents.serial() == contentsSerial ? changes.rects() : whole;
    pacing->submitting(++frames, damage);
    if (!backend->show(damage, frames, failure))
        return false;
    if (comparesPixels)
        shownImage.record(image);
    else
        shownRows.record(image);
    // A frame sent with no damage changed nothing a buffer could lack, and a backend may send no
    // buffer for it (X11 does), leaving every age as it was: so it takes no place in the history.
    // Where a backend sends one anyway (Wayland), the ages count the frame, and the frames kept
    // then cover more than a buffer lacks, never less.
    if (!damage.empty())
        history.remember(changes.rects());
    reportSubmitted();
    contentsSerial = contents.shown();
    return true;
}

void BackendDeleter::operator()(PresentBackend* backend) const
{
    delete backend;
}

Presenter::Presenter(OwnedBackend backend, PresentMode mode, FrameListener onFrame)
    : state_(std::make_unique<State>(std::move(backend), mode, std::move(onFrame)))
{
    state_->report(FrameEvent::Kind::began);  // the program draws its first frame from here on
}

Presenter::~Presenter() = default;

std::optional<DrawBuffer> Presenter::takeBuffer(int width, int height)
{
    State& state = *state_;
    state.retired.reset();  // its buffers are no longer lent
    state.taken.reset();
    if (!state.backend || !state.backend->contents().open() || width <= 0 || height <= 0)
        return std::nullopt;
    std::string failure;
    state.taken = state.backend->acquire(width, height, failure);
    if (!state.taken)
        leaveForUnshowableWindow(state.backend->windowSystem(), failure);
    return state.lend(width, height);
}

bool Presenter::present(const Image& image)
{
    if (!state_->backend)
        return false;
    if (!state_->backend->contents().open()) {
        state_->pacing.reset();
        // Its window is gone with everything the backend held for it, once its buffers are
        // no longer lent.
        state_->taken.reset();
        state_->retired = std::move(state_->backend);
        return false;
    }
    if (!isWellFormed(image))
        return false;
    std::string failure;
    if (!state_->show(image, failure))
        leaveForUnshowableWindow(state_->backend->windowSystem(), failure);
    return true;
}

void Presenter::waitForNextFrame()
{
    if (state_->pacing)
        state_->pacing->waitForNextFrame();
    state_->report(FrameEvent::Kind::began);
}

bool PresentBackend::waitForEvents(Clock::time_point deadline)
{
    std::this_thread::sleep_until(deadline);
    return true;
}

PresentBackend::Clock::duration refreshPeriodAt(std::optional<double> hertz)
{
    constexpr double assumedHertz = 60;
    const double rate = hertz && *hertz > 0 ? *hertz : assumedHertz;
    return std::chrono::duration_cast<PresentBackend::Clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
}

int millisecondsUntil(PresentBackend::Clock::time_point deadline)
{
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - PresentBackend::Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void leaveForUnshowableWindow(std::string_view windowSystem, std::string_view why)
{
    diagnostics::leave({"a window cannot show pixels on ", windowSystem, ": ", why});
}

}  // namespace present

// Decides every wait between one frame and the next, from what the backend's window system says
// of the frames (present/backend.h), so that no backend keeps a pacing policy of its own:
// - Where each frame's completion at its retrace is told (X Present), or each frame's callback
//   from the compositor (Wayland), the next frame waits for the last one's sign
//   (frame_done_pacer.h) and is then held until shortly before the next retrace (late_start.h);
//   frames follow the clock while signs have stopped, and any sign starts them again.
// - Where a compositor's callbacks take longer than its repaints come (across a link, through
//   waypipe), waiting for each frame's callback would show a frame a round trip: as many frames
//   as repaints fit in a callback's shortest trip are kept in flight instead, within what the link
//   carries (link_pacer.h), one per repaint by the clock. A compositor slower than its refresh
//   repaints about as slowly as its callbacks come: where its feedback counts its repaints, that
//   keeps it at one frame in flight; where it discards many frames kept in flight, it is given
//   one at a time from then on.
// - Where each frame is answered across a link (PutImage), frames follow the clock, and then wait
//   until the frames unanswered are within what the link carries.
// - Elsewhere, the clock at the display's refresh rate.
// It also tells the frame log of each frame shown or discarded, as the window system says.
#pragma once

#include "frame_done_pacer.h"
#include "frame_pacer.h"
#include "late_start.h"
#include "link_pacer.h"
#include <present/backend.h>

#include <cstdint>
#include <optional>

namespace present {

class Pacing final : public FrameSignals {
public:
    // Paces the backend's frames in the mode; `onFrame`, if given, hears of each frame shown or
    // discarded. `timing` is the steady clock's unless a test simulates its own.
    Pacing(PresentBackend& backend, PresentMode mode, FrameListener onFrame,
           PacerTiming timing = {});

    // Notes that frame `frame`, with this damage, is about to be handed to the window system.
    void submitting(std::uint64_t frame, std::span<const Rect> damage);
    // Holds the program until the next frame may be drawn.
    void waitForNextFrame();

    void calledBack(std::uint64_t frame, Clock::time_point at) override;
    void shown(std::uint64_t frame, const Shown& shown) override;
    void discarded(std::uint64_t frame) override;
    void untold(std::uint64_t frame) override;
    void carried(std::uint64_t frame, std::size_t bytes) override;
    void answered(std::uint64_t frame, Clock::time_point at) override;
    void signsChanged(const FrameSigns& signs) override;

    // What the backend's window system tells of the frames it is given now.
    const FrameSigns& signs() const;

    // The frames kept in flight where a compositor's callbacks take longer than its repaints
    // come: its callbacks' shortest trip over its repaint interval, rounded, at least one.
    static std::size_t framesInFlightFor(std::optional<Clock::duration> callbackTrip,
                                         Clock::duration repaintInterval);

private:
    // Adopts the display's refresh period, where it changed.
    void followRefresh();
    // Waits for the last frame's sign and holds the program until shortly before the next retrace;
    // false where signs have stopped, so that the clock paces the frame.
    bool waitForSign();
    // Stays awake for the last frame's callback while the program would rest anyway.
    void awaitCallback();
    // Waits until a frame more may be in flight to a compositor whose callbacks come late; where
    // none came for long, frames follow the clock without waiting until one does.
    void waitForCallbacks(std::size_t inFlight);
    // Waits until the frames unanswered are within what the link carries.
    void waitForLink();
    // Tells the pacer that the last frame is done once its callback and, where feedback times the
    // repaints, its feedback have come; that signs flow again where only an earlier one came.
    void frameDoneIfAnswered();
    // Notes the interval between the compositor's repaints from the frames it showed and the
    // repaints it counted between them.
    void measureRepaints(const Shown& shown);
    // The interval between the compositor's repaints: as it counts them where it does, else as
    // the times of the frames shown give it.
    Clock::duration repaintInterval() const;
    // The frames to keep in flight now.
    std::size_t framesInFlight() const;
    // Notes a frame committed, or discarded, while frames were kept in flight.
    void judgeCommits(bool inFlight, bool discarded);
    // Tells the frame log of a step of a frame.
    void log(FrameEvent::Kind kind, std::int64_t nanoseconds, std::uint64_t msc = 0) const;

    PresentBackend& backend_;
    PresentMode mode_;
    FrameListener onFrame_;
    PacerTiming timing_;
    Clock::duration period_;
    FrameSigns signs_;  // what the backend's window system tells now
    FramePacer clock_;
    FrameDonePacer done_;
    LateStart lateStart_;
    LinkPacer link_;
    std::uint64_t last_ = 0;                           // the last frame handed over
    std::uint64_t calledBackUpTo_ = 0;                 // the latest frame whose callback came
    std::optional<Clock::time_point> lastCallbackAt_;  // when the last frame's callback came
    bool feedbackAwaited_ = false;    // for the last frame, where feedback times the repaints
    bool callbacksStopped_ = false;   // none came for long while frames were kept in flight
    std::optional<Shown> lastShown_;  // the last frame shown with a count, for the repaints
    std::optional<Clock::duration> countedInterval_;  // between repaints, as the counts give it
    bool keptInFlight_ = false;   // the last frame went while frames were kept in flight
    int committedInFlight_ = 0;   // frames committed so in the stretch judged
    int discardedInFlight_ = 0;   // and discarded
    bool overCommitted_ = false;  // the compositor discarded many: one frame at a time from then on
};

}  // namespace present

// The presenter's pacing against a compositor on a simulated clock, local, across a link and
// slower than its refresh: it repaints on its own cadence, takes every commit that has reached it
// by a repaint, shows the latest and discards the others, and calls back for each, the link
// delaying each way. Paced so, a frame is shown at every repaint where the link allows, and no
// more frames are committed than the compositor shows.
#include "pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using present::FrameSignals;
using Clock = FrameSignals::Clock;

constexpr Clock::duration refresh = 16'666'667ns;

struct CompositorShape {
    const char* name;
    Clock::duration repaint;              // the compositor's cadence
    Clock::duration delay;                // each way across the link
    Clock::duration firstCallbackLate{};  // the link holds the first callbacks this much longer
};

class SimulatedCompositor final : public present::PresentBackend {
public:
    explicit SimulatedCompositor(const CompositorShape& shape)
        : PresentBackend(std::make_shared<present::WindowContents>()), shape_(shape)
    {
    }

    present::PacerTiming timing()
    {
        return {[this] { return now_; },
                [this](Clock::time_point until) { now_ = std::max(now_, until); }};
    }

    std::string_view windowSystem() const override { return "simulated"; }
    std::optional<present::Buffer> acquire(int, int, std::string&) override
    {
        return present::Buffer{{pixels_.data(), 4, 4, 4}, 1};
    }
    bool show(std::span<const present::Rect>, std::uint64_t frame, std::string&) override
    {
        committed_.push_back({frame, now_ + shape_.delay});
        return true;
    }
    present::FrameSigns signs() const override
    {
        return {.sign = present::FrameSign::callback, .shownTimes = true};
    }
    void listen(FrameSignals& signals, bool) override { signals_ = &signals; }
    bool waitForEvents(Clock::time_point deadline) override
    {
        const std::optional<Clock::time_point> next = nextAnswer();
        now_ = std::max(now_, next ? std::min(*next, deadline) : deadline);
        while (nextAnswer() && *nextAnswer() <= now_)
            repaint();
        return true;
    }
    Clock::duration refreshPeriod() const override { return refresh; }

    Clock::time_point now() const { return now_; }
    int shown() const { return shown_; }

private:
    struct Commit {
        std::uint64_t frame;
        Clock::time_point arrives;
    };

    // The first repaint after the oldest commit waiting arrives.
    std::optional<Clock::time_point> nextRepaint() const
    {
        if (committed_.empty())
            return std::nullopt;
        const Clock::duration since = committed_.front().arrives.time_since_epoch();
        return Clock::time_point((since / shape_.repaint + 1) * shape_.repaint);
    }
    // When what that repaint tells comes back across the link.
    std::optional<Clock::time_point> nextAnswer() const
    {
        const std::optional<Clock::time_point> at = nextRepaint();
        if (!at)
            return std::nullopt;
        return *at + shape_.delay + (repaints_ == 0 ? shape_.firstCallbackLate : 0ns);
    }
    // Takes every commit that has arrived by the next repaint, shows the latest and discards the
    // others; tells of each.
    void repaint()
    {
        const Clock::time_point at = *nextRepaint();
        const Clock::time_point told = *nextAnswer();
        const auto count = static_cast<std::uint64_t>(at.time_since_epoch() / shape_.repaint);
        ++repaints_;
        while (!committed_.empty() && committed_.front().arrives < at) {
            const Commit commit = committed_.front();
            committed_.pop_front();
            signals_->calledBack(commit.frame, told);
            if (committed_.empty() || committed_.front().arrives >= at) {
                ++shown_;
                signals_->shown(commit.frame, {.at = at, .count = count});
            } else {
                signals_->discarded(commit.frame);
            }
        }
    }

    CompositorShape shape_;
    Clock::time_point now_{1s};
    std::array<std::uint32_t, 16> pixels_{};
    std::deque<Commit> committed_;
    FrameSignals* signals_ = nullptr;
    int repaints_ = 0;
    int shown_ = 0;
};

struct Paced {
    double shownPerSecond;
    double commitsPerShown;
};

// Paces frames for two seconds, then counts over the three that follow.
Paced pace(const CompositorShape& shape)
{
    SimulatedCompositor compositor(shape);
    present::Pacing pacing(compositor, present::PresentMode::everyRetrace, {}, compositor.timing());
    std::uint64_t frame = 0;
    const auto run = [&](Clock::duration span) {
        const Clock::time_point end = compositor.now() + span;
        while (compositor.now() < end) {
            std::string failure;
            pacing.submitting(++frame, {});
            compositor.show({}, frame, failure);
            pacing.waitForNextFrame();
        }
    };
    run(2s);
    const std::uint64_t framesBefore = frame;
    const int shownBefore = compositor.shown();
    run(3s);
    const double shown = compositor.shown() - shownBefore;
    return {shown / 3, static_cast<double>(frame - framesBefore) / shown};
}

class PacingTest : public testing::TestWithParam<CompositorShape> {};

TEST_P(PacingTest, ShowsAFrameAtEveryRepaintTheLinkAllowsAndCommitsNoMore)
{
    const CompositorShape& shape = GetParam();
    const Paced paced = pace(shape);
    const double repaintsPerSecond = 1s / std::chrono::duration<double>(shape.repaint);
    EXPECT_GE(paced.shownPerSecond, 0.85 * repaintsPerSecond);
    EXPECT_LE(paced.commitsPerShown, 1.05);
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, PacingTest,
    testing::Values(CompositorShape{"Local", refresh, 0ms},
                    // A frame a round trip would show 30 a second.
                    CompositorShape{"AcrossALink", refresh, 10ms},
                    // Its first callback counted callbacks as stopped; later ones start them.
                    CompositorShape{"AcrossALinkSlowToStart", refresh, 10ms, 900ms},
                    // Nested weston's cadence, below its output's refresh, and a round trip of
                    // more than one and a half of its repaints.
                    CompositorShape{"AcrossALinkToASlowerCadence", 19300us, 15ms},
                    // Its repaints come as slowly as its callbacks: frames kept in flight would
                    // be discarded.
                    CompositorShape{"SlowerThanItsRefresh", 200ms, 0ms}),
    [](const testing::TestParamInfo<CompositorShape>& info) { return info.param.name; });

TEST(PacingTest, KeepsAsManyFramesInFlightAsRepaintsFitInACallbacksTrip)
{
    using present::Pacing;
    EXPECT_EQ(Pacing::framesInFlightFor(std::nullopt, refresh), 1u);
    EXPECT_EQ(Pacing::framesInFlightFor(12ms, refresh), 1u);
    EXPECT_EQ(Pacing::framesInFlightFor(35ms, refresh), 2u);
    EXPECT_EQ(Pacing::framesInFlightFor(110ms, refresh), 7u);
    EXPECT_EQ(Pacing::framesInFlightFor(210ms, 200ms), 1u);
    EXPECT_EQ(Pacing::framesInFlightFor(10s, refresh), present::LinkPacer::maxUnanswered);
}

}  // namespace

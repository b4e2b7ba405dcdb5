// Presenting into window-system buffers of every age, as Wayland's rotating buffers and X11's
// pixmaps give: after each present the buffer drawn into, and the one the window shows, must hold
// exactly the image, whichever frame the buffer showed before (none, the last one, or many frames
// ago), and whether or not frames that changed nothing were sent. A stand-in backend replaces the
// window system's: it hands out the buffers in a scripted order and reports their true ages.
#include <present/backend.h>

#include <present.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace test {
namespace {

using present::Buffer;

// Buffers handed out in a scripted order, each with the age it really has: how many buffers were
// sent since it was, itself included.
struct ScriptedBuffers {
    std::vector<int> order;  // which buffer each frame draws into
    // Whether a frame that changed nothing is sent (Wayland commits it), or not (X11 sends no
    // pixmap for it, so no buffer ages).
    bool sendsUnchanged = true;
    bool sendsPixels = false;  // whether the presenter finds the damage pixel by pixel
    std::array<std::vector<std::uint32_t>, 3> pixels;
    std::array<int, 3> sentAt = {-1, -1, -1};  // the count of buffers sent before each one's last
    int sent = 0;                              // buffers sent so far
    int onScreen = -1;                         // the buffer the window shows
    int frame = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<present::WindowContents> contents = std::make_shared<present::WindowContents>();
    bool sentWhole = false;  // whether the last frame sent said the whole buffer changed

    int current() const { return order[static_cast<std::size_t>(frame)]; }
};

ScriptedBuffers script;

class ScriptedBackend final : public present::PresentBackend {
public:
    ScriptedBackend() : PresentBackend(script.contents) {}

    std::string_view windowSystem() const override { return "scripted"; }

    std::optional<Buffer> acquire(int, int, std::string&) override
    {
        std::vector<std::uint32_t>& pixels = script.pixels[script.current()];
        pixels.resize(static_cast<std::size_t>(script.width) * script.height);
        const int sentAt = script.sentAt[script.current()];
        return Buffer{{pixels.data(), script.width, script.height, script.width},
                      sentAt < 0 ? 0 : script.sent - sentAt};
    }

    bool show(std::span<const present::Rect> damage, std::uint64_t, std::string&) override
    {
        if (damage.empty() && !script.sendsUnchanged)
            return true;  // the window goes on showing the buffer sent last
        script.sentAt[script.current()] = script.sent++;
        script.onScreen = script.current();
        script.sentWhole = damage.size() == 1 && damage[0].x == 0 && damage[0].y == 0 &&
                           damage[0].width == script.width && damage[0].height == script.height;
        return true;
    }

    bool sendsPixels() const override { return script.sendsPixels; }

    Clock::duration refreshPeriod() const override { return std::chrono::milliseconds(16); }
};

constexpr std::uint32_t background = 0x000000;
constexpr std::uint32_t square = 0xFF0000;
constexpr int side = 30;

// A frame as the device describes it: the background fill, and a square drawn at a place that
// moves with the picture's number, its rows' ranges covering it; no square for a negative number.
// Rows drawn on always count as changed, so only a frame of the fill alone after another is
// unchanged.
struct Frame {
    std::vector<std::uint32_t> pixels;
    std::vector<present::ImageRow> rows;
    std::vector<std::uint32_t> looks;  // every pixel as the frame shows it

    Frame(int number, int width, int height)
        : pixels(static_cast<std::size_t>(width) * height, 0xDEADBEEF),  // unread outside ranges
          rows(static_cast<std::size_t>(height), {background, 0, 0}),
          looks(static_cast<std::size_t>(width) * height, background)
    {
        if (number < 0)
            return;
        const int left = (10 + 37 * number) % (width - side);
        const int top = (20 + 23 * number) % (height - side);
        for (int y = top; y < top + side; ++y) {
            rows[y] = {background, left, left + side};
            for (int x = left; x < left + side; ++x)
                pixels[y * width + x] = looks[y * width + x] = square;
        }
    }
};

struct Order {
    const char* name;
    std::vector<int> buffers;
    // The picture each frame shows (-1: the fill alone), where some frames repeat the last one;
    // else a new one each.
    std::vector<int> pictures = {};
    bool sendsUnchanged = true;
};

void PrintTo(const Order& order, std::ostream* out)
{
    *out << order.name;
}

class BufferAgeTest : public testing::TestWithParam<Order> {};

// Both ways of finding the damage: by rows, and pixel by pixel.
constexpr bool damageFoundByPixels[] = {false, true};

TEST_P(BufferAgeTest, TheBufferShownHoldsExactlyTheImage)
{
    constexpr int width = 200;
    constexpr int height = 150;
    const Order& order = GetParam();
    for (const bool byPixels : damageFoundByPixels) {
        SCOPED_TRACE(byPixels ? "damage found by pixels" : "damage found by rows");
        script = {};
        script.order = order.buffers;
        script.sendsUnchanged = order.sendsUnchanged;
        script.sendsPixels = byPixels;
        script.width = width;
        script.height = height;
        present::Presenter presenter(present::own(std::make_unique<ScriptedBackend>()),
                                     present::PresentMode::immediate);
        for (; script.frame < static_cast<int>(order.buffers.size()); ++script.frame) {
            const auto at = static_cast<std::size_t>(script.frame);
            const Frame frame(order.pictures.empty() ? script.frame : order.pictures[at], width,
                              height);
            ASSERT_TRUE(presenter.present({frame.pixels, width, height, width, frame.rows}));
            ASSERT_TRUE(script.pixels[script.current()] == frame.looks)
                << "frame " << script.frame << " drawn into buffer " << script.current();
            ASSERT_TRUE(script.pixels[script.onScreen] == frame.looks)
                << "frame " << script.frame << " shown by buffer " << script.onScreen;
        }
    }
}

// After the window loses its pixels, the frame that follows is sent whole, and the buffers, which
// kept theirs, are brought up to date from what each frame changed: no later frame goes whole.
TEST(BufferAgeAfterALoss, OnlyTheFirstFramesAfterItGoWhole)
{
    constexpr int width = 200;
    constexpr int height = 150;
    for (const bool byPixels : damageFoundByPixels) {
        SCOPED_TRACE(byPixels ? "damage found by pixels" : "damage found by rows");
        script = {};
        script.sendsPixels = byPixels;
        script.width = width;
        script.height = height;
        for (int i = 0; i < 24; ++i)
            script.order.push_back(i % 3);
        present::Presenter presenter(present::own(std::make_unique<ScriptedBackend>()),
                                     present::PresentMode::immediate);
        constexpr int lossAt = 4;
        for (; script.frame < static_cast<int>(script.order.size()); ++script.frame) {
            if (script.frame == lossAt)
                script.contents->lost();
            const Frame frame(script.frame, width, height);
            ASSERT_TRUE(presenter.present({frame.pixels, width, height, width, frame.rows}));
            ASSERT_TRUE(script.pixels[script.current()] == frame.looks)
                << "frame " << script.frame << " drawn into buffer " << script.current();
            if (script.frame == lossAt) {
                EXPECT_TRUE(script.sentWhole) << "the frame after the loss must go whole";
            } else if (script.frame > lossAt + 1) {
                EXPECT_FALSE(script.sentWhole) << "frame " << script.frame << " went whole";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BufferAgeTest,
    testing::Values(Order{"OneBuffer", {0, 0, 0, 0}}, Order{"TwoInTurn", {0, 1, 0, 1, 0, 1}},
                    Order{"ThreeInTurn", {0, 1, 2, 0, 1, 2, 0, 1, 2}},
                    // The third buffer comes back after many frames: older than any remembered.
                    Order{"OneHeldLong", {0, 1, 2, 0, 1, 0, 1, 0, 1, 0, 2, 1, 2}},
                    Order{"Irregular", {2, 2, 0, 1, 0, 2, 1, 1, 0, 2, 0, 1}},
                    // Frames that change nothing, sent as Wayland does, or not, as X11 does: a
                    // buffer two sent frames old then lacks the frame before the unchanged one.
                    Order{"UnchangedSent", {0, 1, 0, 1, 1, 0}, {0, 1, 2, -1, -1, 4}},
                    Order{"UnchangedNotSent", {0, 1, 0, 1, 1, 0}, {0, 1, 2, -1, -1, 4}, false},
                    Order{"UnchangedRunsSent",
                          {0, 1, 2, 0, 1, 2, 2, 0, 1, 1, 2, 0},
                          {0, 1, 2, 3, -1, -1, -1, 5, -1, -1, 6, 7}},
                    Order{"UnchangedRunsNotSent",
                          {0, 1, 2, 0, 1, 2, 2, 0, 1, 1, 2, 0},
                          {0, 1, 2, 3, -1, -1, -1, 5, -1, -1, 6, 7},
                          false}),
    [](const testing::TestParamInfo<Order>& info) { return info.param.name; });

}  // namespace
}  // namespace test

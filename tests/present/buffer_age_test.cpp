// Presenting into window-system buffers of every age, as Wayland's rotating buffers give: after
// each present the buffer just shown must hold exactly the image, whichever frame it showed before
// (none, the last one, or many frames ago). A stand-in backend replaces the window system's: it
// hands out the buffers in a scripted order and reports their true ages.
#include "present_backend.h"

#include <present.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace test {
namespace {

using present::Buffer;

// Buffers handed out in a scripted order, each with the age it really has.
struct ScriptedBuffers {
    std::vector<int> order;  // which buffer each frame draws into
    std::array<std::vector<std::uint32_t>, 3> pixels;
    std::array<int, 3> shownAt = {-1, -1, -1};  // the frame each buffer last showed; -1: never
    int frame = 0;
    int width = 0;
    int height = 0;

    int current() const { return order[static_cast<std::size_t>(frame)]; }
};

ScriptedBuffers script;

class ScriptedBackend final : public present::PresentBackend {
public:
    ScriptedBackend() : PresentBackend(std::make_shared<present::WindowContents>()) {}

    std::string_view windowSystem() const override { return "scripted"; }

    std::optional<Buffer> acquire(int, int, std::string&) override
    {
        std::vector<std::uint32_t>& pixels = script.pixels[script.current()];
        pixels.resize(static_cast<std::size_t>(script.width) * script.height);
        const int shownAt = script.shownAt[script.current()];
        return Buffer{{pixels.data(), script.width, script.height, script.width},
                      shownAt < 0 ? 0 : script.frame - shownAt};
    }

    bool show(std::span<const present::Rect>, std::string&) override
    {
        script.shownAt[script.current()] = script.frame;
        return true;
    }

    Clock::duration refreshPeriod() const override { return std::chrono::milliseconds(16); }
};

constexpr std::uint32_t background = 0x000000;
constexpr std::uint32_t square = 0xFF0000;
constexpr int side = 30;

// A frame as the device describes it: the background fill, and a square drawn at a place that
// moves with the frame number, its rows' ranges covering it.
struct Frame {
    std::vector<std::uint32_t> pixels;
    std::vector<present::ImageRow> rows;
    std::vector<std::uint32_t> looks;  // every pixel as the frame shows it

    Frame(int number, int width, int height)
        : pixels(static_cast<std::size_t>(width) * height, 0xDEADBEEF),  // unread outside ranges
          rows(static_cast<std::size_t>(height), {background, 0, 0}),
          looks(static_cast<std::size_t>(width) * height, background)
    {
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
};

void PrintTo(const Order& order, std::ostream* out)
{
    *out << order.name;
}

class BufferAgeTest : public testing::TestWithParam<Order> {};

TEST_P(BufferAgeTest, TheBufferShownHoldsExactlyTheImage)
{
    constexpr int width = 200;
    constexpr int height = 150;
    script = {};
    script.order = GetParam().buffers;
    script.width = width;
    script.height = height;
    present::Presenter presenter(present::own(std::make_unique<ScriptedBackend>()),
                                 present::PresentMode::immediate);
    for (; script.frame < static_cast<int>(GetParam().buffers.size()); ++script.frame) {
        const Frame frame(script.frame, width, height);
        ASSERT_TRUE(presenter.present({frame.pixels, width, height, width, frame.rows}));
        ASSERT_TRUE(script.pixels[script.current()] == frame.looks)
            << "frame " << script.frame << " in buffer " << script.current();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BufferAgeTest,
    testing::Values(Order{"OneBuffer", {0, 0, 0, 0}}, Order{"TwoInTurn", {0, 1, 0, 1, 0, 1}},
                    Order{"ThreeInTurn", {0, 1, 2, 0, 1, 2, 0, 1, 2}},
                    // The third buffer comes back after many frames: older than any remembered.
                    Order{"OneHeldLong", {0, 1, 2, 0, 1, 0, 1, 0, 1, 0, 2, 1, 2}},
                    Order{"Irregular", {2, 2, 0, 1, 0, 2, 1, 1, 0, 2, 0, 1}}),
    [](const testing::TestParamInfo<Order>& info) { return info.param.name; });

}  // namespace
}  // namespace test

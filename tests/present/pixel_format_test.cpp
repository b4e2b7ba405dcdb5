// Frames encoded into the pixel formats of true-colour visuals: a table of visuals as X servers
// offer them (depths 8, 15, 16, 24 and 30, RGB and BGR, both byte orders), each with the exact
// bytes one colour becomes; black and white at every depth; the masks no visual can have; and an
// image encoded rectangle by rectangle.
#include <present/encoded_frame.h>
#include <present/pixel_format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace present {
namespace {

// Red 0xFF, green 0x80, blue 0x01: a full, a half and a nearly empty channel.
constexpr std::uint32_t colour = 0xFF8001;

struct Visual {
    const char* name;
    VisualMasks masks;
    std::vector<std::uint8_t> bytes;  // of `colour`, in the visual's byte order
    std::uint32_t white;              // the pixel value of 0xFFFFFF
};

void PrintTo(const Visual& visual, std::ostream* out)
{
    *out << visual.name;
}

const Visual visuals[] = {
    {"Depth8", {0x07, 0x38, 0xC0, 8, false}, {0x27}, 0xFF},
    {"Depth15", {0x7C00, 0x03E0, 0x001F, 16, false}, {0x00, 0x7E}, 0x7FFF},
    {"Depth16", {0xF800, 0x07E0, 0x001F, 16, false}, {0x00, 0xFC}, 0xFFFF},
    {"Depth16MostSignificantFirst", {0xF800, 0x07E0, 0x001F, 16, true}, {0xFC, 0x00}, 0xFFFF},
    {"Depth16Bgr", {0x001F, 0x07E0, 0xF800, 16, false}, {0x1F, 0x04}, 0xFFFF},
    {"Depth24", {0xFF0000, 0x00FF00, 0x0000FF, 32, false}, {0x01, 0x80, 0xFF, 0x00}, 0xFFFFFF},
    {"Depth24Bgr", {0x0000FF, 0x00FF00, 0xFF0000, 32, false}, {0xFF, 0x80, 0x01, 0x00}, 0xFFFFFF},
    {"Depth24InThreeBytes", {0xFF0000, 0x00FF00, 0x0000FF, 24, true}, {0xFF, 0x80, 0x01}, 0xFFFFFF},
    // 10 bits: red 0x3FF, green 0x202, blue 0x004, the top bits repeated below the 8.
    {"Depth30",
     {0x3FF00000, 0x000FFC00, 0x000003FF, 32, false},
     {0x04, 0x08, 0xF8, 0x3F},
     0x3FFFFFFF},
    {"Depth30Bgr",
     {0x000003FF, 0x000FFC00, 0x3FF00000, 32, false},
     {0xFF, 0x0B, 0x48, 0x00},
     0x3FFFFFFF},
    {"Depth30MostSignificantFirst",
     {0x3FF00000, 0x000FFC00, 0x000003FF, 32, true},
     {0x3F, 0xF8, 0x08, 0x04},
     0x3FFFFFFF},
};

class PixelFormatTest : public testing::TestWithParam<Visual> {};

TEST_P(PixelFormatTest, EncodesAColourToTheExactBitsAndKeepsBlackAndWhite)
{
    const Visual& visual = GetParam();
    const std::optional<PixelEncoder> encoder = PixelEncoder::of(visual.masks);
    ASSERT_TRUE(encoder);
    ASSERT_EQ(static_cast<std::size_t>(encoder->bytesPerPixel()), visual.bytes.size());

    std::vector<std::byte> written(visual.bytes.size());
    encoder->encodeRow(&colour, 1, written.data());
    std::vector<std::uint8_t> bytes;
    for (std::byte b : written)
        bytes.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(bytes, visual.bytes);
    EXPECT_EQ(encoder->encode(0x000000), 0u);
    EXPECT_EQ(encoder->encode(0xFFFFFF), visual.white);
    EXPECT_EQ(encoder->encode(0xFF000000), 0u) << "the unused byte of the frame leaks";
}

INSTANTIATE_TEST_SUITE_P(Visuals, PixelFormatTest, testing::ValuesIn(visuals),
                         [](const testing::TestParamInfo<Visual>& info) {
                             return info.param.name;
                         });

TEST(PixelFormat, TenBitChannelsRepeatTheirTopBitsAndNarrowBackExactly)
{
    const std::optional<PixelEncoder> encoder =
        PixelEncoder::of({0x3FF00000, 0x000FFC00, 0x000003FF, 32, false});
    ASSERT_TRUE(encoder);
    for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint32_t blue = encoder->encode(c) & 0x3FF;
        EXPECT_EQ(blue, c << 2 | c >> 6);
        EXPECT_EQ(blue >> 2, c);
    }
}

TEST(PixelFormat, RefusesMasksThatNoTrueColourVisualHas)
{
    const VisualMasks refused[] = {
        {0xF0F000, 0x000F00, 0x0000FF, 32, false},  // a gap in red
        {0xFF0000, 0x01FF00, 0x0000FF, 32, false},  // red and green overlap
        {0xFF0000, 0x00FF00, 0x000000, 32, false},  // no blue
        {0xFF0000, 0x00FF00, 0x0000FF, 16, false},  // red outside the pixel
        {0xE0, 0x1C, 0x03, 12, false},              // a pixel of a byte and a half
    };
    for (const VisualMasks& masks : refused)
        EXPECT_FALSE(PixelEncoder::of(masks)) << std::hex << masks.red << " " << masks.green;
}

TEST(PixelFormat, OnlyEightBitRgbInThisMachinesOrderIsDrawnStraightIn)
{
    EXPECT_TRUE(isNativeXrgb({0xFF0000, 0x00FF00, 0x0000FF, 32, false}));
    EXPECT_FALSE(isNativeXrgb({0x0000FF, 0x00FF00, 0xFF0000, 32, false}));
    EXPECT_FALSE(isNativeXrgb({0xFF0000, 0x00FF00, 0x0000FF, 24, false}));
    EXPECT_FALSE(isNativeXrgb({0x3FF00000, 0x000FFC00, 0x000003FF, 32, false}));
}

TEST(PixelFormat, RowsArePaddedToTheScanlinePad)
{
    EXPECT_EQ(imageStride(3, 16, 32), 8);
    EXPECT_EQ(imageStride(4, 16, 32), 8);
    EXPECT_EQ(imageStride(3, 24, 32), 12);
    EXPECT_EQ(imageStride(5, 32, 32), 20);
    EXPECT_EQ(imageStride(3, 16, 8), 6);
}

// A 4 × 3 frame encoded at 16 bits into images with padded rows, as into rotating segments: a
// new image gets everything, one that showed an older frame gets the damage of every frame since,
// and nothing else is written; a rectangle alone fills an image of just its size.
TEST(EncodedFrame, BringsEachImageUpToDateFromTheFrameItShowed)
{
    constexpr int stride = 12;  // 8 bytes of pixels and 4 of padding a row
    constexpr std::byte unwritten{0xAA};
    using Image = std::vector<std::byte>;
    const auto at = [](const Image& image, int x, int y) {
        return static_cast<int>(image[y * stride + x * 2]) |
               static_cast<int>(image[y * stride + x * 2 + 1]) << 8;
    };
    EncodedFrame frame(*PixelEncoder::of({0xF800, 0x07E0, 0x001F, 16, false}));
    Image first(stride * 3, unwritten);
    Image second(stride * 3, unwritten);

    Buffer buffer = frame.acquire(4, 3);
    EXPECT_EQ(buffer.age, 0);
    std::fill_n(buffer.pixels.pixels, 12, 0xFFFFFF);
    const present::Rect whole{0, 0, 4, 3};
    frame.encodeChanges(0, std::span(&whole, 1), first.data(), stride);
    EXPECT_EQ(at(first, 3, 2), 0xFFFF);
    EXPECT_EQ(first[8], unwritten) << "the padding is left alone";

    buffer = frame.acquire(4, 3);
    EXPECT_EQ(buffer.age, 1) << "the frame is kept";
    buffer.pixels.pixels[1] = 0x000000;  // (1, 0)
    const present::Rect changed{1, 0, 1, 1};
    frame.encodeChanges(0, std::span(&changed, 1), second.data(), stride);
    EXPECT_EQ(at(second, 1, 0), 0x0000);
    EXPECT_EQ(at(second, 3, 2), 0xFFFF) << "a new image gets everything";

    buffer = frame.acquire(4, 3);
    buffer.pixels.pixels[11] = 0x000000;            // (3, 2)
    first[stride] = first[stride + 1] = unwritten;  // (0, 1): marks what is written again
    const present::Rect changedNow{3, 2, 1, 1};
    frame.encodeChanges(2, std::span(&changedNow, 1), first.data(), stride);
    EXPECT_EQ(at(first, 3, 2), 0x0000) << "this frame's damage";
    EXPECT_EQ(at(first, 1, 0), 0x0000) << "the damage of the frame in between";
    EXPECT_EQ(at(first, 0, 1), 0xAAAA) << "what the image already held is written again";

    std::vector<std::byte> alone(4, std::byte{0});
    frame.encodeAlone({2, 1, 2, 1}, alone.data(), 4);
    EXPECT_EQ(alone, std::vector<std::byte>(4, std::byte{0xFF}));
    EXPECT_EQ(frame.acquire(5, 3).age, 0) << "another size is a new frame";
}

}  // namespace
}  // namespace present

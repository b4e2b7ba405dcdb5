// The desktop's scale on X11, on private desktops (Xvfb with openbox) whose RESOURCE_MANAGER holds
// Xft.dpi as X11 desktops publish it: the X11 driver in this process, whose window's device
// pixels and whose frames are read back, and the real viewer, whose window's size and picture are.
// Each test has a desktop of its own, large enough for a window at scale 2.
#include "driver.h"
#include "frames.h"
#include "geometry_printers.h"
#include "reference_stretch.h"
#include "viewer_launch.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <present.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

// Xlib's macros (None, Bool) would break gtest's headers before them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using e2e::Image;
using windowing::ClientSize;
using windowing::WindowEvent;

using e2e::answerTime;
constexpr std::pair<int, int> largeScreen{2560, 1600};
// The program's client area under openbox: its 800 × 600 window less the frame.
constexpr ClientSize units{784, 561};

// Replaces the root window's RESOURCE_MANAGER, as xrdb does, with `resources` as text; removes it
// where `resources` is empty. `notText` stores the bytes as 32-bit integers instead.
void setResources(const e2e::Desktop& desktop, const std::string& resources, bool notText = false)
{
    Display* display = XOpenDisplay(desktop.displayName().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    if (resources.empty())
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    else if (notText) {
        const std::vector<long> numbers(resources.begin(), resources.end());
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(numbers.data()),
                        static_cast<int>(numbers.size()));
    } else
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
    XSync(display, False);
    XCloseDisplay(display);
}

std::string dpiResources(int dpi)
{
    return "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(dpi) + "\nXft.hinting:\t1\n";
}

// The desktop's scales as the tests meet them: its Xft.dpi (0 for none), and the client area in
// device pixels that the program's 784 × 561 become there. None is a whole multiple of the 800 ×
// 600 frame, so each shows it blended, at scale 1 as at 1.5 or 2.
struct Scale {
    const char* name;
    int dpi;
    ClientSize device;
};

void PrintTo(const Scale& scale, std::ostream* out)
{
    *out << scale.name;
}

constexpr Scale scales[] = {
    {"none", 0, {784, 561}},
    {"dpi96", 96, {784, 561}},
    {"dpi144", 144, {1176, 842}},
    {"dpi192", 192, {1568, 1122}},
};

// Whether the rectangle's size is the device size, to a pixel at a fractional scale.
bool hasSize(const e2e::Rect& rect, const ClientSize& size, int tolerance)
{
    return std::abs(rect.width - size.width) <= tolerance &&
           std::abs(rect.height - size.height) <= tolerance;
}

void saveFailure(const std::string& name, const Image& image)
{
    std::filesystem::create_directories("e2e-failures");
    writePng("e2e-failures/" + name + ".png", image);
}

// The X11 driver in this process on a desktop of the given Xft.dpi, with a shown window of the
// program's client size at the screen's origin.
class ScaledDriver {
public:
    explicit ScaledDriver(int dpi, const e2e::ScreenSetup& setup = {})
        : desktop(setup, {}, largeScreen), serverScales(setup.arguments.empty())
    {
        setResources(desktop, dpi ? dpiResources(dpi) : "");
        setenv("DISPLAY", desktop.displayName().c_str(), 1);
        windowing::Unavailable failure;
        driver = windowing::connectX11(failure);
        if (!driver)
            throw std::runtime_error(failure.why);
        window = driver->createWindow({"scale test", units, std::pair{0, 0}, true});
        driver->setWindowState(window, windowing::WindowState::normal);
        if (!e2e::waitUntil(
                [&] {
                    x11 = desktop.findWindow("scale test").value_or(0);
                    return x11 != 0 && desktop.isViewable(x11);
                },
                answerTime))
            throw std::runtime_error("the window did not show");
        presenter.emplace(
            present::own(driver->makePresentBackend(window, present::PresentMode::immediate)),
            present::PresentMode::immediate);
    }

    // The sizes the driver reported since the last call, for a moment or until one is `wanted`.
    std::vector<ClientSize> reportedSizes(std::optional<ClientSize> wanted = {})
    {
        std::vector<ClientSize> sizes;
        e2e::waitUntil(
            [&] {
                driver->takeEvents([&](const WindowEvent& event) {
                    if (event.kind == WindowEvent::Kind::resized)
                        sizes.push_back(event.size);
                });
                return wanted && std::ranges::find(sizes, *wanted) != sizes.end();
            },
            wanted ? answerTime : 300ms);
        return sizes;
    }

    // Whether the window comes to show the golden frame stretched over `device`, `blended` or by
    // the nearest pixel (matchesStretch: by the server where it scales); presents it meanwhile.
    bool showsGoldenFrame(const ClientSize& device, bool blended, const std::string& name)
    {
        static const std::optional<PixelImage> golden = readPng(GOLDEN_DIR "/start-up.png");
        if (!golden)
            throw std::runtime_error("no golden frame");
        const PixelImage expected = referenceStretch(*golden, device.width, device.height, blended);
        std::optional<Image> shown;
        const bool matched = e2e::waitUntil(
            [&] {
                driver->takeEvents([](const WindowEvent&) {});
                presenter->present({golden->pixels, golden->width, golden->height, golden->width});
                shown = desktop.capture(x11);
                return shown && matchesStretch(*shown, expected, blended && serverScales);
            },
            answerTime);
        if (!matched && shown)
            saveFailure(name, *shown);
        return matched;
    }

    e2e::Desktop desktop;
    bool serverScales;  // the server has RENDER, which the setup leaves out where it has arguments
    std::unique_ptr<windowing::Driver> driver;
    windowing::WindowId window = 0;
    e2e::WindowId x11 = 0;
    std::optional<present::Presenter> presenter;
};

class DriverAtScale : public testing::TestWithParam<Scale> {};

TEST_P(DriverAtScale, GivesTheWindowScaledDevicePixelsAndTheProgramItsUnits)
{
    const Scale& scale = GetParam();
    ScaledDriver driver(scale.dpi);
    EXPECT_TRUE(hasSize(driver.desktop.clientRect(driver.x11), scale.device, 1));
    EXPECT_EQ(driver.driver->clientSize(driver.window), units);
    EXPECT_TRUE(driver.reportedSizes().empty()) << "the program hears of no other size";
    EXPECT_TRUE(
        driver.showsGoldenFrame(scale.device, true, std::string("golden-at-") + scale.name));
}

INSTANTIATE_TEST_SUITE_P(Dpi, DriverAtScale, testing::ValuesIn(scales),
                         [](const testing::TestParamInfo<Scale>& info) { return info.param.name; });

TEST(DriverScale, FollowsXftDpiWhileRunningAndTheProgramKeepsItsUnits)
{
    ScaledDriver driver(96);
    for (const Scale& scale : {scales[3], scales[2], scales[1]}) {
        SCOPED_TRACE(scale.name);
        setResources(driver.desktop, dpiResources(scale.dpi));
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                driver.driver->takeEvents([](const WindowEvent&) {});
                return hasSize(driver.desktop.clientRect(driver.x11), scale.device, 1);
            },
            answerTime));
        EXPECT_TRUE(driver.reportedSizes().empty()) << "the program hears of no other size";
        EXPECT_EQ(driver.driver->clientSize(driver.window), units);
        EXPECT_TRUE(driver.showsGoldenFrame(scale.device, true,
                                            std::string("golden-after-change-to-") + scale.name));
    }
}

// Resized to twice the frame each way, the window shows each of its pixels as a sharp 2 × 2 block.
TEST(DriverScale, AResizeAtScaleTwoIsReportedInHalfTheDevicePixels)
{
    ScaledDriver driver(192);
    driver.desktop.resize(driver.x11, 1600, 1200);
    EXPECT_EQ(driver.reportedSizes(ClientSize{800, 600}), (std::vector<ClientSize>{{800, 600}}));
    EXPECT_EQ(driver.driver->clientSize(driver.window), (ClientSize{800, 600}));
    EXPECT_TRUE(driver.showsGoldenFrame({1600, 1200}, false, "golden-resized-at-dpi192"));
}

// Where the server has no RENDER, the driver stretches the frame itself, as closely as the
// reference does, to the nearest pixel at a whole ratio and blended elsewhere.
TEST(DriverScale, WithoutRenderTheFrameIsStretchedBeforeItIsSent)
{
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "PutImage");
        e2e::ScreenSetup setup{24, {"-extension", "RENDER"}};
        if (!sharedMemory)
            setup.arguments.insert(setup.arguments.end(), {"-extension", "MIT-SHM"});
        ScaledDriver driver(144, setup);
        EXPECT_TRUE(driver.showsGoldenFrame(scales[2].device, true, "golden-stretched-here"));
        driver.desktop.resize(driver.x11, 1600, 1200);
        EXPECT_TRUE(driver.showsGoldenFrame({1600, 1200}, false, "golden-stretched-here-twice"));
    }
}

// The real viewer on a desktop of its own.
class ViewerAtScale : public testing::Test {
protected:
    ViewerAtScale() : desktop({}, {}, largeScreen) {}

    // Starts the viewer with the resources and environment given, its error output in `errors`.
    void start(const std::string& resources, const std::vector<std::string>& environment = {},
               bool notText = false)
    {
        setResources(desktop, resources, notText);
        viewer.reset();
        errors.emplace();
        viewer = std::make_unique<e2e::Viewer>(desktop, CONEVIEW_BINARY, environment,
                                               std::vector{std::pair{errors->fd(), 2}});
    }

    // Ends the viewer; its error output.
    std::string stop()
    {
        viewer->process().stop(answerTime);
        viewer.reset();
        return errors->text();
    }

    // The next frames the viewer presents; fewer if it stops drawing.
    std::vector<Image> nextFrames(int count) const
    {
        return e2e::nextFrames([&] { return desktop.capture(viewer->window()); }, count,
                               answerTime);
    }

    e2e::Rect client() const { return desktop.clientRect(viewer->window()); }

    e2e::Desktop desktop;
    std::optional<e2e::ErrorOutput> errors;
    std::unique_ptr<e2e::Viewer> viewer;
};

TEST_F(ViewerAtScale, CoversTheScaledAreaWithTheConeAtEachScale)
{
    int litAtOne = 0;  // the cone's pixels at scale 1: it turns, but its area stays within a tenth
    for (const Scale& scale : scales) {
        SCOPED_TRACE(scale.name);
        start(scale.dpi ? dpiResources(scale.dpi) : "");
        EXPECT_TRUE(hasSize(client(), scale.device, 1));
        // Several frames in a row: each is the whole window's, with the cone in its middle, and
        // the cone's area grows with the window's.
        const std::vector<Image> frames = nextFrames(3);
        ASSERT_EQ(frames.size(), 3u) << "the viewer stopped drawing";
        const double area = double(scale.device.width) * scale.device.height / (784.0 * 561.0);
        for (const Image& frame : frames) {
            EXPECT_TRUE(e2e::showsConeInMiddle(frame));
            EXPECT_EQ(e2e::pixelAt(frame, frame.width - 1, frame.height - 1), 0u)
                << "the corner shows the cleared background";
            const int lit = e2e::countColours(frame).lit();
            if (litAtOne == 0)
                litAtOne = lit;
            EXPECT_NEAR(lit, litAtOne * area, litAtOne * area * 0.15);
        }
        EXPECT_EQ(stop(), "");
    }
}

TEST_F(ViewerAtScale, FollowsAChangeOfXftDpiWhileRunning)
{
    start(dpiResources(96));
    setResources(desktop, dpiResources(192));
    EXPECT_TRUE(e2e::waitUntil([&] { return hasSize(client(), scales[3].device, 0); }, answerTime));
    const std::vector<Image> frames = nextFrames(3);
    ASSERT_EQ(frames.size(), 3u) << "the viewer stopped drawing";
    for (const Image& frame : frames)
        EXPECT_TRUE(e2e::showsConeInMiddle(frame));
    EXPECT_EQ(stop(), "");
}

TEST_F(ViewerAtScale, KeepsTheConeFillingTheWindowWhenResizedAtScaleTwo)
{
    start(dpiResources(192));
    desktop.resize(viewer->window(), 1000, 800);
    ASSERT_TRUE(e2e::waitUntil([&] { return client().width == 1000 && client().height == 800; },
                               answerTime));
    const std::vector<Image> frames = nextFrames(3);
    ASSERT_EQ(frames.size(), 3u) << "the viewer stopped drawing";
    for (const Image& frame : frames) {
        EXPECT_EQ(frame.width, 1000);
        EXPECT_TRUE(e2e::showsConeInMiddle(frame));
    }
    EXPECT_EQ(stop(), "");
}

TEST_F(ViewerAtScale, SettingOverridesXftDpiAndABadOneIsSaidOnce)
{
    start(dpiResources(192), {"CONEVIEW_SCALE=1.5"});
    EXPECT_TRUE(hasSize(client(), {1176, 842}, 1));
    EXPECT_EQ(stop(), "");

    start(dpiResources(144), {"CONEVIEW_SCALE=large"});
    EXPECT_TRUE(hasSize(client(), {1176, 842}, 1)) << "Xft.dpi is taken instead";
    const std::string said = stop();
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
    EXPECT_NE(said.find("CONEVIEW_SCALE"), std::string::npos) << said;
}

TEST_F(ViewerAtScale, BadResourcesLeaveScaleOneWithOneLineAtMost)
{
    struct Bad {
        std::string resources;
        bool notText;
    };
    for (const Bad& bad : {Bad{"Xft.dpi:\t0\n", false}, Bad{"Xft.dpi:\t-96\n", false},
                           Bad{"Xft.dpi:\t9600000000\n", false}, Bad{"Xft.dpi:\tlarge\n", false},
                           Bad{"Xft.dpi:\t" + std::string(1 << 20, '9') + "\n", false},
                           Bad{"Xft.dpi:\t192\n", true}}) {
        SCOPED_TRACE(bad.resources.substr(0, 40));
        start(bad.resources, {}, bad.notText);
        EXPECT_TRUE(hasSize(client(), units, 0));
        EXPECT_EQ(nextFrames(2).size(), 2u) << "the viewer stopped drawing";
        const std::string said = stop();
        EXPECT_LE(std::ranges::count(said, '\n'), 1) << said.substr(0, 400);
        EXPECT_LT(said.size(), 400u) << "the value is echoed whole";
        EXPECT_FALSE(e2e::hasSanitizerReport(said)) << said.substr(0, 400);
    }
}

}  // namespace

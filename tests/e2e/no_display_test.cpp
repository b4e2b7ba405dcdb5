// The real viewer started where no display can be reached, where a compositor takes the connection
// and never answers or falls silent before the window is shown, or where the display cannot show
// its pixels: it must say why on one line of its error output and end with exit code 1 at once,
// never fall back to drawing where nobody sees it; only another window system that answers may take
// over.
#include "child_process.h"
#include "frames.h"
#include "viewer_launch.h"
#include "x11_session.h"
#include "x_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

struct NoDisplay {
    const char* name;
    std::vector<std::string> environment;   // on top of one without any display variables
    std::vector<std::string> reasons = {};  // what the line must say
};

void PrintTo(const NoDisplay& setting, std::ostream* out)
{
    *out << setting.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplayTest, SaysWhyOnOneLineAndExitsWithCodeOne)
{
    e2e::Pipe errors = e2e::makePipe();
    // Without XDG_RUNTIME_DIR too, as on a machine with no login session (a CI runner, a service).
    const std::vector<std::string> unset = {"DISPLAY", "WAYLAND_DISPLAY", "CONEVIEW_WINDOW_SYSTEM",
                                            "XDG_RUNTIME_DIR"};
    e2e::ChildProcess viewer({CONEVIEW_BINARY}, e2e::environmentWith(GetParam().environment, unset),
                             {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();

    EXPECT_EQ(viewer.waitForExit(e2e::exitTime), 1);
    const std::string message = e2e::readUntil(errors.readEnd.get(), 1s);
    EXPECT_GT(message.size(), 1u);
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_TRUE(message.ends_with('\n')) << message;
    EXPECT_LT(message.size(), 400u) << "values echoed whole";
    for (const std::string& reason : GetParam().reasons)
        EXPECT_NE(message.find(reason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayTest,
    testing::Values(NoDisplay{"NothingSet",
                              {},
                              {"wayland: XDG_RUNTIME_DIR is not set", "x11: DISPLAY is not set"}},
                    NoDisplay{"X11DriverChosen", {"CONEVIEW_WINDOW_SYSTEM=x11"}},
                    NoDisplay{"NoServerAtTheDisplay", {"DISPLAY=:65000"}},
                    NoDisplay{"NeitherWaylandNorX11Answers",
                              {"WAYLAND_DISPLAY=/nonexistent/wayland-0", "DISPLAY=:65000"},
                              {"wayland: ", "x11: ", ":65000"}},
                    NoDisplay{"UnknownWindowSystem",
                              {"CONEVIEW_WINDOW_SYSTEM=nonsense"},
                              {"CONEVIEW_WINDOW_SYSTEM names \"nonsense\""}},
                    NoDisplay{"HugeValues",
                              {"CONEVIEW_WINDOW_SYSTEM=" + std::string(100'000, 'w')},
                              {"CONEVIEW_WINDOW_SYSTEM names \"www", "www...\""}},
                    NoDisplay{"HugeDisplayName",
                              {"DISPLAY=:" + std::string(100'000, '7')},
                              {"x11: cannot open the X display \":777"}}),
    [](const testing::TestParamInfo<NoDisplay>& info) { return info.param.name; });

// A grey-scale visual of an 8-bit screen, which the viewer takes when CONEVIEW_X11_VISUAL names it:
// grey levels, no red, green and blue. (Unless told otherwise, the viewer takes the screen's 8-bit
// TrueColor visual.)
TEST(UndrawableVisual, SaysSoOnOneLineNamingX11AndExitsWithCodeOneBeforeTheFirstFrame)
{
    const e2e::XServer server(640, 480, {8, {}});
    const std::optional<unsigned long> greyScale = server.visualOfClass(1);
    ASSERT_TRUE(greyScale);
    e2e::Pipe errors = e2e::makePipe();
    e2e::ChildProcess viewer(
        {CONEVIEW_BINARY},
        e2e::environmentWith({"DISPLAY=" + server.displayName(), "CONEVIEW_WINDOW_SYSTEM=x11",
                              "CONEVIEW_X11_VISUAL=" + std::to_string(*greyScale)}),
        {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();

    EXPECT_EQ(viewer.waitForExit(e2e::exitTime), 1);
    const std::string message = e2e::readUntil(errors.readEnd.get(), 1s);
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_NE(message.find("a window cannot show pixels on X11: the window's visual is GrayScale "
                           "at depth 8, without red, green and blue channels"),
              std::string::npos)
        << message;
}

// One message of the Wayland wire format, in this machine's byte order: the object, its size and
// opcode, then the arguments' words.
std::string word(std::uint32_t value)
{
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

std::string text(std::string_view value)
{
    std::string padded(value);
    padded.resize((value.size() + 4) / 4 * 4, '\0');
    return word(static_cast<std::uint32_t>(value.size() + 1)) + padded;
}

std::string message(std::uint32_t object, std::uint32_t opcode, const std::string& arguments)
{
    return word(object) + word(static_cast<std::uint32_t>(8 + arguments.size()) << 16 | opcode) +
           arguments;
}

// A socket where a Wayland compositor would be that takes connections and answers the first
// `answers` round trips of its first client, offering the globals a window needs, and then
// nothing, as a compositor that stops or wedges does; its folder goes with it.
class SilentCompositor {
public:
    explicit SilentCompositor(int answers = 0) : answers_(answers)
    {
        std::string pattern =
            (std::filesystem::path(testing::TempDir()) / "silent-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no folder for the socket");
        folder_ = pattern;
        socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/wayland-silent";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(socket_.get(), 8) != 0)
            throw std::runtime_error("the silent socket cannot listen");
        server_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~SilentCompositor()
    {
        server_ = {};
        std::filesystem::remove_all(folder_);
    }
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

    std::vector<std::string> environment() const
    {
        return {"XDG_RUNTIME_DIR=" + folder_, "WAYLAND_DISPLAY=wayland-silent"};
    }

private:
    // Takes the first client and reads its requests until it goes.
    void serve(const std::stop_token& stop)
    {
        e2e::FileDescriptor client;
        std::string received;
        while (!stop.stop_requested()) {
            pollfd ready{.fd = client.get() < 0 ? socket_.get() : client.get(),
                         .events = POLLIN,
                         .revents = 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            if (client.get() < 0) {
                client.reset(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(client.get(), chunk, sizeof chunk);
            if (got <= 0)
                return;
            received.append(chunk, static_cast<std::size_t>(got));
            const std::string reply = answer(received);
            if (!reply.empty() &&
                send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL) != std::ssize(reply))
                return;
        }
    }

    // Answers the whole requests at the start of `received` and drops them: the display's
    // get_registry with the globals, its sync with the callback's done, while answers are left.
    std::string answer(std::string& received)
    {
        constexpr std::uint32_t display = 1;
        std::string reply;
        while (received.size() >= 12) {
            std::uint32_t header[3];
            std::memcpy(header, received.data(), sizeof header);
            const std::size_t size = header[1] >> 16;
            if (size < 8 || received.size() < size)
                break;
            const std::uint32_t opcode = header[1] & 0xffff;
            const std::uint32_t newId = header[2];
            if (header[0] == display && answered_ < answers_ && opcode == 1) {
                std::uint32_t name = 0;
                for (const auto& [interface, version] :
                     {std::pair{"wl_compositor", 4}, std::pair{"wl_shm", 1},
                      std::pair{"wl_subcompositor", 1}, std::pair{"xdg_wm_base", 5}})
                    reply += message(newId, 0, word(++name) + text(interface) + word(version));
            } else if (header[0] == display && answered_ < answers_ && opcode == 0) {
                reply += message(newId, 0, word(0)) + message(display, 1, word(newId));
                ++answered_;
            }
            received.erase(0, size);
        }
        return reply;
    }

    std::string folder_;
    e2e::FileDescriptor socket_;
    const int answers_;
    int answered_ = 0;
    std::jthread server_;
};

// Longer than the viewer waits for a compositor's answer, shorter than forever.
constexpr auto givenUpWithin = 8s;

struct Silence {
    const char* name;
    int answers;       // the round trips answered before the compositor falls silent
    const char* said;  // what the line must say
};

void PrintTo(const Silence& silence, std::ostream* out)
{
    *out << silence.name;
}

class FallingSilentTest : public testing::TestWithParam<Silence> {};

TEST_P(FallingSilentTest, WithoutAnXDisplayIsGivenUpOnOneLineAndExitCodeOne)
{
    const SilentCompositor compositor(GetParam().answers);
    e2e::Pipe errors = e2e::makePipe();
    e2e::ChildProcess viewer(
        {CONEVIEW_BINARY},
        e2e::environmentWith(compositor.environment(), {"DISPLAY", "CONEVIEW_WINDOW_SYSTEM"}),
        {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();

    EXPECT_EQ(viewer.waitForExit(givenUpWithin), 1);
    const std::string message = e2e::readUntil(errors.readEnd.get(), 1s);
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_NE(message.find(GetParam().said), std::string::npos) << message;
}

// Silent from the start, or after the connection's round trips, before the window's first
// configure.
INSTANTIATE_TEST_SUITE_P(
    Moments, FallingSilentTest,
    testing::Values(Silence{"AtConnection", 0, "wayland-silent does not answer within"},
                    Silence{"BeforeTheFirstConfigure", 2,
                            "the Wayland compositor stopped answering"}),
    [](const testing::TestParamInfo<Silence>& info) { return info.param.name; });

TEST(SilentCompositorTest, WithAnXDisplayTheViewerSaysSoOnceAndGoesOnWithX11)
{
    const SilentCompositor compositor;
    const e2e::Desktop desktop;
    e2e::ErrorOutput errors;
    std::vector<std::string> environment = compositor.environment();
    environment.push_back("CONEVIEW_WINDOW_SYSTEM=");  // no window system named: the viewer chooses
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, environment, {{errors.fd(), 2}});
    EXPECT_EQ(
        e2e::nextFrames([&] { return desktop.capture(viewer.window()); }, 3, givenUpWithin).size(),
        3u)
        << "the cone does not turn";
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(givenUpWithin), 0);
    const std::string said = errors.text();
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
    EXPECT_NE(said.find("wayland-silent does not answer within"), std::string::npos) << said;
    EXPECT_NE(said.find("x11 is used instead"), std::string::npos) << said;
}

}  // namespace

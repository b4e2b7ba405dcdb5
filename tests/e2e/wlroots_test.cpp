// The real viewer as a Wayland client of the wlroots compositors, headless: sway, tiling, which
// draws the title bars itself (the viewer asks for that, is granted it and draws none of its own,
// as its protocol log shows), and cage, a kiosk that answers the decoration request with "client
// side" and makes the window fullscreen (the viewer must still get a window, without a title bar).
// Both refuse to run as root, so they run as a user made for these tests, from a folder of that
// user's own with a copy of the viewer in it: the build tree may lie in a folder the user cannot
// reach (root's home, say). `grim` takes the output's picture. The cone must show in the middle of
// the output and keep turning, with nothing on the viewer's stderr.
#include "child_process.h"
#include "image.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr const char* testUser = "coneview-e2e";

// The test user's ids, making the user if need be; nothing when this does not run as root, which
// alone can run programs as another user.
std::optional<std::pair<uid_t, gid_t>> testUserIds()
{
    if (getuid() != 0)
        return std::nullopt;
    if (!getpwnam(testUser)) {
        const e2e::FileDescriptor quiet = e2e::openNullDevice();
        e2e::ChildProcess add(
            {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", testUser},
            e2e::environmentWith({}), {{quiet.get(), 1}, {quiet.get(), 2}});
        add.waitForExit(10s);
        // Another test may be making the same user at the same time.
        e2e::waitUntil([] { return getpwnam(testUser) != nullptr; }, 2s);
    }
    const passwd* user = getpwnam(testUser);
    if (!user)
        return std::nullopt;
    return std::pair{user->pw_uid, user->pw_gid};
}

// A private XDG_RUNTIME_DIR (mode 0700) that the test user owns, removed when it goes; it also
// holds the user's copy of the viewer and is where the user's programs start.
class RuntimeFolder {
public:
    explicit RuntimeFolder(std::pair<uid_t, gid_t> user) : user_(user)
    {
        std::string path =
            (std::filesystem::temp_directory_path() / "coneview-wlr-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr)
            throw std::runtime_error("cannot make a runtime folder");
        path_ = path;
        giveToUser(path_);
    }
    ~RuntimeFolder() { std::filesystem::remove_all(path_); }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Copies the program in, owned by the user; returns the copy's path. A program such as the
    // viewer needs nothing from its build tree when it runs, only the system's libraries.
    std::filesystem::path copyIn(const std::filesystem::path& program) const
    {
        const std::filesystem::path copy = path_ / program.filename();
        std::filesystem::copy_file(program, copy);
        giveToUser(copy);
        return copy;
    }

private:
    void giveToUser(const std::filesystem::path& path) const
    {
        if (chown(path.c_str(), user_.first, user_.second) != 0)
            throw std::runtime_error("cannot give " + path.string() + " to the test user");
    }

    std::pair<uid_t, gid_t> user_;
    std::filesystem::path path_;
};

// The command run as the user, in the runtime folder and an environment of its own with it.
std::vector<std::string> asUser(std::pair<uid_t, gid_t> user, const RuntimeFolder& runtime,
                                const std::vector<std::string>& environment,
                                const std::vector<std::string>& command)
{
    std::vector<std::string> argv = {"setpriv",
                                     "--reuid=" + std::to_string(user.first),
                                     "--regid=" + std::to_string(user.second),
                                     "--clear-groups",
                                     "env",
                                     "-i",
                                     "--chdir=" + runtime.path().string(),
                                     "PATH=/usr/local/bin:/usr/bin:/bin",
                                     "XDG_RUNTIME_DIR=" + runtime.path().string()};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// The name of the compositor's socket in the runtime folder (wlroots takes the first free
// wayland-N, which need not be 0); empty while there is none.
std::string socketName(const RuntimeFolder& runtime)
{
    for (const auto& entry : std::filesystem::directory_iterator(runtime.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("wayland-") && entry.is_socket())
            return name;
    }
    return {};
}

// The compositor's output through grim; nothing while it cannot be read.
std::optional<e2e::Image> screen(std::pair<uid_t, gid_t> user, const RuntimeFolder& runtime)
{
    const std::string socket = socketName(runtime);
    if (socket.empty())
        return std::nullopt;
    const std::filesystem::path shot = runtime.path() / "screen.png";
    std::filesystem::remove(shot);
    const e2e::FileDescriptor quiet = e2e::openNullDevice();
    e2e::ChildProcess grim(
        asUser(user, runtime, {"WAYLAND_DISPLAY=" + socket}, {"grim", shot.string()}),
        e2e::environmentWith({}), {{quiet.get(), 1}, {quiet.get(), 2}});
    if (grim.waitForExit(5s) != 0)
        return std::nullopt;
    return readPng(shot.string());
}

struct Compositor {
    const char* name;
    bool drawsTitleBars;  // grants xdg-decoration's server-side mode
    // The compositor's command, which starts `viewer` (a shell command) as its client; the runtime
    // folder takes any configuration.
    std::function<std::vector<std::string>(const RuntimeFolder&, const std::string& viewer)>
        command;
};

void PrintTo(const Compositor& compositor, std::ostream* out)
{
    *out << compositor.name;
}

// sway with no Xwayland, starting the viewer from its configuration.
std::vector<std::string> sway(const RuntimeFolder& runtime, const std::string& viewer)
{
    const std::filesystem::path configuration = runtime.path() / "sway-config";
    std::ofstream(configuration) << "xwayland disable\nexec " << viewer << "\n";
    return {"sway", "--config", configuration.string()};
}

// cage with its default options, the viewer its one client.
std::vector<std::string> cage(const RuntimeFolder&, const std::string& viewer)
{
    return {"cage", "--", "sh", "-c", viewer};
}

class WlrootsTest : public testing::TestWithParam<Compositor> {};

TEST_P(WlrootsTest, ShowsTheTurningConeInTheMiddleOfTheOutputWithNothingOnStderr)
{
    const std::optional<std::pair<uid_t, gid_t>> user = testUserIds();
    if (!user)
        GTEST_SKIP() << "the compositors refuse root, and only root can run them as the user "
                     << testUser << ", which it makes when missing";
    const RuntimeFolder runtime(*user);
    const std::filesystem::path errors = runtime.path() / "viewer-errors";
    // Where the compositor draws the title bars, the viewer logs its protocol on stderr too.
    const std::string viewer =
        std::string("exec ") + (GetParam().drawsTitleBars ? "env WAYLAND_DEBUG=1 " : "") + "'" +
        runtime.copyIn(CONEVIEW_BINARY).string() + "' 2>'" + errors.string() + "'";
    const e2e::FileDescriptor quiet = e2e::openNullDevice();
    // Headless, drawing with pixman; the viewer's environment is the compositor's (cage offers
    // Xwayland too, and the viewer takes Wayland first).
    e2e::ChildProcess compositor(
        asUser(*user, runtime,
               {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
               GetParam().command(runtime, viewer)),
        e2e::environmentWith({}), {{quiet.get(), 1}, {quiet.get(), 2}});

    // A headless start takes seconds here.
    std::optional<e2e::Image> first;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            first = screen(*user, runtime);
            return first && e2e::showsConeInMiddle(*first);
        },
        20s))
        << "no cone on the output";
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const std::optional<e2e::Image> next = screen(*user, runtime);
            return next && *next != *first && e2e::showsConeInMiddle(*next);
        },
        5s))
        << "the cone does not turn";
    // The protocol log's lines start with a time in brackets; nothing else may be said.
    std::ifstream written(errors);
    std::string said;
    bool asked = false;
    bool granted = false;
    bool subsurfaces = false;
    std::string decorationLines;  // for the messages
    for (std::string line; std::getline(written, line);) {
        if (!line.starts_with("[")) {
            said += line + "\n";
            continue;
        }
        const bool decoration = line.find("zxdg_toplevel_decoration_v1@") != std::string::npos;
        const bool request = line.find(" -> ") != std::string::npos;
        asked |= decoration && request && line.find(".set_mode(2)") != std::string::npos;
        granted |= decoration && !request && line.find(".configure(2)") != std::string::npos;
        subsurfaces |= line.find(".get_subsurface(") != std::string::npos;
        if (decoration)
            decorationLines += line + "\n";
    }
    EXPECT_EQ(said, "");
    if (GetParam().drawsTitleBars) {
        EXPECT_TRUE(asked) << "the viewer did not ask for server-side decorations:\n"
                           << decorationLines;
        EXPECT_TRUE(granted) << "the compositor did not grant server-side decorations:\n"
                             << decorationLines;
        EXPECT_FALSE(subsurfaces) << "the viewer made a title bar of its own";
    }
    compositor.stop(2s);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WlrootsTest,
                         testing::Values(Compositor{"Sway", true, sway},
                                         Compositor{"Cage", false, cage}),
                         [](const testing::TestParamInfo<Compositor>& info) {
                             return info.param.name;
                         });

}  // namespace

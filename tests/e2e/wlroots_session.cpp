/*
 * Runs a wlroots compositor for a test as an unprivileged user, with sway as a ready-made case,
 * and starts the viewer on it. A compositor's folder is made and given to that user first, then
 * the command line is built from it, and the process starts in namespaces of its own. The socket
 * name found in the folder marks the end of the start, and clients, screenshots and sway commands
 * build on it. Programs run inside the desktop pass through one function that drops root and
 * rebuilds the environment.
 */
#include "wlroots_session.h"

#include "viewer_launch.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A headless start takes seconds here, more under a sanitizer's load.
constexpr auto startTime = 20s;

// `command` in network and mount namespaces of its own, with a /tmp/.X11-unix of its own. A
// wlroots compositor may make an Xwayland server at start (cage always does, and ends when it
// cannot), which takes an X display number among the first 33 whose sockets are free: with the
// other tests' X servers about there may be none. There every number is free, and no other
// server's socket is touched.
std::vector<std::string> withDisplaysOfItsOwn(const std::vector<std::string>& command)
{
    // The script is `sh -c`'s first operand and the last "sh" becomes its $0, so the command
    // appended below arrives whole as "$@", with no quoting needed. `exec` then puts the command
    // in the shell's place, so that stopping the child process reaches it and not a shell around
    // it.
    std::vector<std::string> argv = {
        "unshare",
        "--net",
        "--mount",
        "sh",
        "-c",
        "mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && "
        "exec \"$@\"",
        "sh"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

}  // namespace

// Gives nothing unless run as root, since making the user, handing files over and changing ids all
// need it. A user that is missing is made on first use and stays for later runs.
std::optional<TestUser> testUser()
{
    if (getuid() != 0)
        return std::nullopt;
    if (!getpwnam(testUserName)) {
        const FileDescriptor quiet = openNullDevice();
        ChildProcess add({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                          testUserName},
                         environmentWith({}), {{quiet.get(), 1}, {quiet.get(), 2}});
        add.waitForExit(10s);
        // Another test may be making the same user at the same time.
        waitUntil([] { return getpwnam(testUserName) != nullptr; }, 2s);
    }
    // Looked up afresh whoever made the user, so a failed `useradd` shows here as no user. The ids
    // are copied out because `getpwnam` returns storage that a later call may overwrite.
    const passwd* user = getpwnam(testUserName);
    if (!user)
        return std::nullopt;
    return TestUser{user->pw_uid, user->pw_gid};
}

RuntimeFolder::RuntimeFolder(TestUser user) : user_(user)
{
    // `mkdtemp` writes the chosen name over the six X's in this same string, so `path_` can be set
    // only after it succeeds.
    std::string path = (std::filesystem::temp_directory_path() / "coneview-wlr-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr)
        throw std::runtime_error("cannot make a runtime folder");
    path_ = path;
    giveToUser(path_);
}

RuntimeFolder::~RuntimeFolder()
{
    // With an error code `remove_all` reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The copy keeps the program's file name. A second copy of the same name throws, as `copy_file`
// does not overwrite by default.
std::filesystem::path RuntimeFolder::copyIn(const std::filesystem::path& program) const
{
    const std::filesystem::path copy = path_ / program.filename();
    std::filesystem::copy_file(program, copy);
    giveToUser(copy);
    return copy;
}

void RuntimeFolder::giveToUser(const std::filesystem::path& path) const
{
    if (chown(path.c_str(), user_.uid, user_.gid) != 0)
        throw std::runtime_error("cannot give " + path.string() + " to the test user");
}

std::vector<std::string> headlessBackend()
{
    return {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
}

WlrootsCompositor::WlrootsCompositor(TestUser user, const Command& command,
                                     const std::vector<std::string>& environment)
    : user_(user), runtime_(user)
{
    const FileDescriptor quiet = openNullDevice();
    // Called only now that the runtime folder exists, so the command may write files there and
    // name them in its arguments, as sway's does with its configuration.
    const std::vector<std::string> argv = command(runtime_);
    process_ = std::make_unique<ChildProcess>(
        withDisplaysOfItsOwn(asUser(environment, argv)), environmentWith({}),
        std::vector{std::pair{quiet.get(), 1}, std::pair{quiet.get(), 2}});
    waitUntil(
        [&] {
            // Each round looks for the socket and then polls the process with a zero wait, so a
            // compositor that ends early cuts the wait short. `socketName_` stays empty in that
            // case, as it does on a timeout, and both throw below.
            socketName_ = socketStartingWith("wayland-");
            return !socketName_.empty() || process_->waitForExit(0ms).has_value();
        },
        startTime);
    if (socketName_.empty())
        throw std::runtime_error(argv.front() + " made no socket within 20 s");
}

WlrootsCompositor::~WlrootsCompositor()
{
    // Stopped in the destructor's body, before the members go, so the runtime folder is removed
    // after the compositor has been told to end.
    process_->stop(2s);
}

std::filesystem::path WlrootsCompositor::socket() const
{
    return runtime_.path() / socketName_;
}

std::vector<std::string> WlrootsCompositor::clientEnvironment() const
{
    return {"WAYLAND_DISPLAY=" + socketName_, "XDG_RUNTIME_DIR=" + runtime_.path().string()};
}

std::optional<Image> WlrootsCompositor::screen(const std::string& output) const
{
    const std::filesystem::path shot = runtime_.path() / "screen.png";
    // An earlier picture must not be left for a failed `grim` to pass off as the present screen.
    std::filesystem::remove(shot);
    std::vector<std::string> grim = {"grim"};
    if (!output.empty())
        grim.insert(grim.end(), {"-o", output});
    grim.push_back(shot.string());
    // An empty result, from a `grim` that did not end in time, also compares unequal to 0 and
    // counts as failure.
    if (run({}, grim) != 0)
        return std::nullopt;
    return readPng(shot.string());
}

std::vector<std::string> WlrootsCompositor::asUser(const std::vector<std::string>& environment,
                                                   const std::vector<std::string>& command) const
{
    // `setpriv` drops the ids and groups, then `env -i` starts from an empty environment, so a
    // variable reaches the command only if it is listed here or in `environment`.
    std::vector<std::string> argv = {"setpriv",
                                     "--reuid=" + std::to_string(user_.uid),
                                     "--regid=" + std::to_string(user_.gid),
                                     "--clear-groups",
                                     "env",
                                     "-i",
                                     "--chdir=" + runtime_.path().string(),
                                     "PATH=/usr/local/bin:/usr/bin:/bin",
                                     "XDG_RUNTIME_DIR=" + runtime_.path().string()};
    // None while the compositor itself starts: a nested one has the outer one's in `environment`.
    if (!socketName_.empty())
        argv.push_back("WAYLAND_DISPLAY=" + socketName_);
    // `env` lets the later of two assignments win, so the caller's entries override those above.
    // The command must follow them, as the first word without "=" is taken as the program.
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::optional<int> WlrootsCompositor::run(const std::vector<std::string>& environment,
                                          const std::vector<std::string>& command) const
{
    const FileDescriptor quiet = openNullDevice();
    ChildProcess child(asUser(environment, command), environmentWith({}),
                       {{quiet.get(), 1}, {quiet.get(), 2}});
    return child.waitForExit(10s);
}

// Returns the bare file name, or an empty string for no match. The type check matters: "wayland-"
// also begins the name of the lock file beside the socket, such as wayland-1.lock for wayland-1.
std::string WlrootsCompositor::socketStartingWith(const std::string& prefix) const
{
    for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.is_socket())
            return name;
    }
    return {};
}

namespace {

// The test user, for a compositor that needs one.
TestUser requireTestUser()
{
    const std::optional<TestUser> user = testUser();
    if (!user)
        throw std::runtime_error(std::string("sway refuses root, and only root can run it as the "
                                             "user ") +
                                 testUserName);
    return *user;
}

}  // namespace

std::vector<std::string> swayCommand(const RuntimeFolder& runtime,
                                     const std::vector<std::string>& configuration)
{
    const std::filesystem::path file = runtime.path() / "sway-config";
    std::ofstream out(file);
    out << "xwayland disable\n";
    for (const std::string& line : configuration)
        out << line << "\n";
    if (!out)
        throw std::runtime_error("cannot write sway's configuration");
    return {"sway", "--config", file.string()};
}

// The base constructor returns once the Wayland socket exists, having already used the
// configuration. A throw from the further wait below still runs the base destructor, which stops
// sway.
Sway::Sway(const std::vector<std::string>& configuration,
           const std::vector<std::string>& environment)
    : WlrootsCompositor(
          requireTestUser(),
          [&](const RuntimeFolder& runtime) { return swayCommand(runtime, configuration); },
          environment)
{
    // Its commands are heard once its IPC socket is there.
    if (!waitUntil([&] { return !socketStartingWith("sway-ipc.").empty(); }, startTime))
        throw std::runtime_error("sway took no commands within 20 s");
}

std::vector<std::string> Sway::nestedBackend() const
{
    // The socket is given as a full path because the nested compositor has a runtime folder of its
    // own, where the bare name would not be found.
    return {"WLR_BACKENDS=wayland", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
            "WAYLAND_DISPLAY=" + socket().string()};
}

bool Sway::command(const std::string& command) const
{
    const std::string ipc = (runtime().path() / socketStartingWith("sway-ipc.")).string();
    // False both when `swaymsg` reports failure and when it does not end in time.
    return run({"SWAYSOCK=" + ipc}, {"swaymsg", command}) == 0;
}

WlrootsViewer::WlrootsViewer(const WlrootsCompositor& compositor, const std::string& binary,
                             const std::vector<std::string>& environment,
                             const std::vector<std::pair<int, int>>& fds)
{
    // The caller's entries come after the compositor's own.
    std::vector<std::string> set = compositor.clientEnvironment();
    set.insert(set.end(), environment.begin(), environment.end());
    process_ = launchViewer(binary, environmentWith(set, {"DISPLAY", "WAYLAND_SOCKET"}), fds,
                            [&](std::string& seen) {
                                // Takes a new screenshot for each check. `seen` records how far
                                // the last one got, telling a failed screenshot from a picture
                                // that lacks the cone.
                                const std::optional<Image> picture = compositor.screen();
                                seen = picture ? "an output without the cone" : "no output";
                                return picture && showsConeInMiddle(*picture);
                            });
}

}  // namespace e2e

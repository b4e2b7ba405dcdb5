// wlroots compositors (sway, cage) run for driving the real viewer from outside, headless and
// drawing with pixman. Both refuse to run as root, so they run as a user made for these tests,
// each in a private XDG_RUNTIME_DIR of that user's own; only root can run programs as another
// user, so without root there is no such session. `grim` reads the outputs' picture and `swaymsg`
// gives sway its commands, both run as that user in the compositor's session. The viewer may run
// as this process's user: a client needs only the compositor's socket.
//
// sway 1.7's headless outputs can be added (create_output) but not disabled (wlroots 0.15's
// headless backend refuses to); to take an output away, a sway nested in another as its Wayland
// client has outputs that are windows of the outer one, and an output goes when its window is
// closed there.
#pragma once

#include "child_process.h"
#include "image.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The user the compositors run as.
struct TestUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

inline constexpr const char* testUserName = "coneview-e2e";

// The test user, made when missing; nothing when this process is not root.
std::optional<TestUser> testUser();

// A private XDG_RUNTIME_DIR (mode 0700) that the test user owns, removed when it goes; the user's
// programs start in it.
class RuntimeFolder {
public:
    explicit RuntimeFolder(TestUser user);
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Copies the program in, owned by the user, and returns the copy's path: the build tree may
    // lie in a folder the user cannot reach (root's home, say), and the viewer needs nothing of it
    // when it runs, only the system's libraries.
    std::filesystem::path copyIn(const std::filesystem::path& program) const;

private:
    void giveToUser(const std::filesystem::path& path) const;

    TestUser user_;
    std::filesystem::path path_;
};

// The environment of wlroots' headless backend, without input devices, drawing with pixman.
std::vector<std::string> headlessBackend();

// A wlroots compositor running as the test user in a runtime folder of its own.
class WlrootsCompositor {
public:
    // Makes the compositor's command; configuration files go into the runtime folder.
    using Command = std::function<std::vector<std::string>(const RuntimeFolder&)>;

    // Starts the command with `environment` (the backend's), with X display numbers of its own,
    // and waits up to 20 s for the socket clients connect to; throws std::runtime_error when the
    // compositor ends or none comes.
    WlrootsCompositor(TestUser user, const Command& command,
                      const std::vector<std::string>& environment = headlessBackend());
    virtual ~WlrootsCompositor();
    WlrootsCompositor(const WlrootsCompositor&) = delete;
    WlrootsCompositor& operator=(const WlrootsCompositor&) = delete;

    const RuntimeFolder& runtime() const { return runtime_; }
    // The full path of the socket clients connect to.
    std::filesystem::path socket() const;
    // The entries that lead a client to this compositor: WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
    std::vector<std::string> clientEnvironment() const;
    // The compositor's process, e.g. to measure the CPU time it spends.
    pid_t serverPid() const { return process_->pid(); }
    // The picture of its outputs through grim, or of the one named, at its own scale; nothing
    // while it cannot be read (there is none).
    std::optional<Image> screen(const std::string& output = {}) const;
    // `command` run as the test user in this session: in the runtime folder, with only PATH,
    // XDG_RUNTIME_DIR, WAYLAND_DISPLAY (once there is a socket) and `environment` set.
    std::vector<std::string> asUser(const std::vector<std::string>& environment,
                                    const std::vector<std::string>& command) const;
    // Runs `command` as the user here, its output and errors discarded, and waits up to 10 s for
    // its exit code; nothing when it has not ended by then.
    std::optional<int> run(const std::vector<std::string>& environment,
                           const std::vector<std::string>& command) const;

protected:
    // The name of an entry of the runtime folder that is a socket and starts with `prefix`; empty
    // while there is none.
    std::string socketStartingWith(const std::string& prefix) const;

private:
    TestUser user_;
    RuntimeFolder runtime_;
    std::string socketName_;
    std::unique_ptr<ChildProcess> process_;
};

// The command that starts sway without Xwayland, with the further lines of configuration
// `configuration`, written into the runtime folder.
std::vector<std::string> swayCommand(const RuntimeFolder& runtime,
                                     const std::vector<std::string>& configuration);

// sway without Xwayland, with the further lines of configuration `configuration` (e.g. "exec
// <command>" to start a client from it), as the test user; throws std::runtime_error when this
// process is not root, or sway answers neither clients nor commands within 20 s.
class Sway : public WlrootsCompositor {
public:
    explicit Sway(const std::vector<std::string>& configuration = {},
                  const std::vector<std::string>& environment = headlessBackend());

    // The environment of a sway nested in this one, its outputs windows here.
    std::vector<std::string> nestedBackend() const;
    // Gives sway a command through swaymsg; true when sway says it has done it.
    bool command(const std::string& command) const;
};

// The viewer started as a client of a wlroots compositor, as this process's user, once the cone
// shows in the middle of the compositor's picture.
class WlrootsViewer {
public:
    // Starts `binary` with only the compositor to connect to, plus `environment` ("NAME=value"),
    // and the descriptors `fds` as ChildProcess gives them; throws std::runtime_error if the cone
    // does not show within 10 s.
    WlrootsViewer(const WlrootsCompositor& compositor, const std::string& binary,
                  const std::vector<std::string>& environment = {},
                  const std::vector<std::pair<int, int>>& fds = {});

    ChildProcess& process() { return *process_; }

private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace e2e

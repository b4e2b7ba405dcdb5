// Mutter and its bus are put in the cgroup before they start (the shell that execs them joins it
// first), so every process and thread of theirs is held to the quota. Ending it ends every process
// left in the group, then removes the group.
#include "slow_compositor.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path cpuControllers = "/sys/fs/cgroup/cpu";
constexpr const char* socketName = "coneview-slow";
constexpr int quotaPeriodMicroseconds = 100'000;

// Whether `name` is an executable on PATH.
bool onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // With "/a:/b" the rounds start at 0 and 3. The last finds no colon, so end is clamped to the
    // size, 5, and start becomes 6, which ends the loop.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void writeValue(const std::filesystem::path& file, const std::string& value)
{
    std::ofstream out(file);
    out << value << "\n";
    // Closing flushes the buffer, so a value the kernel refuses shows up in the stream's state
    // only after this; the check has to follow it.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::optional<std::string> SlowMutter::unavailable()
{
    for (const char* tool : {"mutter", "dbus-run-session"}) {
        if (!onPath(tool))
            return std::string(tool) + " is not installed";
    }
    // Existence is tested before write access, so that a missing controller is not reported as a
    // lack of permission.
    if (access((cpuControllers / "cpu.cfs_quota_us").c_str(), F_OK) != 0)
        return "there is no cgroup v1 CPU controller at " + cpuControllers.string();
    if (access(cpuControllers.c_str(), W_OK) != 0)
        return "the cgroup v1 CPU controller is not writable here (it needs root)";
    return std::nullopt;
}

SlowMutter::SlowMutter(double coreShare)
    : server_(1024, 768), group_(cpuControllers / ("coneview-slow-" + std::to_string(getpid())))
{
    std::string runtime =
        (std::filesystem::temp_directory_path() / "coneview-mutter-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on runtime holds the real folder name.
    if (mkdtemp(runtime.data()) == nullptr)
        throw std::runtime_error("cannot make a runtime folder for mutter");
    runtimeDirectory_ = runtime;
    // The group gets its period and quota before the shell starts, so nothing runs in it
    // unlimited.
    std::filesystem::create_directory(group_);
    writeValue(group_ / "cpu.cfs_period_us", std::to_string(quotaPeriodMicroseconds));
    // A share of 0.4 gives 40000 of every 100000 microseconds.
    writeValue(group_ / "cpu.cfs_quota_us",
               std::to_string(static_cast<int>(coreShare * quotaPeriodMicroseconds)));
    const FileDescriptor quiet = openNullDevice();
    // The shell writes its own process id, which exec keeps. If joining the group fails, && stops
    // mutter from starting unthrottled, and the wait for the socket below times out.
    const std::string command = "echo $$ > " + (group_ / "cgroup.procs").string() +
                                " && exec dbus-run-session -- mutter --nested --wayland --no-x11"
                                " --wayland-display=" +
                                socketName;
    // The removed variables would otherwise hand mutter the Wayland display and session bus of
    // whoever runs the tests.
    mutter_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", command},
        environmentWith({"DISPLAY=" + server_.displayName(), "XDG_RUNTIME_DIR=" + runtime},
                        {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"}),
        std::vector{std::pair{quiet.get(), 1}, std::pair{quiet.get(), 2}});
    // The socket file appearing in the private runtime folder is the sign that clients can be
    // started.
    if (!waitUntil([&] { return std::filesystem::exists(runtimeDirectory_ / socketName); }, 20s))
        throw std::runtime_error("mutter did not come up on " + server_.displayName());
}

SlowMutter::~SlowMutter()
{
    mutter_->stop(2s);
    // The bus, and mutter if the launcher left it, may still be in the group.
    std::ifstream members(group_ / "cgroup.procs");
    for (pid_t pid = 0; members >> pid;)
        kill(pid, SIGKILL);
    // A cgroup can be removed only once it has no processes, and killed ones take a moment to go,
    // so rmdir is retried. Its control files need no deleting first.
    waitUntil([&] { return rmdir(group_.c_str()) == 0; }, 2s);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory_, ignored);
}

std::vector<std::string> SlowMutter::clientEnvironment() const
{
    // The socket name is relative, so a client finds it only together with the runtime folder.
    return {std::string("WAYLAND_DISPLAY=") + socketName,
            "XDG_RUNTIME_DIR=" + runtimeDirectory_.string()};
}

}  // namespace e2e

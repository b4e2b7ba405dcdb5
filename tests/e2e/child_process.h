// Child processes for driving programs from outside: started with posix_spawn with a chosen
// environment and descriptors, waited for with a time limit, and killed and reaped when their
// handle goes, so that no test leaves a process behind or hangs on one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;

// Calls `done` every few milliseconds until it returns true or `timeout` has passed; returns its
// last answer.
bool waitUntil(const std::function<bool()>& done, milliseconds timeout);

// How long the tests wait, at most, for what they poll: bounds for a loaded machine and the
// sanitized viewer, not measures. Each wait ends as soon as what it waits for is there.
inline constexpr milliseconds showTime{5000};    // a picture, a key's effect or a few frames
inline constexpr milliseconds answerTime{5000};  // the server's, window manager's or compositor's
inline constexpr milliseconds exitTime{10000};   // an exit, with the sanitized viewer's leak check

// This process's environment with the variables named in `unset` removed and the "NAME=value"
// entries of `set` put in (replacing any of the same name; of two in `set`, the last).
std::vector<std::string> environmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

// A started program, killed and reaped when its handle goes if it is still running.
class ChildProcess {
public:
    // Starts argv[0], looked up in PATH. Each {from, to} in `fds` gives the child this process's
    // descriptor `from` as its `to`. Throws std::runtime_error if the program cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::vector<std::pair<int, int>>& fds = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;

    // Waits up to `timeout` for the end: its exit code, 128 + the number of the signal that ended
    // it, or nothing while it still runs.
    std::optional<int> waitForExit(milliseconds timeout);
    // Whether a signal ended it (rather than exit); false until waitForExit has seen it end.
    bool endedBySignal() const { return endedBySignal_; }

    // Asks it to end with SIGTERM, and kills it if it has not ended within `grace`.
    void stop(milliseconds grace);

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    bool endedBySignal_ = false;
};

// Catches processes that a program started and left running when it ended: while it lives, this
// process adopts the orphans of its descendants (it is their "subreaper"), so that any process
// started after it, and not ended, shows up here as a child of ours that was not there before.
// What it still finds when it goes it kills and reaps.
class OrphanWatch {
public:
    OrphanWatch();
    ~OrphanWatch();
    OrphanWatch(const OrphanWatch&) = delete;
    OrphanWatch& operator=(const OrphanWatch&) = delete;

    // The command lines of this process's children that were not there when the watch began,
    // other than `still` (processes that are meant to run on), each as "<pid> <command>".
    std::vector<std::string> leftBehind(const std::vector<pid_t>& still = {}) const;

private:
    std::vector<pid_t> before_;
};

// A descriptor closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const { return fd_; }
    void reset(int fd = -1);

private:
    int fd_;
};

// /dev/null opened for writing, to silence a child's output.
FileDescriptor openNullDevice();

// A pipe whose ends are not inherited by children unless given to them explicitly.
struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};
Pipe makePipe();

// Reads what arrives on `fd` until its writers close it, `last` has arrived (when given), or
// `timeout` passes.
std::string readUntil(int fd, milliseconds timeout, std::optional<char> last = {});

}  // namespace e2e

// Child processes: posix_spawn with every signal at its default, a polling wait with a time limit,
// and descriptors for their input and output.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// Starts programs through posix_spawnp, polls for their end, and finds stray processes by scanning
// /proc. Waiting with a limit rests on waitUntil, which waitForExit uses with a non-blocking
// waitpid. The exit code, once stored, marks the pid as reaped, and signal, stop and the
// destructor all go by it. OrphanWatch compares the present children with those listed when it
// began, so it has to exist before the programs it watches are started.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// An entry without '=' is returned whole, since substr accepts npos as a length: "DISPLAY=:1" and
// "DISPLAY" both give "DISPLAY".
std::string nameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// The pointers borrow the strings' storage, so `strings` must outlive the result unchanged. The
// closing null is how posix_spawnp finds the end of argv and of the environment.
std::vector<char*> pointersTo(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Takes the error number as an argument because posix_spawnp returns its error, while open and
// pipe2 leave theirs in errno.
[[noreturn]] void fail(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The condition is asked before the clock is looked at, so even a zero timeout gets one check,
    // and a sleep that runs past the deadline is followed by a last one.
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset)
{
    std::vector<std::string> dropped = unset;
    // Names being set are dropped from the inherited entries too, so that the child doesn't get
    // two entries of one name.
    for (const std::string& entry : set)
        dropped.push_back(nameOf(entry));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::ranges::find(dropped, nameOf(*entry)) == dropped.end())
            environment.emplace_back(*entry);
    }
    // Of entries of the same name in `set`, the last one counts.
    for (auto entry = set.begin(); entry != set.end(); ++entry)
        if (std::none_of(entry + 1, set.end(),
                         [&](const std::string& later) { return nameOf(later) == nameOf(*entry); }))
            environment.push_back(*entry);
    return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment,
                           const std::vector<std::pair<int, int>>& fds)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these in order, so a later pair sees the effect of earlier ones. The
    // duplicate made by dup2 has no close-on-exec flag, which is how one end of a makePipe pipe
    // reaches the child while the originals close.
    for (auto [from, to] : fds)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    // Every signal at its default and none blocked, whatever the test's runner ignores (a shell
    // ignores SIGINT in its background jobs): a test's signals must reach the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Without these flags posix_spawnp would ignore both signal sets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::vector<char*> args = pointersTo(argv);
    const std::vector<char*> env = pointersTo(environment);
    const int error = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Checked after both destroy calls, so a failed start releases them too. Throwing from the
    // constructor also means the destructor never runs for a child that did not start.
    if (error != 0)
        fail("cannot start " + argv[0], error);
}

ChildProcess::~ChildProcess()
{
    // A known exit code means the pid was reaped and the system may have given it to another
    // process, which must not be killed.
    if (exitCode_)
        return;
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

void ChildProcess::signal(int number) const
{
    if (!exitCode_)
        ::kill(pid_, number);
}

std::optional<int> ChildProcess::waitForExit(milliseconds timeout)
{
    waitUntil(
        [this] {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child runs, and the lambda then answers
            // false. A stored code short-circuits the call, so later waits return the same result
            // without touching the pid.
            if (exitCode_ || ::waitpid(pid_, &status, WNOHANG) != pid_)
                return exitCode_.has_value();
            // SIGTERM, number 15, gives 143. A program may also exit with 143 itself, and
            // endedBySignal_ tells the two apart.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            endedBySignal_ = WIFSIGNALED(status);
            return true;
        },
        timeout);
    return exitCode_;
}

void ChildProcess::stop(milliseconds grace)
{
    signal(SIGTERM);
    // Tests whether there is a code, not its value: an exit with 0 counts as ended.
    if (!waitForExit(grace)) {
        signal(SIGKILL);
        // Reaps the killed child and records its end, so the destructor finds nothing left to do.
        waitForExit(milliseconds(5000));
    }
}

namespace {

// A process whose parent is this one, from its status in /proc.
struct Child {
    pid_t pid;
    bool ended;  // a zombie, waiting to be reaped
};

std::vector<Child> childrenOfThisProcess()
{
    // Compared with the whole line, so that parent 12 does not match 123.
    const std::string parent = "PPid:\t" + std::to_string(::getpid());
    std::vector<Child> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that vanishes after being listed yields no lines and is skipped.
        std::ifstream status(entry.path() / "status");
        bool ended = false;
        for (std::string line; std::getline(status, line);) {
            // The State line comes before PPid in this file, so `ended` is settled when the parent
            // matches.
            if (line.starts_with("State:\tZ"))
                ended = true;
            else if (line == parent)
                children.push_back({std::stoi(name), ended});
        }
    }
    return children;
}

std::string commandOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command((std::istreambuf_iterator<char>(file)), {});
    // The kernel ends each argument with a NUL: "sleep", "10" reads as "sleep 10 ".
    std::ranges::replace(command, '\0', ' ');
    return command;
}

}  // namespace

OrphanWatch::OrphanWatch()
{
    for (const Child& child : childrenOfThisProcess())
        before_.push_back(child.pid);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        throw std::runtime_error(std::string("cannot adopt orphans: ") + std::strerror(errno));
}

OrphanWatch::~OrphanWatch()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    for (const Child& child : childrenOfThisProcess()) {
        if (std::ranges::find(before_, child.pid) != before_.end())
            continue;
        // A zombie needs only the wait below.
        if (!child.ended)
            ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
    }
}

std::vector<std::string> OrphanWatch::leftBehind(const std::vector<pid_t>& still) const
{
    std::vector<std::string> left;
    for (const Child& child : childrenOfThisProcess())
        if (!child.ended && std::ranges::find(before_, child.pid) == before_.end() &&
            std::ranges::find(still, child.pid) == still.end())
            left.push_back(std::to_string(child.pid) + " " + commandOf(child.pid));
    return left;
}

FileDescriptor::~FileDescriptor()
{
    reset();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Emptying `other` before reset runs lets a self-move keep its descriptor: fd_ is already -1,
    // so nothing is closed.
    reset(std::exchange(other.fd_, -1));
    return *this;
}

void FileDescriptor::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

FileDescriptor openNullDevice()
{
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open /dev/null", errno);
    return FileDescriptor(fd);
}

Pipe makePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fail("cannot make a pipe", errno);
    return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

std::string readUntil(int fd, milliseconds timeout, std::optional<char> last)
{
    std::string text;
    const auto deadline = Clock::now() + timeout;
    // Reading byte by byte leaves whatever follows `last` in the descriptor for the next call.
    while (!(last && !text.empty() && text.back() == *last)) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd request{.fd = fd, .events = POLLIN, .revents = 0};
        // The remaining time is tested first because poll takes a negative timeout as no limit.
        if (left.count() <= 0 || ::poll(&request, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c = 0;
        if (::read(fd, &c, 1) != 1)  // every writer has closed it
            break;
        text += c;
    }
    return text;
}

}  // namespace e2e

// A slow network link between two programs on one machine, for measuring a program whose display
// is far away: it listens on a TCP port of the loopback address (or on a Unix socket) and joins
// each connection made to it to a Unix socket (an X server's, a waypipe client's). Each way, bytes
// pass a bottleneck of a given bandwidth with a bounded queue, then take a one-way delay. While the
// queue is full nothing more is read, so the sender's socket fills and its writes block, as at a
// real bottleneck. The link can also stall: then nothing passes either way until it resumes.
// Loopback only: it never listens on or connects to any other address.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

using LinkClock = std::chrono::steady_clock;

struct LinkShape {
    double megabitsPerSecond = 0;  // 0: no limit
    std::chrono::microseconds delay{0};
    std::size_t queueBytes = 256 * 1024;
};

// Where the link listens: a TCP port on 127.0.0.1 when `port` is not 0, else the Unix socket at
// `path`.
struct ListenAt {
    int port = 0;
    std::string path;
};

// The address of a Unix socket: at a path, or in the abstract namespace where the name begins
// with '@', as X servers also listen; with its length. Throws std::runtime_error for a name too
// long.
std::pair<sockaddr_un, socklen_t> unixAddress(const std::string& name);

// One way of the link, shared by every connection through it: the bottleneck's queue.
class Bottleneck {
public:
    explicit Bottleneck(const LinkShape& shape) : shape_(shape) {}

    // How many bytes the queue takes in at `now`.
    std::size_t room(LinkClock::time_point now);
    // Queues `bytes` at `now`; when their last byte leaves the bottleneck.
    LinkClock::time_point admit(std::size_t bytes, LinkClock::time_point now);
    // The most bytes worth reading at once: what the link sends in about a millisecond.
    std::size_t chunk() const;
    // When the queue next has room again, once it is full.
    LinkClock::time_point nextDeparture();

    const LinkShape& shape() const { return shape_; }
    std::uint64_t bytesPassed() const { return passed_.load(); }

private:
    // Forgets what has left the queue by `now`.
    void drain(LinkClock::time_point now);

    const LinkShape shape_;
    std::mutex mutex_;
    struct Queued {
        LinkClock::time_point leaves;
        std::size_t bytes;
    };
    std::vector<Queued> queue_;  // in the order of leaving
    std::size_t queued_ = 0;
    LinkClock::time_point lastDeparture_{};
    std::atomic<std::uint64_t> passed_{0};
};

class Link {
public:
    // Listens at `at` and joins each connection to the Unix socket at `target` (a name beginning
    // with '@' is in the abstract namespace, which is the network namespace's own); throws
    // std::runtime_error when it cannot listen.
    Link(const ListenAt& at, std::string target, const LinkShape& shape);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Stops everything passing either way, or lets it pass again.
    void stall(bool stalled) { stalled_ = stalled; }
    // Bytes that have entered the link from the connecting side (towards the target) and from the
    // target's side, over every connection so far.
    std::uint64_t bytesTowardsTarget() const { return towardsTarget_.bytesPassed(); }
    std::uint64_t bytesFromTarget() const { return fromTarget_.bytesPassed(); }

private:
    void accept();
    // Carries one way of one connection until its sender closes or the link stops.
    void carry(int from, int to, Bottleneck& way);

    std::string target_;
    std::string listenPath_;  // removed when the link goes, for a Unix socket
    int listener_ = -1;
    int stopRead_ = -1, stopWrite_ = -1;  // a pipe that wakes every thread to stop
    std::atomic<bool> stalled_{false};
    Bottleneck towardsTarget_;
    Bottleneck fromTarget_;
    std::mutex connectionsMutex_;
    std::vector<int> sockets_;  // shut down when the link stops, so that no thread stays blocked
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace bench

// One thread accepts connections; each connection has a thread for each way, which reads from its
// sender only while the bottleneck's queue has room, gives each chunk the time its last byte leaves
// the bottleneck plus the delay, and writes it on when that time comes. The link's side of each
// accepted socket has a small receive buffer, so that what the sender sends too fast waits in its
// own socket, as it would behind a real link, and not in this program.
#include "link.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <span>
#include <stdexcept>

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr int receiveBufferBytes = 64 * 1024;

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// A listening socket on 127.0.0.1:port or at a Unix path.
int listenAt(const ListenAt& at)
{
    const int fd = socket(at.port != 0 ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw systemError("socket");
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Set before listen, so that accepted sockets inherit it and TCP sizes its window by it.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    int bound = 0;
    if (at.port != 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(at.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        const auto [address, length] = unixAddress(at.path);
        if (!at.path.starts_with('@'))
            unlink(at.path.c_str());  // a socket file left by an earlier run
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
    }
    if (bound < 0 || listen(fd, 16) < 0) {
        const std::runtime_error error = systemError("cannot listen for the link");
        close(fd);
        throw error;
    }
    return fd;
}

int connectTo(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto [address, length] = unixAddress(path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Writes all of `bytes`, waiting as long as the receiver takes; false once it cannot take more.
bool writeAll(int fd, const std::vector<char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits until one of the descriptors is ready or `until` comes.
void waitFor(std::span<pollfd> fds, LinkClock::time_point until)
{
    if (until == LinkClock::time_point::max()) {
        ppoll(fds.data(), fds.size(), nullptr, nullptr);
        return;
    }
    const auto left = std::max(until - LinkClock::now(), LinkClock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{.tv_sec = ns / 1'000'000'000, .tv_nsec = ns % 1'000'000'000};
    ppoll(fds.data(), fds.size(), &timeout, nullptr);
}

}  // namespace

std::pair<sockaddr_un, socklen_t> unixAddress(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path)
        throw std::runtime_error("a socket name too long: " + name);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const bool abstract = name.starts_with('@');
    if (abstract)
        address.sun_path[0] = '\0';
    const std::size_t length = offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1);
    return {address, static_cast<socklen_t>(length)};
}

std::size_t Bottleneck::room(LinkClock::time_point now)
{
    const std::lock_guard lock(mutex_);
    drain(now);
    return queued_ >= shape_.queueBytes ? 0 : shape_.queueBytes - queued_;
}

LinkClock::time_point Bottleneck::admit(std::size_t bytes, LinkClock::time_point now)
{
    passed_ += bytes;
    if (shape_.megabitsPerSecond <= 0)
        return now;
    const std::lock_guard lock(mutex_);
    const std::chrono::duration<double> sending(static_cast<double>(bytes) * 8 /
                                                (shape_.megabitsPerSecond * 1e6));
    lastDeparture_ =
        std::max(now, lastDeparture_) + std::chrono::duration_cast<LinkClock::duration>(sending);
    queue_.push_back({lastDeparture_, bytes});
    queued_ += bytes;
    return lastDeparture_;
}

std::size_t Bottleneck::chunk() const
{
    constexpr std::size_t most = 64 * 1024;
    if (shape_.megabitsPerSecond <= 0)
        return most;
    const auto perMillisecond = static_cast<std::size_t>(shape_.megabitsPerSecond * 1e6 / 8 / 1000);
    return std::clamp<std::size_t>(perMillisecond, 1024, most);
}

LinkClock::time_point Bottleneck::nextDeparture()
{
    const std::lock_guard lock(mutex_);
    return queue_.empty() ? LinkClock::now() : queue_.front().leaves;
}

void Bottleneck::drain(LinkClock::time_point now)
{
    const auto left =
        std::ranges::find_if(queue_, [&](const Queued& queued) { return queued.leaves > now; });
    for (auto gone = queue_.begin(); gone != left; ++gone)
        queued_ -= gone->bytes;
    queue_.erase(queue_.begin(), left);
}

Link::Link(const ListenAt& at, std::string target, const LinkShape& shape)
    : target_(std::move(target)),
      listenPath_(at.port != 0 || at.path.starts_with('@') ? "" : at.path), listener_(listenAt(at)),
      towardsTarget_(shape), fromTarget_(shape)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) < 0)
        throw systemError("pipe");
    stopRead_ = pipeEnds[0];
    stopWrite_ = pipeEnds[1];
    acceptor_ = std::thread([this] { accept(); });
}

Link::~Link()
{
    close(stopWrite_);  // wakes every thread
    {
        const std::lock_guard lock(connectionsMutex_);
        for (const int fd : sockets_)
            shutdown(fd, SHUT_RDWR);  // ends a write blocked on a receiver that reads no more
    }
    acceptor_.join();
    for (std::thread& thread : threads_)
        thread.join();
    for (const int fd : sockets_)
        close(fd);
    close(listener_);
    close(stopRead_);
    if (!listenPath_.empty())
        unlink(listenPath_.c_str());
}

void Link::accept()
{
    for (;;) {
        std::array<pollfd, 2> fds = {{{stopRead_, POLLIN, 0}, {listener_, POLLIN, 0}}};
        waitFor(fds, LinkClock::time_point::max());
        if (fds[0].revents != 0)
            return;
        const int near = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (near < 0)
            continue;
        // As ssh does for the X connections it carries: a small reply is sent at once, not held
        // until what went before is acknowledged, which a network itself never does.
        const int on = 1;
        setsockopt(near, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int far = connectTo(target_);
        const std::lock_guard lock(connectionsMutex_);
        sockets_.push_back(near);
        if (far < 0) {
            shutdown(near, SHUT_RDWR);  // nothing to join it to: the connection ends at once
            continue;
        }
        sockets_.push_back(far);
        threads_.emplace_back([this, near, far] { carry(near, far, towardsTarget_); });
        threads_.emplace_back([this, near, far] { carry(far, near, fromTarget_); });
    }
}

void Link::carry(int from, int to, Bottleneck& way)
{
    struct InFlight {
        LinkClock::time_point arrives;
        std::vector<char> bytes;
    };
    std::deque<InFlight> wire;
    std::vector<char> buffer(way.chunk());
    bool open = true;
    for (;;) {
        const LinkClock::time_point now = LinkClock::now();
        const bool stalled = stalled_;
        for (; !stalled && !wire.empty() && wire.front().arrives <= now; wire.pop_front()) {
            if (!writeAll(to, wire.front().bytes)) {
                shutdown(from, SHUT_RD);  // the receiver is gone: so is this way
                return;
            }
        }
        if (!open && wire.empty()) {
            shutdown(to, SHUT_WR);  // passes the sender's end on
            return;
        }
        const std::size_t room = stalled || !open ? 0 : way.room(now);
        LinkClock::time_point wake = LinkClock::time_point::max();
        if (stalled)
            wake = now + 5ms;
        else if (!wire.empty())
            wake = wire.front().arrives;
        if (!stalled && open && room == 0)
            wake = std::min(wake, way.nextDeparture());
        // Not listened to while the queue is full: the sender's data waits in its socket.
        std::array<pollfd, 2> fds = {{{stopRead_, POLLIN, 0}, {room > 0 ? from : -1, POLLIN, 0}}};
        waitFor(fds, wake);
        if (fds[0].revents != 0)
            return;
        // A stall begun while this waited holds back what woke it.
        if (fds[1].revents == 0 || stalled_)
            continue;
        const ssize_t n = read(from, buffer.data(), std::min(room, buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            open = false;
            continue;
        }
        const auto bytes = static_cast<std::size_t>(n);
        const LinkClock::time_point leaves = way.admit(bytes, LinkClock::now());
        wire.push_back({leaves + way.shape().delay, {buffer.begin(), buffer.begin() + n}});
    }
}

}  // namespace bench

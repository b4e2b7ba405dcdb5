#include "stalling_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr int firstXPort = 6000;  // an X display's number n listens on this port + n

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Writes all of `bytes` to `fd`; false when the other end has gone.
bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The bytes written to the local TCP socket of this port and not yet taken by its peer, as the
// kernel lists them (tx_queue in /proc/net/tcp); 0 when it lists none.
std::size_t unsentFrom(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == port)
            return std::stoul(queues.substr(0, queues.find(':')), nullptr, 16);
    }
    return 0;
}

// The bytes a program's connection holds up before the link: what it has written and the link
// has not read, in both the program's socket and the link's.
std::size_t heldUpIn(int linkSide)
{
    int queued = 0;
    if (ioctl(linkSide, FIONREAD, &queued) != 0)
        queued = 0;
    sockaddr_in program{};
    socklen_t length = sizeof program;
    if (getpeername(linkSide, reinterpret_cast<sockaddr*>(&program), &length) != 0)
        return static_cast<std::size_t>(queued);
    return static_cast<std::size_t>(queued) + unsentFrom(ntohs(program.sin_port));
}

}  // namespace

StallingLink::StallingLink(const std::string& serverDisplay)
    : wake_(makePipe()), serverPort_(firstXPort + std::stoi(serverDisplay.substr(1)))
{
    const int serverNumber = serverPort_ - firstXPort;
    // Display numbers well above those the tests' servers take.
    constexpr int firstNumber = 500;
    constexpr int tried = 400;
    for (int i = 0; i < tried && name_.empty(); ++i) {
        const int number = firstNumber + (serverNumber + i) % tried;
        listening_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = loopback(firstXPort + number);
        if (bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0 &&
            listen(listening_.get(), 4) == 0)
            name_ = "127.0.0.1:" + std::to_string(number);
    }
    if (name_.empty())
        throw std::runtime_error("no display number is free for the link");
    thread_ = std::thread([this] { relay(); });
}

StallingLink::~StallingLink()
{
    [[maybe_unused]] const ssize_t written = ::write(wake_.writeEnd.get(), "x", 1);
    thread_.join();
}

void StallingLink::relay()
{
    std::vector<std::pair<FileDescriptor, FileDescriptor>> links;  // the program's, the server's
    std::array<char, 65536> buffer{};
    for (;;) {
        std::vector<pollfd> watched = {{wake_.readEnd.get(), POLLIN, 0}};
        if (stalled_) {
            std::size_t held = 0;
            for (const auto& link : links)
                held += heldUpIn(link.first.get());
            heldUp_ = held;
        } else {
            watched.push_back({listening_.get(), POLLIN, 0});
            for (const auto& [program, server] : links) {
                watched.push_back({program.get(), POLLIN, 0});
                watched.push_back({server.get(), POLLIN, 0});
            }
        }
        // Looks again now and then, so that a stall begins soon after it is asked for.
        if (poll(watched.data(), watched.size(), 10) < 0 || watched[0].revents)
            return;
        if (watched.size() > 1 && watched[1].revents) {
            FileDescriptor program(accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            FileDescriptor server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const sockaddr_in address = loopback(serverPort_);
            if (connect(server.get(), reinterpret_cast<const sockaddr*>(&address),
                        sizeof address) == 0)
                links.emplace_back(std::move(program), std::move(server));
            continue;  // the links' entries in `watched` no longer match
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            auto& [program, server] = links[(i - 2) / 2];
            const int to = watched[i].fd == program.get() ? server.get() : program.get();
            const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (to == server.get())
                ++programReads_;
            if (got <= 0 || !writeAll(to, buffer.data(), static_cast<std::size_t>(got))) {
                links.erase(links.begin() + static_cast<std::ptrdiff_t>((i - 2) / 2));
                break;
            }
        }
    }
}

}  // namespace e2e

// The slow link: the bottleneck's queue model on its own, with the times given, and the link
// between two Unix sockets carrying a stream intact, with its delay, and holding a sender back once
// it is stalled.
#include "link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numeric>

namespace bench {
namespace {

using namespace std::chrono_literals;

const LinkClock::time_point start{};

TEST(Bottleneck, SendsAtItsRateAndQueuesWhatWaits)
{
    Bottleneck way({.megabitsPerSecond = 8, .delay = 0us, .queueBytes = 4000});
    // 8 Mbit/s sends a byte a microsecond.
    EXPECT_EQ(way.admit(1000, start), start + 1000us);
    EXPECT_EQ(way.admit(1000, start + 200us), start + 2000us);  // behind the first
    EXPECT_EQ(way.room(start + 200us), 2000u);
    EXPECT_EQ(way.room(start + 1000us), 3000u);  // the first has left
    EXPECT_EQ(way.room(start + 2000us), 4000u);
    EXPECT_EQ(way.admit(500, start + 5000us), start + 5500us);  // an idle link starts at once
    EXPECT_EQ(way.bytesPassed(), 2500u);
}

TEST(Bottleneck, FillsToItsBound)
{
    Bottleneck way({.megabitsPerSecond = 8, .delay = 0us, .queueBytes = 3000});
    way.admit(3000, start);
    EXPECT_EQ(way.room(start + 10us), 0u);
    EXPECT_EQ(way.nextDeparture(), start + 3000us);
}

TEST(Bottleneck, WithoutLimitNeverQueues)
{
    Bottleneck way({.megabitsPerSecond = 0, .delay = 0us, .queueBytes = 1000});
    EXPECT_EQ(way.admit(1'000'000, start), start);
    EXPECT_EQ(way.room(start), 1000u);
    EXPECT_EQ(way.chunk(), 64u * 1024);
}

// A Unix socket that the test listens on, and the far end of the link joined to it.
class Far {
public:
    explicit Far(const std::string& path) : path_(path)
    {
        const auto [address, length] = unixAddress(path);
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), length);
        listen(listener_, 1);
    }
    ~Far()
    {
        close(accepted_);
        close(listener_);
        unlink(path_.c_str());
    }
    int accept()
    {
        accepted_ = ::accept(listener_, nullptr, nullptr);
        return accepted_;
    }

private:
    std::string path_;
    int listener_ = -1;
    int accepted_ = -1;
};

int connectTo(const std::string& path)
{
    const auto [address, length] = unixAddress(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? fd : -1;
}

// Reads `size` bytes, waiting up to `timeout` in all.
std::vector<char> readBytes(int fd, std::size_t size, LinkClock::duration timeout = 10s)
{
    std::vector<char> bytes(size);
    std::size_t got = 0;
    const auto end = LinkClock::now() + timeout;
    while (got < size && LinkClock::now() < end) {
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

class LinkTest : public testing::Test {
protected:
    std::string path(const char* name) const
    {
        return (std::filesystem::temp_directory_path() /
                ("link-test-" + std::to_string(getpid()) + "-" + name))
            .string();
    }
};

// The far end a socket file, or an abstract name (an X server's own network namespace's).
class LinkToTest : public LinkTest, public testing::WithParamInterface<bool> {};

TEST_P(LinkToTest, CarriesAStreamIntactBothWaysWithItsDelay)
{
    const std::string target = GetParam() ? std::string("@").append(path("far")) : path("far");
    const std::string near = path("near");
    Far far(target);
    Link link({.port = 0, .path = near}, target, {.megabitsPerSecond = 80, .delay = 30ms});
    const int program = connectTo(near);
    ASSERT_GE(program, 0);
    const int display = far.accept();
    ASSERT_GE(display, 0);

    std::vector<char> sent(300'000);
    std::iota(sent.begin(), sent.end(), 0);  // a pattern that shows bytes lost or out of order
    const auto before = LinkClock::now();
    ASSERT_EQ(write(program, sent.data(), 1), 1);
    EXPECT_EQ(readBytes(display, 1), std::vector<char>(1, sent[0]));
    EXPECT_GE(LinkClock::now() - before, 30ms);  // the one-way delay, at least
    ASSERT_EQ(write(display, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(readBytes(program, sent.size()), sent);
    EXPECT_EQ(link.bytesTowardsTarget(), 1u);
    EXPECT_EQ(link.bytesFromTarget(), sent.size());
    close(program);
}

INSTANTIATE_TEST_SUITE_P(FileOrAbstract, LinkToTest, testing::Bool());

TEST_F(LinkTest, AStalledLinkHoldsTheSenderBack)
{
    const std::string target = path("far");
    const std::string near = path("near");
    Far far(target);
    Link link({.port = 0, .path = near}, target, {.megabitsPerSecond = 80, .delay = 0ms});
    const int program = connectTo(near);
    ASSERT_GE(program, 0);
    const int display = far.accept();
    ASSERT_GE(display, 0);
    const std::vector<char> chunk(64 * 1024);
    // A byte across first: the stall begins while the link waits on the sockets, as it does
    // mid-run.
    ASSERT_EQ(write(program, chunk.data(), 1), 1);
    ASSERT_EQ(readBytes(display, 1).size(), 1u);
    link.stall(true);
    fcntl(program, F_SETFL, O_NONBLOCK);
    std::size_t taken = 0;
    for (int i = 0; i < 1000; ++i) {  // 64 MiB offered
        const ssize_t n = write(program, chunk.data(), chunk.size());
        if (n > 0)
            taken += static_cast<std::size_t>(n);
        else
            break;
    }
    // What the sockets' buffers take, far less than what was offered; nothing crosses.
    EXPECT_LT(taken, 16u * 1024 * 1024);
    EXPECT_TRUE(readBytes(display, 1, 300ms).empty());
    EXPECT_EQ(link.bytesTowardsTarget(), 1u);
    link.stall(false);
    EXPECT_EQ(readBytes(display, taken).size(), taken);  // and all of it once it passes again
    close(program);
}

}  // namespace
}  // namespace bench

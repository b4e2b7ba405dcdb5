// The pool of shared-memory buffers that a display server reads frames from, against a stand-in
// server that records what it is given: a busy buffer is never handed out, a released one is
// reused, a new size remakes only a released buffer, ages count the frames since each was shown,
// and a server that cannot take memory leaves the pool failed rather than short of buffers.
#include <present/shm_buffers.h>

#include <gtest/gtest.h>

#include <vector>

namespace present {
namespace {

struct RecordingServer {
    using Handle = int;

    Handle attach(int file, int width, int height)
    {
        if (refuse || file < 0 || width <= 0 || height <= 0)
            return 0;
        attached.push_back(++lastHandle);
        return lastHandle;
    }
    void detach(Handle handle) { detached.push_back(handle); }

    bool refuse = false;
    int lastHandle = 0;
    std::vector<int> attached;
    std::vector<int> detached;
};

using Pool = ShmBufferPool<RecordingServer>;

class ShmBufferPoolTest : public testing::Test {
protected:
    // Acquires a buffer, writes its last pixel and submits it, as a frame does.
    Pool::Buffer& showFrame(int width = 4, int height = 3)
    {
        Pool::Buffer* buffer = pool.acquire(width, height);
        EXPECT_NE(buffer, nullptr);
        buffer->pixels().back() = 0xFF00FF00u;
        pool.submitted(*buffer);
        return *buffer;
    }

    RecordingServer server;
    Pool pool{server};
};

TEST_F(ShmBufferPoolTest, ReusesTheBufferTheServerReleasedAndCountsItsAge)
{
    Pool::Buffer& first = showFrame();
    EXPECT_EQ(first.pixels().size(), 12u);
    EXPECT_EQ(first.age(), 1);
    pool.released(first.handle());
    Pool::Buffer* again = pool.acquire(4, 3);
    ASSERT_EQ(again, &first);
    EXPECT_EQ(again->age(), 1);
    EXPECT_EQ(again->pixels().back(), 0xFF00FF00u);  // it keeps the frame it showed
    EXPECT_EQ(server.attached.size(), 1u);
}

TEST_F(ShmBufferPoolTest, HandsOutOnlyReleasedBuffersAndAgesEachShownOne)
{
    std::vector<Pool::Buffer*> shown;
    for (std::size_t i = 0; i < Pool::capacity; ++i)
        shown.push_back(&showFrame());
    EXPECT_EQ(pool.acquire(4, 3), nullptr);
    EXPECT_FALSE(pool.failed());  // all busy is not a failure: the caller waits
    for (std::size_t i = 0; i < Pool::capacity; ++i)
        EXPECT_EQ(shown[i]->age(), static_cast<int>(Pool::capacity - i)) << "buffer " << i;

    pool.released(shown[1]->handle());
    EXPECT_EQ(pool.acquire(4, 3), shown[1]);
    pool.released(shown[0]->handle());
    EXPECT_EQ(pool.acquire(4, 3), shown[0]);
}

TEST_F(ShmBufferPoolTest, ANewSizeRemakesAReleasedBufferAndLeavesBusyOnesAlone)
{
    Pool::Buffer& busy = showFrame();
    Pool::Buffer& released = showFrame();
    const int releasedHandle = released.handle();
    pool.released(releasedHandle);
    const int busyHandle = busy.handle();

    Pool::Buffer* resized = pool.acquire(8, 2);
    ASSERT_NE(resized, nullptr);
    EXPECT_NE(resized, &busy);
    EXPECT_EQ(resized->width(), 8);
    EXPECT_EQ(resized->pixels().size(), 16u);
    EXPECT_EQ(resized->age(), 0);  // never shown at this size
    EXPECT_EQ(busy.handle(), busyHandle);
    EXPECT_EQ(server.detached, std::vector<int>{releasedHandle});
}

TEST_F(ShmBufferPoolTest, AServerThatTakesNoMemoryLeavesThePoolFailed)
{
    server.refuse = true;
    EXPECT_EQ(pool.acquire(4, 3), nullptr);
    EXPECT_TRUE(pool.failed());
    server.refuse = false;
    EXPECT_NE(pool.acquire(4, 3), nullptr);
    EXPECT_FALSE(pool.failed());
}

}  // namespace
}  // namespace present

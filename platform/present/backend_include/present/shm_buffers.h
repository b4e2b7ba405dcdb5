// Shared-memory pixel buffers that a display server shows frames from: a few XRGB8888 buffers,
// each a memory file mapped here and written in place, and known to the server by a handle of its
// own (a wl_buffer on Wayland, a MIT-SHM segment on X11). A buffer belongs to the server from its
// submission until the server says it has done with it, so drawing goes only into a released one.
// Each buffer knows its age: how many frames ago it was last shown (0 when it has never been
// shown), for redrawing only what changed since. No other pixel formats, no sub-allocation from
// one big pool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace present {

// A memory file of width x height XRGB pixels, mapped here. The file descriptor lets a server map
// the same memory; it is closed once the server has it.
class SharedPixels {
public:
    SharedPixels() = default;
    ~SharedPixels() { destroy(); }
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;

    // Makes the memory; false (and nothing made) when it cannot be had.
    bool create(int width, int height);
    void closeFile();
    void destroy();

    int file() const { return fd_; }
    std::span<std::uint32_t> pixels() const { return {pixels_, bytes_ / 4}; }

private:
    int fd_ = -1;
    std::uint32_t* pixels_ = nullptr;
    std::size_t bytes_ = 0;
};

// A server's side of the buffers, which the pool is written against:
//   using Handle = ...;                            a default Handle names no buffer
//   Handle attach(int file, int width, int height); the server's buffer over the file, or Handle{}
//   void detach(Handle);                           gives the buffer up; a busy one stays shown
template <class Server>
class ShmBufferPool {
public:
    using Handle = typename Server::Handle;
    static constexpr std::size_t capacity = 3;

    class Buffer {
    public:
        Handle handle() const { return handle_; }
        int width() const { return width_; }
        int height() const { return height_; }
        int age() const { return age_; }
        // The pixels, rows width() apart.
        std::span<std::uint32_t> pixels() const { return memory_.pixels(); }

    private:
        friend class ShmBufferPool;

        SharedPixels memory_;
        Handle handle_{};
        int width_ = 0;
        int height_ = 0;
        int age_ = 0;
        bool busy_ = false;
    };

    // `server` must outlive the pool.
    explicit ShmBufferPool(Server& server) : server_(server) {}
    ~ShmBufferPool()
    {
        for (Buffer& buffer : buffers_)
            destroy(buffer);
    }
    ShmBufferPool(const ShmBufferPool&) = delete;
    ShmBufferPool& operator=(const ShmBufferPool&) = delete;

    // Finds a released buffer of this size, making one (in place of a released one of another
    // size) when there is none. nullptr when the server holds every buffer or no memory could be
    // had; failed() tells which.
    Buffer* acquire(int width, int height)
    {
        failed_ = false;
        Buffer* spare = nullptr;
        for (Buffer& buffer : buffers_) {
            if (buffer.busy_)
                continue;
            if (buffer.handle_ != Handle{} && buffer.width_ == width && buffer.height_ == height)
                return &buffer;
            if (!spare)
                spare = &buffer;  // an empty slot or a buffer of another size, remade below
        }
        if (!spare)
            return nullptr;
        if (create(*spare, width, height))
            return spare;
        failed_ = true;
        return nullptr;
    }
    bool failed() const { return failed_; }

    // As acquire(), but while the server holds every buffer, lets `takeEvents` handle the
    // server's messages until `deadline`, where a release may come, and tries again after each
    // turn. `takeEvents(deadline)` returns false to give up waiting (the program is asked to quit).
    template <class TimePoint, class TakeEvents>
    Buffer* acquireBefore(int width, int height, TimePoint deadline, TakeEvents&& takeEvents)
    {
        Buffer* buffer = acquire(width, height);
        while (!buffer && !failed_ && TimePoint::clock::now() < deadline && takeEvents(deadline))
            buffer = acquire(width, height);
        return buffer;
    }

    // Notes that the buffer went to the server: it is busy until released, and every buffer shown
    // before it is a frame older.
    void submitted(Buffer& buffer)
    {
        for (Buffer& other : buffers_) {
            if (other.age_ > 0)
                ++other.age_;
        }
        buffer.age_ = 1;
        buffer.busy_ = true;
    }

    // Notes that the server has done with the buffer of this handle.
    void released(Handle handle)
    {
        for (Buffer& buffer : buffers_) {
            if (buffer.handle_ == handle && handle != Handle{})
                buffer.busy_ = false;
        }
    }

private:
    bool create(Buffer& buffer, int width, int height)
    {
        destroy(buffer);
        if (!buffer.memory_.create(width, height))
            return false;
        buffer.handle_ = server_.attach(buffer.memory_.file(), width, height);
        buffer.memory_.closeFile();
        if (buffer.handle_ == Handle{}) {
            buffer.memory_.destroy();
            return false;
        }
        buffer.width_ = width;
        buffer.height_ = height;
        return true;
    }

    void destroy(Buffer& buffer)
    {
        if (buffer.handle_ != Handle{})
            server_.detach(std::exchange(buffer.handle_, Handle{}));
        buffer.memory_.destroy();
        buffer.width_ = buffer.height_ = buffer.age_ = 0;
        buffer.busy_ = false;
    }

    Server& server_;
    std::array<Buffer, capacity> buffers_;
    bool failed_ = false;
};

}  // namespace present

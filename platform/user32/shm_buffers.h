// Shared-memory pixel buffers for a Wayland surface: a few wl_shm XRGB8888 buffers, each mapped
// here and written in place. A buffer belongs to the compositor from its commit until its release
// event, so drawing goes only into a released one. Each buffer knows its age: how many frames ago
// it was last shown (0 when it has never been shown), for redrawing only what changed since. No
// other pixel formats, no sub-allocation from one big pool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct wl_buffer;
struct wl_shm;

namespace user32 {

class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // Makes a buffer of this size; false (and an empty buffer) when memory cannot be had.
    bool create(wl_shm* shm, int width, int height);
    // Gives the buffer up; the compositor may still show a busy one, whose pixels stay unchanged.
    void destroy();

    bool exists() const { return buffer_ != nullptr; }
    bool busy() const { return busy_; }
    bool fits(int width, int height) const { return width_ == width && height_ == height; }
    int width() const { return width_; }
    int height() const { return height_; }
    int age() const { return age_; }
    wl_buffer* handle() const { return buffer_; }
    // The pixels, rows width() apart.
    std::span<std::uint32_t> pixels() const { return {pixels_, bytes_ / 4}; }

private:
    friend class ShmBufferPool;
    static void onRelease(void* data, wl_buffer* buffer);

    wl_buffer* buffer_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    std::size_t bytes_ = 0;
    int width_ = 0;
    int height_ = 0;
    int age_ = 0;
    bool busy_ = false;
};

class ShmBufferPool {
public:
    static constexpr std::size_t capacity = 3;

    // `shm` must outlive the pool. Release events are dispatched on the queue of its proxy.
    explicit ShmBufferPool(wl_shm* shm) : shm_(shm) {}

    // Finds a released buffer of this size, making one (in place of a released one of another
    // size) when there is none. nullptr when the compositor holds every buffer or no memory could
    // be had; failed() tells which.
    ShmBuffer* acquire(int width, int height);
    bool failed() const { return failed_; }

    // Notes that the buffer was committed: it is busy until released, and every buffer shown
    // before it is a frame older.
    void submitted(ShmBuffer& buffer);

    // The buffer's place in the pool, 0 to capacity - 1.
    std::size_t slotOf(const ShmBuffer& buffer) const
    {
        return static_cast<std::size_t>(&buffer - buffers_.data());
    }

private:
    wl_shm* shm_;
    std::array<ShmBuffer, capacity> buffers_;
    bool failed_ = false;
};

}  // namespace user32

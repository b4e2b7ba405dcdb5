/*
 * Backs window frames with memory shared between this process and the compositor. A frame goes
 * through acquire(), drawing into the buffer's pixels, the caller's commit and then submitted(),
 * which marks the buffer busy. The release event clears that mark, and the next acquire() may hand
 * the buffer out again.
 */
#include "shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <utility>

namespace user32 {
namespace {

// Makes an anonymous shared-memory file of `bytes` bytes; -1 on failure.
int makeSharedFile(std::size_t bytes)
{
    const int fd = memfd_create("coneview-pixels", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

}  // namespace

ShmBuffer::~ShmBuffer()
{
    destroy();
}

bool ShmBuffer::create(wl_shm* shm, int width, int height)
{
    destroy();
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = makeSharedFile(bytes);
    if (fd < 0)
        return false;
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory
    // The mapping and the pool's own descriptor keep the memory alive without this one.
    close(fd);
    // Wayland keeps the pointer to the listener, so it must outlive this call.
    static constexpr wl_buffer_listener listener = {.release = &ShmBuffer::onRelease};
    wl_buffer_add_listener(buffer_, &listener, this);
    // Members are set only once nothing can fail any more, so a failed create() leaves the empty
    // state made by destroy().
    pixels_ = static_cast<std::uint32_t*>(mapping);
    bytes_ = bytes;
    width_ = width;
    height_ = height;
    age_ = 0;
    busy_ = false;
    return true;
}

void ShmBuffer::destroy()
{
    if (!buffer_)
        return;
    wl_buffer_destroy(std::exchange(buffer_, nullptr));
    munmap(std::exchange(pixels_, nullptr), std::exchange(bytes_, 0));
    width_ = height_ = age_ = 0;
    busy_ = false;
}

void ShmBuffer::onRelease(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

ShmBuffer* ShmBufferPool::acquire(int width, int height)
{
    failed_ = false;
    ShmBuffer* spare = nullptr;
    // A fitting buffer wins even when a spare was found earlier, so a buffer is remade only when
    // no released one fits.
    for (ShmBuffer& buffer : buffers_) {
        if (buffer.busy())
            continue;
        if (buffer.exists() && buffer.fits(width, height))
            return &buffer;
        if (!spare)
            spare = &buffer;  // an empty slot or a buffer of another size, remade below
    }
    if (!spare)
        return nullptr;
    if (spare->create(shm_, width, height))
        return spare;
    failed_ = true;
    return nullptr;
}

void ShmBufferPool::submitted(ShmBuffer& buffer)
{
    // Ages 1, 2, 0 become 2, 3, 1 when the third buffer is submitted; never-shown buffers stay at
    // 0.
    for (ShmBuffer& other : buffers_) {
        if (other.age_ > 0)
            ++other.age_;
    }
    buffer.age_ = 1;
    buffer.busy_ = true;
}

}  // namespace user32

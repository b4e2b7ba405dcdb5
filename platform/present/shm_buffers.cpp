#include <present/shm_buffers.h>

#include <sys/mman.h>
#include <unistd.h>

namespace present {

bool SharedPixels::create(int width, int height)
{
    destroy();
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    fd_ = memfd_create("coneview-pixels", MFD_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
        destroy();
        return false;
    }
    // Every page is written at once, for the whole first frame: mapping them all in one call costs
    // less than a fault for each.
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (mapping == MAP_FAILED) {
        destroy();
        return false;
    }
    pixels_ = static_cast<std::uint32_t*>(mapping);
    bytes_ = bytes;
    return true;
}

void SharedPixels::closeFile()
{
    if (fd_ >= 0)
        close(std::exchange(fd_, -1));
}

void SharedPixels::destroy()
{
    closeFile();
    if (pixels_)
        munmap(std::exchange(pixels_, nullptr), std::exchange(bytes_, 0));
}

}  // namespace present

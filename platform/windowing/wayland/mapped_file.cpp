/*
 * Holds a read-only mapping for the object's lifetime, or an empty span.
 */
#include "mapped_file.h"

#include <sys/mman.h>

namespace windowing {

MappedFile::MappedFile(int file, std::size_t bytes)
{
    // mmap refuses a length of 0.
    if (bytes == 0)
        return;
    void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, file, 0);
    if (mapping == MAP_FAILED)
        return;
    data_ = static_cast<const std::uint8_t*>(mapping);
    size_ = bytes;
}

MappedFile::~MappedFile()
{
    if (data_)
        munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace windowing

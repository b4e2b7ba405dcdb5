/*
 * Owns read-only private mappings that are released exactly once, and opens user files into them
 * by checking the opened descriptor first, so that a caller gets a state and a possibly empty span
 * of bytes.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace windowing {

MappedFile::MappedFile(int file, std::size_t bytes)
{
    // mmap fails on a length of 0, so an empty file simply keeps the null data and zero size of an
    // unmapped object.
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

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // The mapping held before passes to `other`, whose destructor unmaps it.
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

UserFile mapUserFile(const std::string& path, std::size_t largest)
{
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return {};
    struct stat status {};
    UserFile found;
    // The descriptor is examined, not the path, so the file checked is the one mapped even if the
    // path is replaced meanwhile.
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        found.state = UserFileState::notRegular;
    } else {
        // The bound applies before narrowing to size_t: a 3 MiB file with a 1 MiB bound is
        // tooLarge with 1 MiB mapped.
        const auto size = static_cast<std::uint64_t>(status.st_size);
        found.state = size > largest ? UserFileState::tooLarge : UserFileState::read;
        found.mapped =
            MappedFile(file, static_cast<std::size_t>(std::min<std::uint64_t>(size, largest)));
    }
    close(file);
    return found;
}

std::string whyUnread(UserFileState state, std::size_t largest)
{
    switch (state) {
    case UserFileState::missing:
        return "cannot be opened";
    case UserFileState::notRegular:
        return "is not a regular file";
    case UserFileState::tooLarge: {
        // A bound of 8388608 reads "8 MiB", 65536 reads "64 KiB".
        constexpr std::size_t mebibyte = std::size_t{1} << 20;
        return "is larger than " + (largest % mebibyte == 0
                                        ? std::to_string(largest / mebibyte) + " MiB"
                                        : std::to_string(largest >> 10) + " KiB");
    }
    case UserFileState::read:
        break;
    }
    return {};
}

}  // namespace windowing

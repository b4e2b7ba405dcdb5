// Bytes of an open file mapped for reading, unmapped when they go: only the pages read are paged
// in. The Wayland driver reads the compositor's keymap and the cursor theme's files this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace windowing {

class MappedFile {
public:
    // Maps the first `bytes` bytes of `file`, which may be closed afterwards; none where `bytes` is
    // 0 or the file cannot be mapped.
    MappedFile(int file, std::size_t bytes);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace windowing

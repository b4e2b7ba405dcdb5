// Bytes of a file mapped for reading, unmapped when they go: only the pages read are paged in. The
// Wayland driver reads the compositor's keymap this way, and the files that the user's home or the
// system's folders hold (cursor themes, the title's font) through mapUserFile, which reads only
// regular files and never waits on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace windowing {

class MappedFile {
public:
    MappedFile() = default;
    // Maps the first `bytes` bytes of `file`, which may be closed afterwards; none where `bytes` is
    // 0 or the file cannot be mapped.
    MappedFile(int file, std::size_t bytes);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// What was found at a file's path.
enum class UserFileState {
    missing,     // it cannot be opened
    notRegular,  // a folder, a FIFO, a device or a socket: never read
    tooLarge,    // longer than the bound given; its first bytes, up to the bound, are mapped
    read,
};

struct UserFile {
    UserFileState state = UserFileState::missing;
    MappedFile mapped;
};

// Opens the file without blocking (a FIFO is not waited on) and maps at most its first `largest`
// bytes, where fstat finds a regular file.
UserFile mapUserFile(const std::string& path, std::size_t largest);

// Why a file in `state` was not read whole, for a line on stderr ("is not a regular file"); empty
// where it was.
std::string whyUnread(UserFileState state, std::size_t largest);

}  // namespace windowing

// What the X11 driver makes of an X error, as pure rules: the names X gives the request and the
// error ("PresentPixmap: BadWindow"), whether it means the window is gone, a request the window
// needs was refused, or something optional failed; and the requests a part of the driver sent, by
// sequence number, so that each part takes the errors of its own requests alone. Names come from
// a table of the requests this driver sends; any other is named by its numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace windowing {

// The extensions whose requests and errors are named.
enum class XExtension { shm, present, xfixes, randr, render, xkb, count };

// What one extension's requests and errors carry on a connection: its major opcode, and the code
// of its first error. Both 0 where the server lacks it.
struct XExtensionCodes {
    std::uint8_t major = 0;
    std::uint8_t firstError = 0;
};
using XExtensionTable = std::array<XExtensionCodes, static_cast<std::size_t>(XExtension::count)>;

// An error as the server sends it: the code, and the request it answers.
struct XError {
    std::uint8_t code;
    std::uint8_t major;
    std::uint16_t minor;  // an extension's request; unused for core ones
};

// The request's and the error's names, as "PresentPixmap: BadWindow".
std::string describeXError(const XExtensionTable& extensions, const XError& error);

enum class XErrorMeaning {
    windowGone,  // the window or drawable no longer exists
    refused,     // a request the window needs to show its pixels failed
    optional,    // something the program runs on without (a property, an event selection)
};
XErrorMeaning meaningOf(const XExtensionTable& extensions, const XError& error);

// The sequence numbers of the requests one part of the driver sent, as runs of consecutive
// numbers (one part's requests mostly follow each other), until the server has handled them.
class SentRequests {
public:
    void sent(std::uint32_t sequence);
    // Whether the request of this sequence number is one of those sent and not yet forgotten.
    bool owns(std::uint32_t sequence) const;
    // Forgets the requests before this one: the server has sent whatever it had to say of them.
    void handledBefore(std::uint32_t sequence);

private:
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
    };
    std::vector<Run> runs_;  // oldest first
};

}  // namespace windowing

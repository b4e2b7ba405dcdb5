#include <diagnostics.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace diagnostics {
namespace {

// Whether the byte continues a UTF-8 character begun before it.
bool continuesCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Whether the byte is a control character of ASCII.
bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// A line being gathered in a buffer of its own size, so that it needs no allocation.
class Line {
public:
    void append(std::string_view text)
    {
        const std::size_t room = bytes_.size() - 1 - size_;  // one byte stays for the newline
        const std::size_t taken = std::min(text.size(), room);
        std::copy_n(text.data(), taken, bytes_.data() + size_);
        size_ += taken;
        cut_ = cut_ || taken < text.size();
    }

    // Ends the line and writes it; a line that was cut ends with "...".
    void write()
    {
        if (cut_)
            std::copy_n("...", 3, bytes_.data() + size_ - 3);
        bytes_[size_++] = '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes_.data(), size_);
    }

private:
    std::array<char, lineLimit> bytes_;
    std::size_t size_ = 0;
    bool cut_ = false;
};

}  // namespace

std::string echo(std::string_view value)
{
    std::size_t kept = value.size();
    if (kept > echoLimit) {
        kept = echoLimit;
        while (kept > 0 && continuesCharacter(value[kept]))
            --kept;
    }
    std::string echoed(value.substr(0, kept));
    std::ranges::replace_if(echoed, isControl, '?');
    if (kept < value.size())
        echoed += "...";
    return echoed;
}

void writeLine(std::string_view prefix, std::initializer_list<std::string_view> parts)
{
    Line line;
    line.append(prefix);
    line.append(": ");
    for (const std::string_view part : parts)
        line.append(part);
    line.write();
}

void say(std::initializer_list<std::string_view> parts)
{
    writeLine(program_invocation_short_name, parts);
}

void leave(std::initializer_list<std::string_view> parts)
{
    say(parts);
    _exit(1);
}

bool debugFromSetting(const char* value, std::string& problem)
{
    const std::string_view setting = value ? value : "";
    if (setting == "1")
        return true;
    if (!setting.empty() && setting != "0")
        problem = "CONEVIEW_DEBUG=" + echo(setting) + " is not understood (1 or 0); it is ignored";
    return false;
}

bool debugging()
{
    // Static: read once, so that every layer gets one answer and a bad value is said once.
    static const bool debug = [] {
        std::string problem;
        const bool on = debugFromSetting(std::getenv("CONEVIEW_DEBUG"), problem);
        if (!problem.empty())
            say({problem});
        return on;
    }();
    return debug;
}

}  // namespace diagnostics

// The program's lines on stderr, as every layer writes them: one line for each thing worth
// saying, "<program>: <what>", in a single write(), so that lines from a failure never mix and a
// value from outside (a setting, a path, a server's resource) never makes a line long. Also
// CONEVIEW_DEBUG, the one setting that asks for what goes wrong unseen to be said. No log file,
// no levels, no colours.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace diagnostics {

// The most bytes of an outside value that a line echoes.
constexpr std::size_t echoLimit = 60;
// The most bytes of a whole line, its newline included; what is beyond is cut.
constexpr std::size_t lineLimit = 1024;

// `value` as a line echoes it: at most echoLimit bytes, cut on a character's boundary and ended
// with "..." where it was longer, its control characters (a newline would start another line)
// written as '?'.
std::string echo(std::string_view value);

// Writes "<prefix>: <parts>" and a newline on stderr in one write(), cut at lineLimit. Allocates
// nothing, so it may be called wherever a failure is noticed.
void writeLine(std::string_view prefix, std::initializer_list<std::string_view> parts);
// Writes the line under the program's own name.
void say(std::initializer_list<std::string_view> parts);
// Writes the line under the program's own name and ends the process with status 1 at once:
// clean-up could hang on what failed.
[[noreturn]] void leave(std::initializer_list<std::string_view> parts);

// Whether a CONEVIEW_DEBUG value asks for the lines of debugging: "1" does; unset, empty and "0"
// do not; anything else does not either, and `problem` says so.
bool debugFromSetting(const char* value, std::string& problem);
// Whether CONEVIEW_DEBUG=1 is set for this process: read once, a value not understood said once.
bool debugging();

}  // namespace diagnostics

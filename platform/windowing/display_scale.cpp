#include "display_scale.h"

#include <diagnostics.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace windowing {
namespace {

// The dots per inch of a desktop at scale 1.
constexpr double baseDpi = 96;

// Whether the character separates words in a resource line.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    // A carriage return is dropped only at the end, where lines ending in CR LF leave one.
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The whole of `text` as a finite number; nothing where it is not one.
std::optional<double> number(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first unusable character, so "96dpi" is refused by the end check.
    // from_chars also accepts "inf" and "nan", which the last test refuses.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A side of a size from its exact length: rounded, at least 1 and at most what an int holds.
int sizeSide(double length)
{
    // Clamping happens while the value is still a double, because converting one that an int
    // cannot hold is undefined.
    return static_cast<int>(
        std::clamp(std::round(length), 1.0, double{std::numeric_limits<int>::max()}));
}

bool inRange(double scale)
{
    return smallestScale <= scale && scale <= largestScale;
}

// What the value of Xft.dpi, as written, says of the scale.
ScaleReading scaleFromDpi(std::string_view value)
{
    const std::optional<double> dpi = number(value);
    if (dpi && inRange(*dpi / baseDpi))
        return {*dpi / baseDpi, {}};
    return {std::nullopt, "Xft.dpi is \"" + diagnostics::echo(value) +
                              "\" in the X resources, which is no dots per inch from 48 to 384"};
}

}  // namespace

ScaleReading scaleFromResources(std::string_view resources)
{
    constexpr std::string_view name = "Xft.dpi";
    while (!resources.empty()) {
        // find() gives npos on a last line without a newline; the minimum turns that into the rest
        // of the text.
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        std::string_view line = trimmed(resources.substr(0, end));
        resources.remove_prefix(std::min(end + 1, resources.size()));
        if (!line.starts_with(name))
            continue;
        line = trimmed(line.substr(name.size()));
        // A longer name that merely begins with Xft.dpi has no colon here and is passed over. The
        // first real entry decides, even when its value is unusable.
        if (line.starts_with(':'))
            return scaleFromDpi(trimmed(line.substr(1)));
    }
    return {};
}

ScaleReading scaleFromSetting(std::string_view value)
{
    if (const std::optional<double> scale = number(trimmed(value)); scale && inRange(*scale))
        return {*scale, {}};
    return {std::nullopt, "CONEVIEW_SCALE is \"" + diagnostics::echo(value) +
                              "\", which is no scale from 0.5 to 4; it is ignored"};
}

std::optional<double> scaleSetting()
{
    // Static: read once, so that every window and driver takes one scale.
    static const std::optional<double> setting = [] {
        const char* value = std::getenv("CONEVIEW_SCALE");
        if (!value || !*value)
            return std::optional<double>{};
        ScaleReading reading = scaleFromSetting(value);
        if (!reading.problem.empty())
            reportScaleProblem(reading.problem);
        return reading.scale;
    }();
    return setting;
}

void reportScaleProblem(std::string_view problem)
{
    // Static: X resources are read again at each change; a scale not taken is said once.
    static bool reported = false;
    if (std::exchange(reported, true))
        return;
    diagnostics::say({problem});
}

int toDevice(int units, double scale)
{
    // Halves round away from zero: 3 units at 1.5 give 5, and -3 give -5. Unlike the sizes below,
    // the result has no minimum of 1.
    return static_cast<int>(std::lround(units * scale));
}

ClientSize toDevice(ClientSize units, double scale)
{
    return {sizeSide(units.width * scale), sizeSide(units.height * scale)};
}

ClientSize toUnits(ClientSize devicePixels, double scale)
{
    // Rounding makes the way back inexact: 100 pixels at 1.5 become 67 units, which convert to 101
    // pixels.
    return {sizeSide(devicePixels.width / scale), sizeSide(devicePixels.height / scale)};
}

}  // namespace windowing

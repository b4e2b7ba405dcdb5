// The fuzz targets' shared helpers.
#include "fuzz_support.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzz {

// The final 1 in each call replaces a value already in the environment, so settings inherited from
// the shell cannot change a run.
void useHeadlessDisplay()
{
    setenv("CONEVIEW_WINDOW_SYSTEM", "headless", 1);
    setenv("CONEVIEW_PRESENT_INTERVAL", "immediate", 1);
}

// Unlike assert, this check stays in builds that define NDEBUG.
void require(bool holds, const char* rule)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", rule);
    std::abort();
}

// The first draw picks the kind: 0 to 3 select one awkward case each, and 4 to 7, half the range,
// give ordinary values. Once the input runs out, both draws yield their lowest choice, so the
// result is 0.0f.
float awkwardFloat(FuzzedDataProvider& input)
{
    using limits = std::numeric_limits<float>;
    // min() is the smallest positive normal float, not the most negative one, which is lowest().
    static constexpr std::array<float, 16> specials = {0.0f,
                                                       -0.0f,
                                                       1.0f,
                                                       -1.0f,
                                                       0.5f,
                                                       100.0f,
                                                       1e-7f,
                                                       -1e-7f,
                                                       1e30f,
                                                       -1e30f,
                                                       limits::max(),
                                                       limits::lowest(),
                                                       limits::min(),
                                                       limits::denorm_min(),
                                                       limits::infinity(),
                                                       -limits::infinity()};
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return input.PickValueInArray(specials);
    case 1:
        return limits::quiet_NaN();
    case 2:
        // Reinterprets the bits rather than converting the number, so 0x3F800000 gives 1.0f.
        return std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>());
    case 3:
        return input.ConsumeFloatingPointInRange(-1e6f, 1e6f);
    default:
        // Hundredths from -20 to 20: 150 becomes 1.5f.
        return static_cast<float>(input.ConsumeIntegralInRange(-2000, 2000)) / 100.0f;
    }
}

}  // namespace fuzz

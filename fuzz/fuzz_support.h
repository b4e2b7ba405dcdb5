// What the fuzz targets share: the environment that keeps them headless and immediate, a check that
// ends the run when a contract is broken, and a picker of the floats that break arithmetic.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

namespace fuzz {

// Chooses the headless window system and immediate presentation; call before any window exists.
void useHeadlessDisplay();

// Aborts with the rule on stderr unless it holds; libFuzzer then keeps the input as a crash.
void require(bool holds, const char* rule);

// A float that is mostly small and ordinary, and often NaN, an infinity, a denormal, a signed zero,
// huge or tiny, or any bit pattern at all.
float awkwardFloat(FuzzedDataProvider& input);

}  // namespace fuzz

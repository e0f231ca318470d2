#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

namespace tarvo
{
/** Folds a dotted version ("1.2.3") into one integer, 256 per step, so that
    two versions compare as integers. Pieces are trimmed, empty ones dropped,
    each counts its leading decimal integer (0 without digits), and the sum
    wraps in 32 bits: "1.0.0" gives 65536, "1.0" gives 256, "2beta" gives 2. */
std::int32_t versionStringToInt(const juce::String& version);
} // namespace tarvo

/*
 * Maps an index to a well-spread, bright, opaque hue by golden-ratio steps.
 */
#include "util/image/GoldenRatioColour.h"

#include <cmath>

namespace tarvo
{
juce::Colour goldenRatioColour(int index)
{
    const auto hue = std::fmod(index * 0.618033988749895, 1.0);
    return juce::Colour::fromHSV(static_cast<float>(hue), 0.8f, 0.95f, 1.0f);
}
} // namespace tarvo

#pragma once

#include <cmath>
#include <juce_core/juce_core.h>
#include <limits>
#include <optional>

namespace tarvo
{
/** One parameter's value in user units, as programs store it. */
struct ParamState
{
    juce::String uid;
    float value = 0.0f;
};

/** A "val" read from a state chunk or program file as a user value, or
    nothing: a value that is not a number would reach the signal path
    unclamped, and one beyond the float range is no float at all (narrowing
    it is undefined); both are skipped. */
inline std::optional<float> userValueOf(double storedValue) noexcept
{
    if (!std::isfinite(storedValue) ||
        std::abs(storedValue) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(storedValue);
}
} // namespace tarvo

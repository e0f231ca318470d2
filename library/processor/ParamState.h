#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** One parameter's value in user units, as programs store it. */
struct ParamState
{
    juce::String uid;
    float value = 0.0f;
};
} // namespace tarvo

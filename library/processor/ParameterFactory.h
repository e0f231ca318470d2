#pragma once

#include "processor/Parameter.h"
#include "processor/SmoothingType.h"

#include <memory>

namespace tarvo
{
/** Makes the parameter class that a smoothing choice asks for: a plain
    Parameter without smoothing time, a smoothed one otherwise. Null when the
    smoothing type is unknown. */
std::unique_ptr<Parameter> createParameter(TarvoProcessor& owner, const juce::String& uid,
                                           const juce::String& name, const juce::String& shortName,
                                           const juce::String& label,
                                           const juce::NormalisableRange<float>& range, float defaultValue,
                                           SmoothingType smoothing, Parameter::TextFunction textFunction);
} // namespace tarvo

#include "processor/ParameterFactory.h"

namespace tarvo
{
std::unique_ptr<Parameter> createParameter(TarvoProcessor& owner, const juce::String& uid,
                                           const juce::String& name, const juce::String& shortName,
                                           const juce::String& label, const juce::NormalisableRange<float>& range,
                                           float defaultValue, SmoothingType smoothing,
                                           Parameter::TextFunction textFunction)
{
    if (smoothing.time <= 0.0f)
        return std::make_unique<Parameter>(owner, uid, name, shortName, label, range, defaultValue,
                                           std::move(textFunction));

    // Smoothed parameters come with their own classes; until then, none.
    return nullptr;
}
} // namespace tarvo

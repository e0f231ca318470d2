/*
 * Chooses the parameter class for a smoothing choice. A time that is not positive gives a plain
 * Parameter. A linear or eased type gives the matching smoothed subclass, whose smoother time is
 * set from the choice. Any other type with a positive time gives null, which the caller must
 * check.
 */
#include "processor/ParameterFactory.h"

#include "processor/SmoothedParameter.h"

namespace tarvo
{
std::unique_ptr<Parameter> createParameter(TarvoProcessor& owner, const juce::String& uid,
                                           const juce::String& name, const juce::String& shortName,
                                           const juce::String& label,
                                           const juce::NormalisableRange<float>& range, float defaultValue,
                                           SmoothingType smoothing, Parameter::TextFunction textFunction)
{
    // Written so that a time that is not a number also means no smoothing.
    if (!(smoothing.time > 0.0f))
        return std::make_unique<Parameter>(owner, uid, name, shortName, label, range, defaultValue,
                                           std::move(textFunction));

    if (smoothing.type == SmoothingType::linear)
    {
        // The smoother's time is set only after construction, from the same choice.
        auto parameter = std::make_unique<LinearSmoothedParameter>(owner, uid, name, shortName, label, range,
                                                                   defaultValue, std::move(textFunction));
        parameter->getSmoother().setTime(smoothing.time);
        return parameter;
    }

    if (smoothing.type == SmoothingType::eased)
    {
        auto parameter = std::make_unique<EasedSmoothedParameter>(owner, uid, name, shortName, label, range,
                                                                  defaultValue, std::move(textFunction));
        parameter->getSmoother().setTime(smoothing.time);
        return parameter;
    }

    // Reached only with a positive time and a type that is neither linear nor eased.
    return nullptr;
}
} // namespace tarvo

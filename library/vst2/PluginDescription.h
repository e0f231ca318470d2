#pragma once

#include "vst2/Vst2Abi.h"

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

namespace tarvo::vst2
{
/** What a product tells our client about itself: identity towards the host,
    its fixed channel layout and how to make its processor. */
struct PluginDescription
{
    juce::String effectName;
    juce::String vendorName;
    juce::String productName;
    int32_t uniqueId = 0;
    int32_t version = 0;
    intptr_t category = PlugCategory::effect;
    int numInputs = 2;
    int numOutputs = 2;
    juce::StringArray inputPinLabels;  // optional, one per input
    juce::StringArray outputPinLabels; // optional, one per output

    /** True when processBlock only reads the channels beyond the outputs
        (input-only channels). The client then hands it the host's input
        buffers directly instead of copying them. */
    bool inputOnlyChannelsAreReadOnly = false;

    std::function<juce::AudioProcessor*()> createProcessor;
};
} // namespace tarvo::vst2

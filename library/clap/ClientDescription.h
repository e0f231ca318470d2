#pragma once

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <string>
#include <vector>

namespace tarvo::clap
{
/** What a product tells our CLAP client about itself: identity towards the
    host and how to make its processor. The processor takes A as a stereo
    main input and B as a stereo side-chain (its buffer holds A on channels 0
    and 1, B on 2 and 3) and writes one stereo output. */
struct ClientDescription
{
    std::string id; // reverse-domain form
    std::string name;
    std::string vendor;
    std::string url;
    std::string version;
    std::string description;
    std::vector<std::string> features;

    std::string mainInputName = "A";
    std::string sideChainName = "B";
    std::string outputName = "Output";
    /** Also offers one four-channel main input (A on 1-2, B on 3-4), for hosts that route four
     * channels but no side-chain. */
    bool offerFourChannelInput = true;

    std::function<juce::AudioProcessor*()> createProcessor;
};
} // namespace tarvo::clap

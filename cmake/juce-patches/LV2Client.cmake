# Changes to JUCE 7.0.5's LV2 wrapper (LV2/juce_LV2_Client.cpp), applied by
# tarvo_patched_copy: each call replaces every occurrence of its first text.

# Our processors' interfaces, used below.
tarvo_juce_patch([=[#include <juce_audio_processors/format_types/juce_LV2Common.h>
]=] [=[#include <juce_audio_processors/format_types/juce_LV2Common.h>
#include "processor/HostSwitches.h"
#include "processor/OutOfPlaceProcessor.h"
]=])

# The buffer is resized to every block keeping its content, and a block
# longer than the one before then allocates on the audio thread (hosts cut
# blocks at automation and loop points). The content is overwritten by the
# inputs right after, so it is resized without keeping it, which reuses the
# memory allocated for the largest block.
tarvo_juce_patch(
  [=[audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);]=]
  [=[audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);]=])

# Hosts keep their own copy of each parameter (a patch property) and learn
# the plug-in's values only from what it sends: after instantiation, a state
# restore or a program change every value is sent on the notification port
# with the next block, or hosts show defaults while the plug-in plays others.
tarvo_juce_patch([=[    struct Options
    {]=] [=[    /** Marks every parameter to be sent to the host with the next block. Any thread. */
    void announceAll() noexcept
    {
        for (size_t index = 0; index < indexToUridMap.size(); ++index)
            if (auto* param = legacyParameters.getParamForIndex ((int) index))
                stateCache.setValueAndBits (index, param->getValue(), newClientValue);
    }

    struct Options
    {]=])
tarvo_juce_patch([=[    void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}]=]
  [=[    void audioProcessorChanged (AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            announceAll();
    }]=])
tarvo_juce_patch([=[        prepare (sampleRate, (int) maxBlockSize);
]=] [=[        prepare (sampleRate, (int) maxBlockSize);
        parameters.announceAll();
]=])
tarvo_juce_patch([=[            processor->setCurrentProgram (programIndex);
]=] [=[            processor->setCurrentProgram (programIndex);
            parameters.announceAll();
]=])
tarvo_juce_patch([=[        processor->setStateInformation (block.getData(), (int) block.getSize());
]=] [=[        processor->setStateInformation (block.getData(), (int) block.getSize());
        parameters.announceAll();
]=])

# Two-state parameters name their two states. lv2:toggled and
# lv2:enumeration are properties of ports, not of parameters, and a range of
# atom:Bool (what hosts draw as a switch) would change the type of the values
# that projects already hold: their automation would no longer play.
tarvo_juce_patch([=[            if (param.isDiscrete() && 2 <= numSteps && numSteps < stepLimit)]=]
  [=[            if (const auto states = tarvo::switchStates (param))
            {
                os << " ;\n"
                      "\tlv2:scalePoint [\n"
                      "\t\trdfs:label \"" << states->offText << "\" ;\n"
                      "\t\trdf:value " << states->offValue << " ;\n"
                      "\t] , [\n"
                      "\t\trdfs:label \"" << states->onText << "\" ;\n"
                      "\t\trdf:value " << states->onValue << " ;\n"
                      "\t]";
            }
            else if (param.isDiscrete() && 2 <= numSteps && numSteps < stepLimit)]=])

# A processor that reads the host's buffers directly is given them, without
# the copies into the wrapper's buffer and back: for a light signal path the
# copies cost as much as the processing. Only when no output shares memory
# with another output or a different input, and every port is connected.
tarvo_juce_patch([=[        for (auto i = 0, end = processor->getTotalNumInputChannels(); i < end; ++i)
            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());
]=] [=[        processesDirectly = canProcessDirectly (numSteps);

        if (! processesDirectly)
            for (auto i = 0, end = processor->getTotalNumInputChannels(); i < end; ++i)
                audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());
]=])
tarvo_juce_patch([=[processor->processBlock (audio, midi);]=] [=[processBlockOrDirectly (numSteps);]=])
tarvo_juce_patch([=[            if (dst != nullptr)
                std::copy]=] [=[            if (dst != nullptr && ! processesDirectly)
                std::copy]=])
tarvo_juce_patch([=[    void deactivate() {}
]=] [=[    void deactivate() {}

    bool canProcessDirectly (uint32_t numSteps) noexcept
    {
        const auto numIns = processor->getTotalNumInputChannels();
        const auto numOuts = processor->getTotalNumOutputChannels();

        if (outOfPlace == nullptr || numSteps == 0 || (size_t) numIns > directInputs.size()
            || (size_t) numOuts > directOutputs.size())
            return false;

        // A disabled plug-in without a bypass parameter is bypassed by JUCE's own path.
        if (! ports.isEnabled() && processor->getBypassParameter() == nullptr)
            return false;

        for (auto i = 0; i < numIns; ++i)
            if ((directInputs[(size_t) i] = ports.getBufferForAudioInput (i)) == nullptr)
                return false;

        for (auto out = 0; out < numOuts; ++out)
        {
            if ((directOutputs[(size_t) out] = ports.getBufferForAudioOutput (out)) == nullptr)
                return false;

            for (auto other = 0; other < out; ++other)
                if (directOutputs[(size_t) other] == directOutputs[(size_t) out])
                    return false;

            for (auto in = 0; in < numIns; ++in)
                if (in != out && directInputs[(size_t) in] == directOutputs[(size_t) out])
                    return false;
        }

        return true;
    }

    void processBlockOrDirectly (uint32_t numSteps) noexcept
    {
        if (processesDirectly)
            outOfPlace->processOutOfPlace (directInputs.data(), directOutputs.data(), (int) numSteps);
        else
            processor->processBlock (audio, midi);
    }
]=])
tarvo_juce_patch([=[    std::atomic<bool> shouldSendStateChange { false };
]=] [=[    std::atomic<bool> shouldSendStateChange { false };
    tarvo::OutOfPlaceProcessor* const outOfPlace = dynamic_cast<tarvo::OutOfPlaceProcessor*> (processor.get());
    // The host's buffers for this block, when they are used directly: audio thread only.
    std::vector<const float*> directInputs = std::vector<const float*> ((size_t) processor->getTotalNumInputChannels());
    std::vector<float*> directOutputs = std::vector<float*> ((size_t) processor->getTotalNumOutputChannels());
    bool processesDirectly = false;
]=])

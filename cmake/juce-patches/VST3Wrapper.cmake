# Changes to JUCE 7.0.5's VST3 wrapper (VST3/juce_VST3_Wrapper.cpp), applied
# by tarvo_patched_copy. The copy is compiled from the build folder, with
# JUCE's VST3 folder on the include path for its relative includes.

# Our processors' interfaces, used below.
tarvo_juce_patch([=[#include <juce_audio_processors/format_types/juce_VST3Common.h>
]=] [=[#include <juce_audio_processors/format_types/juce_VST3Common.h>
#include "processor/HostSwitches.h"
#include "processor/OutOfPlaceProcessor.h"
]=])

# Two-state parameters are switches: one step, shown and typed as their
# states' texts. JUCE's own parameters keep what it makes of them.
tarvo_juce_patch([=[            info.defaultNormalizedValue = param.getDefaultValue();
]=] [=[            if (tarvo::switchStates (param))
                info.stepCount = 1;

            info.defaultNormalizedValue = param.getDefaultValue();
]=])
tarvo_juce_patch([=[toString128 (result, param.getText ((float) value, 128));]=]
  [=[toString128 (result, tarvo::hostDisplayText (param, (float) value, 128));]=])
tarvo_juce_patch([=[outValueNormalized = param.getValueForText (getStringFromVstTChars (text));]=]
  [=[outValueNormalized = tarvo::hostValueForText (param, getStringFromVstTChars (text));]=])

# A processor that reads the host's buffers directly is given them, without
# the copies into the wrapper's buffer and back: for a light signal path the
# copies cost as much as the processing. Only for the layout the processor
# was made for (a stereo main input, a stereo side-chain that the host may
# switch off, a stereo output), and only when no output shares memory with
# another output or a different input; anything else goes JUCE's own way.
tarvo_juce_patch([=[        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]=] [=[        if constexpr (std::is_same_v<FloatType, float>)
            if (processDirectly (data))
                return;

        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]=])
tarvo_juce_patch([=[        bufferMapper.prepare (bufferSize);
]=] [=[        bufferMapper.prepare (bufferSize);
        outOfPlace = dynamic_cast<tarvo::OutOfPlaceProcessor*> (&p);
        silence.assign ((size_t) jmax (0, bufferSize), 0.0f);
]=])
tarvo_juce_patch([=[    ClientBufferMapper bufferMapper;
]=] [=[    ClientBufferMapper bufferMapper;
    // Set while the plug-in is not processing (setupProcessing/setActive).
    tarvo::OutOfPlaceProcessor* outOfPlace = nullptr;
    std::vector<float> silence; // B while the host has switched its bus off

    /** True when the block was processed straight from the host's buffers. */
    bool processDirectly (Vst::ProcessData& data) noexcept
    {
        const auto numSamples = (int) data.numSamples;

        if (outOfPlace == nullptr || numSamples <= 0 || (size_t) numSamples > silence.size()
            || data.numInputs < 1 || data.numOutputs < 1 || data.inputs == nullptr || data.outputs == nullptr)
            return false;

        // Bypassed through the wrapper's own parameter: JUCE's path.
        if (pluginInstance->getBypassParameter() == nullptr && comPluginInstance->getBypassParameter()->getValue() >= 0.5f)
            return false;

        const auto& inputMap = bufferMapper.getInputMap();
        const auto& outputMap = bufferMapper.getOutputMap();

        if (inputMap.size() != 2 || outputMap.size() != 1)
            return false;

        const auto isPlainStereo = [] (const DynamicChannelMapping& mapping)
        {
            return mapping.isClientActive() && mapping.size() == 2
                && mapping.getJuceChannelForVst3Channel (0) == 0 && mapping.getJuceChannelForVst3Channel (1) == 1;
        };

        const auto stereoBus = [] (Vst::AudioBusBuffers& bus) -> float**
        {
            if (bus.numChannels != 2 || bus.channelBuffers32 == nullptr
                || bus.channelBuffers32[0] == nullptr || bus.channelBuffers32[1] == nullptr)
                return nullptr;
            return bus.channelBuffers32;
        };

        if (! isPlainStereo (inputMap[0]) || ! inputMap[0].isHostActive()
            || ! isPlainStereo (inputMap[1]) || ! isPlainStereo (outputMap[0]) || ! outputMap[0].isHostActive())
            return false;

        auto** a = stereoBus (data.inputs[0]);
        auto** out = stereoBus (data.outputs[0]);

        if (a == nullptr || out == nullptr)
            return false;

        const float* inputs[4] { a[0], a[1], silence.data(), silence.data() };

        if (inputMap[1].isHostActive())
        {
            if (data.numInputs < 2)
                return false;

            auto** b = stereoBus (data.inputs[1]);

            if (b == nullptr)
                return false;

            inputs[2] = b[0];
            inputs[3] = b[1];
        }

        float* outputs[2] { out[0], out[1] };

        if (outputs[0] == outputs[1])
            return false;

        for (auto o = 0; o < 2; ++o)
            for (auto i = 0; i < 4; ++i)
                if (i != o && inputs[i] == outputs[o])
                    return false;

        const ScopedLock sl (pluginInstance->getCallbackLock());
        pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);

        if (pluginInstance->isSuspended())
        {
            FloatVectorOperations::clear (outputs[0], numSamples);
            FloatVectorOperations::clear (outputs[1], numSamples);
        }
        else
        {
            outOfPlace->processOutOfPlace (inputs, outputs, numSamples);
        }

        return true;
    }
]=])

#include "CambrelAudioProcessor.h"

#include "CambrelAudioProcessorEditor.h"
#include "CambrelIdentity.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
// The matching trim in force, kept with the host's project (not in programs).
const juce::Identifier trimProperty{"loudnessTrim"};
// Likewise the alignment in force: the offset of B in samples, and B's polarity.
const juce::Identifier offsetProperty{"alignOffset"};
const juce::Identifier invertedProperty{"alignInverted"};
} // namespace

CambrelAudioProcessor::BusesProperties CambrelAudioProcessor::buses()
{
    // Hosts that route by bus take A as the main input and B as a side-chain,
    // where a reference signal usually arrives. The buffer holds A on channels
    // 0 and 1 and B on 2 and 3 either way, as the VST 2 plug-in's four inputs do.
    const auto stereo = juce::AudioChannelSet::stereo();
    return BusesProperties()
        .withInput("A", stereo, true)
        .withInput("B", stereo, true)
        .withOutput("Output", stereo, true);
}

CambrelAudioProcessor::CambrelAudioProcessor()
    : tarvo::TarvoProcessor(cambrel::productInfo(), buses())
{
    ab = addExternalParameter(
        abUid, "A / B", {}, {}, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, {},
        [](const tarvo::Parameter&, float value) { return juce::String(value > 0.0f ? "B" : "A"); });
    level = addExternalParameter(levelUid, "Level", {}, "dB",
                                 juce::NormalisableRange<float>(-100.0f, 6.0f, 0.0f, 5.0f), 0.0f, {});
    // Registered after the first two, so their indices stay what projects and programs hold.
    match = addExternalParameter(
        matchUid, "Match", {}, {}, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, {},
        [](const tarvo::Parameter&, float value) { return juce::String(value > 0.0f ? "On" : "Off"); });
    align = addExternalParameter(
        alignUid, "Align", {}, {}, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, {},
        [](const tarvo::Parameter&, float value) { return juce::String(value > 0.0f ? "On" : "Off"); });
    // "Delta" where a host shows only plain ASCII names.
    delta = addExternalParameter(deltaUid, juce::String::fromUTF8("\xce\x94"), "Delta", {},
                                 juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, {},
                                 [](const tarvo::Parameter&, float value)
                                 { return juce::String(value > 0.0f ? "On" : "Off"); });
    keepOutOfPrograms(trimProperty);
    keepOutOfPrograms(offsetProperty);
    keepOutOfPrograms(invertedProperty);
}

CambrelAudioProcessor::~CambrelAudioProcessor() = default;

void CambrelAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // The parameters have no smoothers, so the base's prepareToPlay is not needed.
    gainA.reset(sampleRate, rampLengthSeconds);
    gainB.reset(sampleRate, rampLengthSeconds);
    blind.prepare(gainA.getRampLengthInSteps());
    measurement.prepare(sampleRate, samplesPerBlock);
    aligner.prepare(sampleRate, samplesPerBlock, gainA.getRampLengthInSteps(),
                    align->getUserValueInt() != 0 ? measurement.alignmentInForce() : tarvo::dsp::Alignment{});
}

void CambrelAudioProcessor::releaseResources() {}

void CambrelAudioProcessor::stateRestored()
{
    // A state or program load sets the values without telling the parameters'
    // listeners. LV2 hosts learn values only through the wrapper's messages,
    // which follow those listeners; the other formats ask for the values.
    if (wrapperType == wrapperType_LV2)
        for (auto* parameter : getPluginParameters())
            parameter->sendValueChangedMessageToListeners(parameter->getValue());

    // A reopened project plays with the trim it was saved with from its first block.
    if (state.isValid() && state.hasProperty(trimProperty))
        measurement.restoreTrim(static_cast<float>(static_cast<double>(state.getProperty(trimProperty))));
    // And aligned from its first block.
    if (state.isValid() && align->getUserValueInt() != 0 && state.hasProperty(offsetProperty))
    {
        const auto offset = static_cast<double>(state.getProperty(offsetProperty));
        if (std::isfinite(offset) && std::abs(offset) <= 192000.0)
            measurement.restoreAlignment(
                {static_cast<int>(offset), static_cast<bool>(state.getProperty(invertedProperty, false))});
    }
}

void CambrelAudioProcessor::stateAboutToBeSaved()
{
    if (state.isValid())
    {
        state.setProperty(trimProperty, match->getUserValueInt() != 0 ? measurement.trimInForce() : 0.0f,
                          nullptr);
        const auto inForce =
            align->getUserValueInt() != 0 ? measurement.alignmentInForce() : tarvo::dsp::Alignment{};
        state.setProperty(offsetProperty, inForce.offset, nullptr);
        state.setProperty(invertedProperty, inForce.inverted, nullptr);
    }
}

bool CambrelAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // A host may leave B unconnected; A alone then passes at the level.
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto b = layouts.getChannelSet(true, 1);
    return layouts.inputBuses.size() == 2 && layouts.outputBuses.size() == 1 &&
           layouts.getMainInputChannelSet() == stereo && layouts.getMainOutputChannelSet() == stereo &&
           (b == stereo || b.isDisabled());
}

float CambrelAudioProcessor::levelGain() noexcept
{
    const auto decibels = level->getUserValue();
    if (decibels != cachedLevel)
    {
        cachedLevel = decibels;
        cachedLevelGain = juce::Decibels::decibelsToGain(decibels);
    }
    return cachedLevelGain;
}

float CambrelAudioProcessor::trimGain(float trimDecibels) noexcept
{
    if (trimDecibels != cachedTrim)
    {
        cachedTrim = trimDecibels;
        cachedTrimGain = trimDecibels == 0.0f ? 1.0f : juce::Decibels::decibelsToGain(trimDecibels, -1000.0f);
    }
    return cachedTrimGain;
}

float CambrelAudioProcessor::differenceGain(bool matching) noexcept
{
    const auto fitted = measurement.differenceGain();
    if (std::isfinite(fitted))
        return fitted;
    return matching ? trimGain(measurement.trimInForce()) : 1.0f;
}

tarvo::dsp::PairMeasurement::Wants CambrelAudioProcessor::updateTargets() noexcept
{
    // The parameters as registered: what parameterIntValue("ab") and
    // parameterValue("level") would find, without a lookup per block. Each is
    // read once: another thread may switch "ab" between two reads, and both
    // gains would then head for the level.
    const bool bSelected = ab->getUserValueInt() != 0;
    tarvo::dsp::PairMeasurement::Wants wants;
    wants.matching = match->getUserValueInt() != 0;
    wants.aligning = align->getUserValueInt() != 0;
    wants.differencing = delta->getUserValueInt() != 0;
    const auto gain = levelGain();
    // Without matching B's gain is the level itself, bit for bit.
    const auto gainOfB = wants.matching ? gain * trimGain(measurement.trimInForce()) : gain;
    aligner.steer(wants.aligning ? measurement.alignmentInForce() : tarvo::dsp::Alignment{}, wants.aligning);

    // While a move of the alignment waits for silence the gains head for 0; the
    // targets they will head for after it are worked out on copies, so that
    // setting them does not restart the fade-out every block.
    const bool silencing = aligner.isSilencing();
    tarvo::LinearRamp heldA = gainA, heldB = gainB;
    auto& towardsA = silencing ? heldA : gainA;
    auto& towardsB = silencing ? heldB : gainB;
    // A blind test plays its own choice, never the difference.
    if (!blind.steer(towardsA, towardsB, gain, gainOfB))
    {
        if (wants.differencing)
        {
            towardsA.setTargetValue(gain);
            towardsB.setTargetValue(-gain * differenceGain(wants.matching));
        }
        else
        {
            towardsA.setTargetValue(bSelected ? 0.0f : gain);
            towardsB.setTargetValue(bSelected ? gainOfB : 0.0f);
        }
    }
    targetA = towardsA.getTargetValue();
    targetB = towardsB.getTargetValue();
    if (silencing)
    {
        gainA.setTargetValue(0.0f);
        gainB.setTargetValue(0.0f);
    }
    return wants;
}

void CambrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The trim is read before this block is measured, so a block never
    // depends on its own measurement, in real time or offline alike.
    const auto wants = updateTargets();

    const auto numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    auto* left = buffer.getWritePointer(0);
    auto* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    const auto* bLeft = numChannels > 2 ? buffer.getReadPointer(2) : nullptr;
    const auto* bRight = numChannels > 3 ? buffer.getReadPointer(3) : bLeft;
    // Measured before the mix, which writes over A.
    const float* inputs[] = {left, right != nullptr ? right : left, bLeft, bRight};
    measurement.submit(inputs, buffer.getNumSamples(), wants, isNonRealtime());
    const float* sources[] = {left, right, bLeft, bRight};
    alignAndMix(sources, left, right, buffer.getNumSamples());
}

void CambrelAudioProcessor::processOutOfPlace(const float* const* inputs, float* const* outputs,
                                              int numSamples) noexcept
{
    const auto wants = updateTargets();
    measurement.submit(inputs, numSamples, wants, isNonRealtime());
    alignAndMix(inputs, outputs[0], outputs[1], numSamples);
}

void CambrelAudioProcessor::alignAndMix(const float* const* inputs, float* outLeft, float* outRight,
                                        int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto n =
            juce::jmin(numSamples - done, aligner.maxFramesPerPass(), aligner.samplesUntilNextStep());
        const float* in[4];
        for (int c = 0; c < 4; ++c)
            in[c] = inputs[c] != nullptr ? inputs[c] + done : nullptr;
        // A missing right channel of A reads as its left, as the measurement does.
        const float* fed[] = {in[0], in[1] != nullptr ? in[1] : in[0], in[2], in[3]};
        const float* aligned[4];
        aligner.align(fed, aligned, n);
        if (aligned[1] == fed[1])
            aligned[1] = in[1];
        mix(aligned[0], aligned[1], aligned[2], aligned[3], outLeft + done,
            outRight != nullptr ? outRight + done : nullptr, n, aligner.polarityOfB());
        if (aligner.advance(n, gainA, gainB))
        {
            gainA.setTargetValue(targetA);
            gainB.setTargetValue(targetB);
        }
        done += n;
    }
}

namespace
{
/** The fused pass of mix() while a gain ramps: out = a * gA + (gB * polarity) * b per channel, with
    B's polarity turned (inverted) or not. Where both ramps count their steps alike, four frames go at
    a time with the step counts kept as floats (exact integers well below 2^24), which saves converting
    each; the values are the ramps' own, bit for bit. */
template <bool inverted>
void mixRamps(const float* aL, const float* aR, const float* bL, const float* bR, float* outL, float* outR,
              const tarvo::LinearRamp::Segment& gA, const tarvo::LinearRamp::Segment& gB, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    if (gA.first == gB.first && gA.first >= 0 && gA.first + n < (1 << 24))
    {
        const auto baseA = _mm_set1_ps(gA.base), stepA = _mm_set1_ps(gA.increment);
        const auto baseB = _mm_set1_ps(gB.base), stepB = _mm_set1_ps(gB.increment);
        const auto minusOne = _mm_set1_ps(-1.0f);
        const auto four = _mm_set1_ps(4.0f);
        auto steps =
            _mm_add_ps(_mm_set1_ps(static_cast<float>(gA.first)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
        for (; i + 4 <= n; i += 4)
        {
            const auto a = _mm_add_ps(baseA, _mm_mul_ps(stepA, steps));
            auto b = _mm_add_ps(baseB, _mm_mul_ps(stepB, steps));
            if constexpr (inverted)
                b = _mm_mul_ps(b, minusOne);
            _mm_storeu_ps(outL + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(aL + i), a),
                                               _mm_mul_ps(b, _mm_loadu_ps(bL + i))));
            _mm_storeu_ps(outR + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(aR + i), a),
                                               _mm_mul_ps(b, _mm_loadu_ps(bR + i))));
            steps = _mm_add_ps(steps, four);
        }
    }
#endif
    for (; i < n; ++i)
    {
        const auto a = gA.valueAt(i);
        const auto b = inverted ? gB.valueAt(i) * -1.0f : gB.valueAt(i);
        outL[i] = aL[i] * a + b * bL[i];
        outR[i] = aR[i] * a + b * bR[i];
    }
}
} // namespace

void CambrelAudioProcessor::mix(const float* aLeft, const float* aRight, const float* bLeft,
                                const float* bRight, float* outLeft, float* outRight, int numSamples,
                                float polarityOfB) noexcept
{
    // Per sample: out = a * gainA, then out += gainB * b, each product
    // rounded to float as two separate passes would round it. Both gains are
    // linear within a segment, so one fused pass does a whole segment; a
    // steady gain is its target exactly, which the fast loop uses directly.
    using Segment = tarvo::LinearRamp::Segment;
    const bool complete = aRight != nullptr && bLeft != nullptr && bRight != nullptr && outRight != nullptr;

    // B's gain times its polarity: times 1 is the gain exactly, times -1 its exact negation.
    const auto mixChannel =
        [polarityOfB](const float* a, const float* b, float* out, const Segment& gA, const Segment& gB, int n)
    {
        if (out == nullptr || a == nullptr)
            return;
        if (b != nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = a[i] * gA.valueAt(i) + gB.valueAt(i) * polarityOfB * b[i];
        else
            for (int i = 0; i < n; ++i)
                out[i] = a[i] * gA.valueAt(i);
    };

    for (int done = 0; done < numSamples;)
    {
        const auto gA = gainA.nextSegment();
        const auto gB = gainB.nextSegment();
        const auto n = juce::jmin(numSamples - done, gA.length, gB.length, blind.samplesUntilNextStep());
        const auto* aL = aLeft + done;
        auto* outL = outLeft + done;

        if (!complete)
        {
            mixChannel(aL, bLeft != nullptr ? bLeft + done : nullptr, outL, gA, gB, n);
            if (outRight != nullptr && aRight != nullptr)
                mixChannel(aRight + done, bRight != nullptr ? bRight + done : nullptr, outRight + done, gA,
                           gB, n);
        }
        else
        {
            const auto* aR = aRight + done;
            const auto* bL = bLeft + done;
            const auto* bR = bRight + done;
            auto* outR = outRight + done;

            if (gA.increment == 0.0f && gB.increment == 0.0f)
            {
                // One channel per loop: measurably faster here than both in one.
                const auto a = gA.base;
                const auto b = gB.base * polarityOfB;
                for (int i = 0; i < n; ++i)
                    outL[i] = aL[i] * a + b * bL[i];
                for (int i = 0; i < n; ++i)
                    outR[i] = aR[i] * a + b * bR[i];
            }
            else if (polarityOfB < 0.0f)
                mixRamps<true>(aL, aR, bL, bR, outL, outR, gA, gB, n);
            else
                mixRamps<false>(aL, aR, bL, bR, outL, outR, gA, gB, n);
        }

        gainA.advance(n);
        gainB.advance(n);
        blind.advance(n, gainA, gainB);
        done += n;
    }
}

LoudnessReadings CambrelAudioProcessor::getLoudnessReadings() const noexcept
{
    const auto values = measurement.published();
    const auto shown = [](float lufs) { return std::isfinite(lufs) ? lufs : LoudnessReadings::none; };
    LoudnessReadings readings;
    readings.shortTermA = shown(values.a.shortTerm);
    readings.shortTermB = shown(values.b.shortTerm);
    readings.matching = match->getUserValueInt() != 0;
    readings.trimDecibels = readings.matching ? values.trimDecibels : 0.0f;
    readings.overA = values.a.truePeak > 0.0f;
    readings.overB = values.b.truePeak > 0.0f;
    readings.measurementDropped = values.dropped;
    readings.aligning = align->getUserValueInt() != 0;
    readings.offsetSamples = readings.aligning ? values.alignment.offset : 0;
    readings.bInverted = readings.aligning && values.alignment.inverted;
    readings.sampleRate = getSampleRate();
    readings.differencing = delta->getUserValueInt() != 0;
    readings.nullDepthDecibels = readings.differencing && std::isfinite(values.nullDepthDecibels)
                                     ? values.nullDepthDecibels
                                     : LoudnessReadings::none;
    return readings;
}

void CambrelAudioProcessor::resetLoudness()
{
    measurement.requestReset();
}

juce::AudioProcessorEditor* CambrelAudioProcessor::createEditor()
{
    auto* newEditor = new CambrelAudioProcessorEditor(*this);
    editor = newEditor;
    return newEditor;
}

bool CambrelAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessor* createPluginFilter()
{
    return new CambrelAudioProcessor();
}

#pragma once

#include "BlindPlayback.h"
#include "LoudnessReadings.h"
#include "SourceAligner.h"
#include "dsp/MeasuringThread.h"
#include "dsp/PairMeasurement.h"
#include "processor/LinearRamp.h"
#include "processor/OutOfPlaceProcessor.h"
#include "processor/TarvoProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CambrelAudioProcessorEditor;

/** The A/B comparator: passes signal A (channels 0 and 1) or signal B
    (channels 2 and 3) to the stereo output at the chosen level, with every
    gain change ramped over 50 ms so switching makes no click. */
class CambrelAudioProcessor : public tarvo::TarvoProcessor, public tarvo::OutOfPlaceProcessor
{
public:
    CambrelAudioProcessor();
    ~CambrelAudioProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void stateRestored() override;
    void stateAboutToBeSaved() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using tarvo::TarvoProcessor::processBlock;
    void processOutOfPlace(const float* const* inputs, float* const* outputs,
                           int numSamples) noexcept override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    static constexpr double rampLengthSeconds = 0.05;

    /** The loudness readout's values; any thread, never blocks. */
    LoudnessReadings getLoudnessReadings() const noexcept;
    /** Forgets what was measured (the readout's click); matching goes on from the trim in force. Message
     * thread. */
    void resetLoudness();

    /** What a blind test plays through: while it runs (from its first play() to
        stop()) the output follows it, not "ab". Hand it to a BlindTest. */
    cambrel::BlindPlayback& getBlindPlayback() noexcept { return blind; }

private:
    /** A as the main stereo input, B as a stereo side-chain, one stereo output. */
    static BusesProperties buses();
    /** Sets both gains' targets from one read each of "ab", "level", "match", "align" and "delta",
        once per block, or from the blind test's choice while one runs; what is to be measured. */
    tarvo::dsp::PairMeasurement::Wants updateTargets() noexcept;
    /** The gain of B subtracted from A for the difference: the fitted one, else the trim or unity. */
    float differenceGain(bool matching) noexcept;
    /** Aligns and mixes numSamples in passes that the aligner's scratch holds. */
    void alignAndMix(const float* const* inputs, float* outLeft, float* outRight, int numSamples) noexcept;
    float levelGain() noexcept;
    float trimGain(float trimDecibels) noexcept;
    /** out = a * gainA + gainB * b per channel pair; out may be a. Any pointer but the first pair may be
     * null. */
    void mix(const float* aLeft, const float* aRight, const float* bLeft, const float* bRight, float* outLeft,
             float* outRight, int numSamples, float polarityOfB) noexcept;

    // The uids, made once.
    const juce::String abUid{"ab"};
    const juce::String levelUid{"level"};
    const juce::String matchUid{"match"};
    const juce::String alignUid{"align"};
    const juce::String deltaUid{"delta"};
    tarvo::Parameter* ab = nullptr; // owned by the host-visible parameter list
    tarvo::Parameter* level = nullptr;
    tarvo::Parameter* match = nullptr;
    tarvo::Parameter* align = nullptr;
    tarvo::Parameter* delta = nullptr;

    // The editor last created; null once the host deleted it. Message thread.
    juce::Component::SafePointer<CambrelAudioProcessorEditor> editor;

    tarvo::LinearRamp gainA; // touched only by prepareToPlay and processBlock
    tarvo::LinearRamp gainB;
    cambrel::BlindPlayback blind;   // its request is an atomic word; the rest is the audio thread's
    cambrel::SourceAligner aligner; // audio thread only (and prepareToPlay)
    // The targets the gains head for once a move of the aligner has ended (audio thread only).
    float targetA = 0.0f;
    float targetB = 0.0f;

    // The last level and its gain, so an unchanged level costs no pow() per block (audio thread only).
    float cachedLevel = 0.0f;
    float cachedLevelGain = 1.0f;
    float cachedTrim = 0.0f; // likewise for the matching trim
    float cachedTrimGain = 1.0f;

    // The loudness of A and B, measured by the process's measuring thread (or
    // inline when the host renders offline), and the trim that matches B to A.
    tarvo::dsp::PairMeasurement measurement;
    tarvo::dsp::MeasuringThread::Registration measuring{measurement}; // after measurement: ends first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CambrelAudioProcessor)
};

/** The product's factory, called by the plug-in's entry point. */
juce::AudioProcessor* createPluginFilter();

#pragma once

#include "processor/ParamState.h"
#include "processor/RealtimeAsyncUpdater.h"

#include <atomic>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

namespace tarvo
{
class TarvoProcessor;

/** One automatable value. The host sees a normalised value in [0, 1]; the
    plug-in's own code works in user units inside `range`. Listeners hear of
    every real change later, on the message thread, through the realtime
    updater, so a host writing from its audio thread never allocates. Hosts
    that name parameters and show their ranges (LV2, VST3) see the uid and
    the user range. */
class Parameter : public juce::RangedAudioParameter, public juce::Timer, public RealtimeAsyncUpdater
{
public:
    using TextFunction = std::function<juce::String(const Parameter&, float)>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueUpdated(Parameter* parameter) = 0;
    };

    /** Changes smaller than this, in user units, are no change at all. */
    static constexpr float changeThreshold = 0.00001f;

    Parameter(TarvoProcessor& owner, const juce::String& uid, const juce::String& name,
              const juce::String& shortName, const juce::String& label, float minValue, float maxValue,
              float intervalValue, float defaultValue, float skewFactor, TextFunction textFunction = {});

    Parameter(TarvoProcessor& owner, const juce::String& uid, const juce::String& name,
              const juce::String& shortName, const juce::String& label, juce::NormalisableRange<float> range,
              float defaultValue, TextFunction textFunction = {});

    ~Parameter() override;

    // Host-facing, normalised values.
    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Processing hooks, overridden by smoothed parameters.
    virtual void prepareToPlay(double sampleRate, int samplesPerBlock);
    virtual void reset();
    virtual float getProcValue(int stepSize);
    virtual void setUserValue(float newValue);
    virtual void setUserValueNotifyingHost(float newValue);
    virtual bool isSmoothing() const;

    // User units.
    const juce::String& getUid() const noexcept { return uid; }
    const juce::String& getShortName() const noexcept { return shortName; }
    const juce::NormalisableRange<float>& getUserRange() const noexcept { return range; }
    float getUserValue() const noexcept;
    int getUserValueInt() const noexcept;
    float getUserDefaultValue() const noexcept { return defaultValue; }
    void setUserValueAsUserAction(float newValue);
    bool isOnOff() const noexcept;
    bool isOn() const noexcept;
    ParamState getState() const;
    void setState(const ParamState& state);
    juce::String getUserValueText() const;
    juce::String userValueToText(float userValue) const;

    // Host change gestures; nested actions open one gesture.
    void beginUserAction();
    void endUserAction();
    /** Opens a gesture that closes itself 2000 ms after the last call. */
    void beginUserTimedAction();

    // Listeners: message thread only, not owned.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** Optional mapping of the user value to what getProcValue returns. Set
        by the owner after construction, before processing starts. */
    std::function<float(float)> conversionFunction;

protected:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Snaps to the interval grid and clamps into the range. */
    float legalise(float userValue) const noexcept;
    /** True when a legal value is a number and differs from the stored one by the change threshold or more.
     */
    bool isChange(float legalValue) const noexcept;
    /** Stores a legal value if it is a change; true when stored. */
    bool storeIfChanged(float legalValue) noexcept;
    float clampToRange(float userValue) const noexcept;
    /** What getProcValue returns for an unsmoothed read of a user value. */
    float plainProcValue(float userValue) const;

    TarvoProcessor& processor;
    const juce::NormalisableRange<float> range;
    std::atomic<float> value; // read on the audio thread; relaxed loads/stores never tear
    const float defaultValue;
    const juce::String uid;
    const juce::String name;
    const juce::String shortName;
    const juce::String label;
    const TextFunction textFunction;
    int userActionCount = 0;          // message thread only
    juce::Array<Listener*> listeners; // message thread only

    JUCE_DECLARE_NON_COPYABLE(Parameter)
};
} // namespace tarvo

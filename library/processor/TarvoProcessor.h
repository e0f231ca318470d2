#pragma once

#include "editor/PluginLookAndFeel.h"
#include "processor/Parameter.h"
#include "processor/ProductInfo.h"
#include "processor/Program.h"
#include "processor/SettingsFile.h"
#include "processor/SmoothingType.h"

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <memory>

namespace tarvo
{
/** Base of the maker's plug-in processors: parameter registry by uid, the
    free-form state tree, programs, and the shared per-user settings file. */
class TarvoProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    explicit TarvoProcessor(ProductInfo product);
    /** A processor with buses of its own, for hosts that route by bus (LV2, VST3). */
    TarvoProcessor(ProductInfo product, const BusesProperties& buses);
    ~TarvoProcessor() override;

    // Host answers.
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    // Programs and state.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Called after a program was loaded and after host state was restored. */
    virtual void stateRestored() {}
    /** Called before state is written for the host and before a program captures it. */
    virtual void stateAboutToBeSaved() {}

    juce::File getProgramDirectory() const;
    void loadAllPrograms();
    void saveProgram(const juce::String& programName);
    void deleteProgram(int index);
    void extractProgram(const juce::String& fileName, const juce::MemoryBlock& data);

    /** Where "now" comes from for the guard against program changes right
        after a state load; tests step their own clock instead of waiting. */
    void setClock(std::function<juce::Time()> newClock) { clock = std::move(newClock); }

    // Parameter registry.
    Parameter* addExternalParameter(Parameter* parameter);
    Parameter* addExternalParameter(juce::String uid, juce::String name, juce::String shortName,
                                    juce::String label, juce::NormalisableRange<float> range,
                                    float defaultValue, SmoothingType smoothing,
                                    Parameter::TextFunction textFunction = {});
    Parameter* addInternalParameter(juce::String uid, juce::String name, juce::String shortName,
                                    juce::String label, juce::NormalisableRange<float> range,
                                    float defaultValue, SmoothingType smoothing,
                                    Parameter::TextFunction textFunction = {});

    /** Lookups by uid; safe on the audio thread once registration is over (no allocation). */
    Parameter* getParameter(const juce::String& uid) const;
    float parameterValue(const juce::String& uid) const;
    int parameterIntValue(const juce::String& uid) const;
    bool parameterBoolValue(const juce::String& uid) const;

    const juce::Array<Parameter*>& getPluginParameters() const noexcept { return allParameters; }
    bool isSmoothing() const;

    /** A new handle on the maker's per-user settings file, shared by all its plug-ins. For reading:
        changes go through changeSettings, so that concurrent writers keep each other's keys. */
    std::unique_ptr<juce::PropertiesFile> getSettings() const;
    /** Changes keys of the settings file as one step towards every other writer; false when not written. */
    bool changeSettings(const SettingsChange& change) const;

    const ProductInfo& getProductInfo() const noexcept { return product; }

    /** The free-form state tree (a shared handle); the editor records its size in it. Message thread. */
    juce::ValueTree getStateTree() const { return state; }

    /** Marks a property of the state tree as the session's own: saved with the
        host's state, but neither captured by programs nor replaced when one loads. */
    void keepOutOfPrograms(const juce::Identifier& property)
    {
        sessionProperties.addIfNotAlreadyThere(property);
    }

protected:
    // Every processor of the process holds the one shared look and feel, so
    // editors and dialogs find it alive; the last processor deletes it.
    juce::SharedResourcePointer<PluginLookAndFeel> lookAndFeel;
    const ProductInfo product;

    std::map<juce::String, Parameter*> parameterMap; // fixed once the constructor has registered
    juce::OwnedArray<Parameter> internalParameters;
    juce::ValueTree state;
    juce::Array<juce::Identifier> sessionProperties; // fixed once the constructor has run
    juce::Array<Parameter*> allParameters;
    int currentProgram = 0;
    juce::OwnedArray<Program> programs;
    juce::Time lastStateLoad;
    std::function<juce::Time()> clock{&juce::Time::getCurrentTime};

    friend class Program;

private:
    void registerParameter(Parameter* parameter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarvoProcessor)
};
} // namespace tarvo

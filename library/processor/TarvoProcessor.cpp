/*
 * Builds the processor's parameter registry and answers the host's fixed questions. Parameters
 * come in two kinds. External ones are handed to the framework with addParameter, so the host sees
 * them. Internal ones are owned by internalParameters and stay hidden. Both kinds go into
 * allParameters, which prepareToPlay, reset and isSmoothing walk, and into parameterMap for lookup
 * by uid. Reading and changing settings both resolve the same per-user file from the vendor name.
 */
#include "processor/TarvoProcessor.h"

#include "processor/ParameterFactory.h"

namespace tarvo
{
// The program list is loaded before the state tree is made, and the tree starts empty with the
// type "state".
TarvoProcessor::TarvoProcessor(ProductInfo productInfo)
    : product(std::move(productInfo))
{
    loadAllPrograms();
    state = juce::ValueTree("state");
}

TarvoProcessor::TarvoProcessor(ProductInfo productInfo, const BusesProperties& buses)
    : juce::AudioProcessor(buses)
    , product(std::move(productInfo))
{
    loadAllPrograms();
    state = juce::ValueTree("state");
}

// Programs and the pointer lists go before the internal parameters they point at, which are then
// deleted from the last added to the first. External parameters are left to the base class, which
// owns them.
TarvoProcessor::~TarvoProcessor()
{
    programs.clear();
    allParameters.clear();
    state = {};
    for (int i = internalParameters.size(); --i >= 0;)
        internalParameters.remove(i);
    parameterMap.clear();
}

//==============================================================================
const juce::String TarvoProcessor::getName() const
{
    return product.name;
}

// Each parameter learns the rate, which smoothed parameters pass on to their smoothers.
void TarvoProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    for (auto* parameter : allParameters)
        parameter->prepareToPlay(sampleRate, samplesPerBlock);
}

double TarvoProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TarvoProcessor::acceptsMidi() const
{
    return false;
}

bool TarvoProcessor::producesMidi() const
{
    return false;
}

void TarvoProcessor::reset()
{
    for (auto* parameter : allParameters)
        parameter->reset();
}

//==============================================================================
Parameter* TarvoProcessor::addExternalParameter(Parameter* parameter)
{
    // addParameter gives the framework ownership and shows the parameter to the host. Registering
    // it lets the uid lookups and the per-parameter walks find it.
    addParameter(parameter);
    registerParameter(parameter);
    return parameter;
}

Parameter* TarvoProcessor::addExternalParameter(juce::String uid, juce::String name, juce::String shortName,
                                                juce::String label, juce::NormalisableRange<float> range,
                                                float defaultValue, SmoothingType smoothing,
                                                Parameter::TextFunction textFunction)
{
    auto parameter = createParameter(*this, uid, name, shortName, label, range, defaultValue, smoothing,
                                     std::move(textFunction));
    // When the factory makes nothing, nothing is added or registered and the caller gets null.
    if (parameter == nullptr)
        return nullptr;
    return addExternalParameter(parameter.release());
}

Parameter* TarvoProcessor::addInternalParameter(juce::String uid, juce::String name, juce::String shortName,
                                                juce::String label, juce::NormalisableRange<float> range,
                                                float defaultValue, SmoothingType smoothing,
                                                Parameter::TextFunction textFunction)
{
    auto parameter = createParameter(*this, uid, name, shortName, label, range, defaultValue, smoothing,
                                     std::move(textFunction));
    if (parameter == nullptr)
        return nullptr;
    // Internal parameters stay hidden from the host but are still prepared, reset and found by
    // uid.
    auto* raw = internalParameters.add(parameter.release());
    registerParameter(raw);
    return raw;
}

void TarvoProcessor::registerParameter(Parameter* parameter)
{
    allParameters.add(parameter);
    // A duplicate uid replaces the earlier entry in the map only.
    parameterMap[parameter->getUid()] = parameter;
}

Parameter* TarvoProcessor::getParameter(const juce::String& uid) const
{
    const auto found = parameterMap.find(uid);
    return found != parameterMap.end() ? found->second : nullptr;
}

float TarvoProcessor::parameterValue(const juce::String& uid) const
{
    const auto* parameter = getParameter(uid);
    return parameter != nullptr ? parameter->getUserValue() : 0.0f;
}

int TarvoProcessor::parameterIntValue(const juce::String& uid) const
{
    const auto* parameter = getParameter(uid);
    return parameter != nullptr ? parameter->getUserValueInt() : 0;
}

bool TarvoProcessor::parameterBoolValue(const juce::String& uid) const
{
    const auto* parameter = getParameter(uid);
    // Only a value above zero counts as on, so a negative value and an unknown uid both read as
    // off.
    return parameter != nullptr && parameter->getUserValue() > 0.0f;
}

bool TarvoProcessor::isSmoothing() const
{
    for (const auto* parameter : allParameters)
        if (parameter->isSmoothing())
            return true;
    return false;
}

//==============================================================================
std::unique_ptr<juce::PropertiesFile> TarvoProcessor::getSettings() const
{
    // Each call reads the file as it stands now. It is for reading only, since writes belong to
    // changeSettings.
    return std::make_unique<juce::PropertiesFile>(settingsFileFor(product.vendor),
                                                  juce::PropertiesFile::Options());
}

bool TarvoProcessor::changeSettings(const SettingsChange& change) const
{
    return changeSettingsFile(settingsFileFor(product.vendor), change);
}
} // namespace tarvo

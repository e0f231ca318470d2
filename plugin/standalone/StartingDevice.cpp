/*
 * Moves the saved audio set-up between two settings keys before the holder reads it. While a JACK
 * server runs, a set-up of another device is parked under the second key and the JACK client
 * starts. Without a server, a saved JACK set-up is replaced by the parked one.
 */
#include "StartingDevice.h"

#include "JackAudioDevice.h"

namespace cambrel
{
namespace
{
bool isJackSetup(const juce::XmlElement* setup)
{
    return setup != nullptr && setup->getStringAttribute("deviceType") == JackAudioDeviceType::typeName;
}
} // namespace

bool prepareStartingDevice(juce::PropertySet& settings, bool jackServerRunning)
{
    const auto saved = settings.getXmlValue(audioSetupKey);
    if (jackServerRunning)
    {
        if (saved != nullptr && !isJackSetup(saved.get()))
        {
            settings.setValue(audioSetupWithoutJackKey, saved.get());
            settings.removeValue(audioSetupKey);
        }
        return true;
    }
    // No parked set-up means the JACK one is simply removed, so no JACK set-up is read without a
    // server.
    if (isJackSetup(saved.get()))
    {
        if (const auto putAside = settings.getXmlValue(audioSetupWithoutJackKey))
            settings.setValue(audioSetupKey, putAside.get());
        else
            settings.removeValue(audioSetupKey);
        settings.removeValue(audioSetupWithoutJackKey);
    }
    return false;
}
} // namespace cambrel

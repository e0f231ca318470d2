// Which device the standalone program starts with: JACK while a server runs,
// and the set-up of the device it used before JACK ran (ALSA) back as soon as
// no server runs, whatever the JACK runs saved in between.

#include "StartingDevice.h"

#include <gtest/gtest.h>

namespace
{
using cambrel::audioSetupKey;
using cambrel::audioSetupWithoutJackKey;
using cambrel::prepareStartingDevice;

/** A saved set-up of a device type ("" for none), as JUCE's device manager writes it. */
void save(juce::PropertySet& settings, const char* key, const char* type, const char* device)
{
    if (*type == 0)
        return;
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", type);
    setup.setAttribute("audioOutputDeviceName", device);
    settings.setValue(key, &setup);
}

/** "type/device" of a saved set-up; "" when there is none. */
std::string saved(const juce::PropertySet& settings, const char* key)
{
    const auto setup = settings.getXmlValue(key);
    if (setup == nullptr)
        return {};
    return (setup->getStringAttribute("deviceType") + "/" +
            setup->getStringAttribute("audioOutputDeviceName"))
        .toStdString();
}

struct Start
{
    const char* name;
    bool serverRunning;
    const char* savedType;
    const char* putAsideType;
    bool startsOnJack;
    std::string savedAfter;
    std::string putAsideAfter;
};

void PrintTo(const Start& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class StartingDevice : public ::testing::TestWithParam<Start>
{
};

TEST_P(StartingDevice, KeepsTheSetUpOfTheDeviceNotInUse)
{
    const auto& start = GetParam();
    juce::PropertySet settings;
    save(settings, audioSetupKey, start.savedType, "hw:1");
    save(settings, audioSetupWithoutJackKey, start.putAsideType, "hw:2");

    EXPECT_EQ(prepareStartingDevice(settings, start.serverRunning), start.startsOnJack);
    EXPECT_EQ(saved(settings, audioSetupKey), start.savedAfter);
    EXPECT_EQ(saved(settings, audioSetupWithoutJackKey), start.putAsideAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartingDevice,
    ::testing::Values(Start{"ServerFirstTime", true, "", "", true, "", ""},
                      Start{"ServerPutsAlsaAside", true, "ALSA", "", true, "", "ALSA/hw:1"},
                      Start{"ServerKeepsJacksSetUp", true, "JACK", "ALSA", true, "JACK/hw:1", "ALSA/hw:2"},
                      Start{"NoServerBringsAlsaBack", false, "JACK", "ALSA", false, "ALSA/hw:2", ""},
                      Start{"NoServerNothingPutAside", false, "JACK", "", false, "", ""},
                      Start{"NoServerAlsaAsBefore", false, "ALSA", "", false, "ALSA/hw:1", ""},
                      Start{"NoServerNothingSaved", false, "", "", false, "", ""}),
    [](const ::testing::TestParamInfo<Start>& param) { return std::string(param.param.name); });

TEST(StartingDeviceRuns, AlsaThenJackThenAlsaAgainPlaysOnTheFirstDevice)
{
    juce::PropertySet settings;
    save(settings, audioSetupKey, "ALSA", "hw:1");

    ASSERT_TRUE(prepareStartingDevice(settings, true));
    // The JACK run saves its own set-up on the way out.
    save(settings, audioSetupKey, "JACK", "JACK");
    ASSERT_TRUE(prepareStartingDevice(settings, true));
    EXPECT_EQ(saved(settings, audioSetupKey), "JACK/JACK");

    EXPECT_FALSE(prepareStartingDevice(settings, false));
    EXPECT_EQ(saved(settings, audioSetupKey), "ALSA/hw:1");
}
} // namespace

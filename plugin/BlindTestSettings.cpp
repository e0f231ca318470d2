/*
 * Loads and saves the blind test's mode and trial count in the processor's settings file. Each key
 * is prefixed with the product's name. Reading falls back to the defaults on a missing file or
 * unreadable value, and both directions hold the count to 5..50.
 */
#include "BlindTestSettings.h"

#include <algorithm>

namespace cambrel
{
namespace
{
// Prefixed by the product's name, as the settings file is shared by the maker's plug-ins.
juce::String modeKey(const tarvo::TarvoProcessor& processor)
{
    return processor.getProductInfo().name + "_blindTestMode";
}

juce::String trialsKey(const tarvo::TarvoProcessor& processor)
{
    return processor.getProductInfo().name + "_blindTestTrials";
}
} // namespace

BlindTestSettings loadBlindTestSettings(const tarvo::TarvoProcessor& processor)
{
    BlindTestSettings settings;
    const auto file = processor.getSettings();
    if (file == nullptr)
        return settings;
    const auto mode = file->getValue(modeKey(processor));
    // Any stored mode other than "blindAB", including a missing one, gives ABX.
    if (mode == "blindAB")
        settings.mode = BlindMode::blindAB;
    const auto trials = file->getValue(trialsKey(processor)).trim();
    // Only one to three digits are accepted, so "-3", "12a" or an empty value keep 16. "999" is
    // held to 50 and "3" to 5.
    if (trials.containsOnly("0123456789") && trials.length() > 0 && trials.length() < 4)
        settings.trials =
            std::clamp(trials.getIntValue(), BlindTestSettings::minTrials, BlindTestSettings::maxTrials);
    return settings;
}

bool saveBlindTestSettings(const tarvo::TarvoProcessor& processor, const BlindTestSettings& settings)
{
    // The count is clamped before writing, so the file never holds one outside 5..50.
    const auto trials =
        std::clamp(settings.trials, BlindTestSettings::minTrials, BlindTestSettings::maxTrials);
    return processor.changeSettings(
        [&](juce::PropertiesFile& file)
        {
            file.setValue(modeKey(processor), settings.mode == BlindMode::blindAB ? "blindAB" : "abx");
            file.setValue(trialsKey(processor), trials);
        });
}
} // namespace cambrel

/*
 * Checks that blind-test settings saved through one processor come back through another processor.
 * It also checks that a missing or malformed mode or trial count loads as the defaults, and that
 * saving writes the mode and count but no outcome. The fixture's writeRaw goes around
 * saveBlindTestSettings, so the loader sees exactly the strings a hand-edited or damaged settings
 * file could hold.
 */
#include "BlindTestSettings.h"

#include "CambrelAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using cambrel::BlindMode;
using cambrel::BlindTestSettings;

struct BlindTestSettingsFile : ::testing::Test
{
    CambrelAudioProcessor processor;

    // Both keys are written as raw strings inside changeSettings, so each case reaches
    // loadBlindTestSettings without any validation on the way in.
    void writeRaw(const juce::String& mode, const juce::String& trials)
    {
        processor.changeSettings(
            [&](juce::PropertiesFile& file)
            {
                file.setValue("Cambrel_blindTestMode", mode);
                file.setValue("Cambrel_blindTestTrials", trials);
            });
    }
};

TEST_F(BlindTestSettingsFile, ModeAndTrialsAreRememberedAcrossInstances)
{
    ASSERT_TRUE(cambrel::saveBlindTestSettings(processor, {BlindMode::blindAB, 24}));
    // A second processor is expected to read what the first saved, so these settings live in
    // storage shared by instances rather than in per-instance state.
    CambrelAudioProcessor another;
    auto loaded = cambrel::loadBlindTestSettings(another);
    EXPECT_EQ(loaded.mode, BlindMode::blindAB);
    EXPECT_EQ(loaded.trials, 24);

    // The second load on the same other instance must see the new values, not the ones it loaded
    // before.
    ASSERT_TRUE(cambrel::saveBlindTestSettings(processor, {BlindMode::abx, 50}));
    loaded = cambrel::loadBlindTestSettings(another);
    EXPECT_EQ(loaded.mode, BlindMode::abx);
    EXPECT_EQ(loaded.trials, 50);
}

TEST_F(BlindTestSettingsFile, MissingOrBadKeysGiveTheDefaultsAndCountsAreHeldInRange)
{
    struct Case
    {
        const char* mode;
        const char* trials;
        BlindMode expectedMode;
        int expectedTrials;
    };
    // The mode must match exactly, so "ABX" and "blindAB " with a trailing space fall back to abx.
    // Trial text is trimmed (" 20 " gives 20). Non-numeric, negative or overflowing text gives 16.
    // Parsed counts are clamped to 5..50, so 3 gives 5 and 999 gives 50.
    const Case cases[] = {
        {"", "", BlindMode::abx, 16},
        {"blindAB", "7", BlindMode::blindAB, 7},
        {"ABX", "x12", BlindMode::abx, 16},
        {"abx", "-3", BlindMode::abx, 16},
        {"abx", "3", BlindMode::abx, 5},
        {"abx", "999", BlindMode::abx, 50},
        {"abx", "99999999999", BlindMode::abx, 16},
        {"blindAB ", " 20 ", BlindMode::abx, 20},
    };
    for (const auto& c : cases)
    {
        writeRaw(c.mode, c.trials);
        const auto loaded = cambrel::loadBlindTestSettings(processor);
        EXPECT_EQ(loaded.mode, c.expectedMode) << c.mode << " " << c.trials;
        EXPECT_EQ(loaded.trials, c.expectedTrials) << c.mode << " " << c.trials;
    }
}

TEST_F(BlindTestSettingsFile, OnlyTheModeAndCountAreWrittenNeverAResult)
{
    // 1000 is clamped before it is written, so the file holds "50". Then every stored key is
    // scanned so that no score or per-trial outcome is found.
    ASSERT_TRUE(cambrel::saveBlindTestSettings(processor, {BlindMode::abx, 1000}));
    const auto file = processor.getSettings();
    EXPECT_EQ(file->getValue("Cambrel_blindTestTrials"), "50");
    for (const auto& key : file->getAllProperties().getAllKeys())
        EXPECT_FALSE(key.containsIgnoreCase("result") || key.containsIgnoreCase("right")) << key;
}
} // namespace

#pragma once

#include <juce_core/juce_core.h>

namespace cambrel
{
/** The key under which JUCE's standalone holder keeps the audio set-up. */
inline const char* const audioSetupKey = "audioSetup";
/** Where a set-up of another device waits while the program starts on JACK. */
inline const char* const audioSetupWithoutJackKey = "audioSetupWithoutJack";

/** Chooses the device the program starts with, before the holder reads the
    set-up: with a JACK server running the program starts on JACK, and a
    set-up of another device (ALSA) saved before is put aside for the next
    start without a server; without a server that set-up comes back, so the
    program plays as it did before JACK ran. True when it starts on JACK. */
bool prepareStartingDevice(juce::PropertySet& settings, bool jackServerRunning);
} // namespace cambrel

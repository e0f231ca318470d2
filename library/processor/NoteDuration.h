#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarvo
{
/** A musical length: either a note value (in whole notes) or a number of bars. */
struct NoteDuration
{
    juce::String name;
    float bars = 0.0f; // length in bars; 0 for note values
    float note = 0.0f; // length in whole notes; 0 for bar lengths

    /** Length in seconds at the play head's tempo and time signature, or at
        120 bpm in 4/4 without one. */
    float toSeconds(juce::AudioPlayHead* playHead) const;
};

/** The 33 lengths from "1/64t" to "32 bars", built once. */
const juce::Array<NoteDuration>& getNoteDurations();
} // namespace tarvo

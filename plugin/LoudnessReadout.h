#pragma once

#include "LoudnessReadings.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's readout: A's and B's short-term loudness, and B - A or,
    while matching, the trim applied to B, or while Δ is on the depth of the
    null; while aligning, the offset of B in force (samples and milliseconds,
    and "B inverted" when its polarity is turned) at the bottom; a "TP" mark beside a source
    whose true peak passed 0 dBTP since the last reset, and a dot in the
    corner (with a tooltip) once a measurement was dropped. A click resets the
    measurement. Reads its values on the message thread 20 times a second. */
class LoudnessReadout : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    using ReadingsSource = std::function<LoudnessReadings()>;
    using ResetAction = std::function<void()>;

    /** Both are called on the message thread only. */
    LoudnessReadout(ReadingsSource readings, ResetAction reset);
    ~LoudnessReadout() override;

    /** Reads the values now and repaints when what is shown changed. */
    void refresh();

    /** The texts as drawn, for the rows A, B and the third row (B - A or the trim). */
    struct Shown
    {
        juce::String a, b;
        juce::String thirdLabel, third;
        juce::String offset;   // empty while not aligning
        juce::String polarity; // "B inverted", or empty
        bool overA = false, overB = false, dropped = false;
        bool operator==(const Shown& other) const;
        bool operator!=(const Shown& other) const { return !(*this == other); }
    };
    const Shown& shown() const noexcept { return current; }
    /** What a set of readings shows. */
    static Shown describe(const LoudnessReadings& readings);

    static constexpr int refreshesPerSecond = 20;
    /** The timer's period; 0 when it is not running. */
    int refreshIntervalMilliseconds() const noexcept { return getTimerInterval(); }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;

    /** Where a row's "TP" mark sits (row 0 is A, 1 is B). */
    juce::Rectangle<int> overMarkArea(int row) const;
    /** Where the dropped-measurement dot sits. */
    juce::Rectangle<int> droppedMarkArea() const;

private:
    void timerCallback() override;

    ReadingsSource readings;
    ResetAction reset;
    Shown current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoudnessReadout)
};

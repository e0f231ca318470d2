#pragma once

#include "BlindTest.h"
#include "BlindTestPanel.h"
#include "LoudnessReadout.h"
#include "editor/TarvoAudioProcessorEditor.h"

class CambrelAudioProcessor;

/** The plug-in's window: the framework frame with its header and one row of
    four 100-pixel cells; the Match, Align and Δ toggles stacked in the first,
    the A/B switch in the second, the level knob in the third and the readout
    (loudness, offset, null) in the fourth. 408 × 168 pixels, not resizable. The header's "T" button, left of
    the About button, opens the blind test's panel over the grid row. */
class CambrelAudioProcessorEditor : public tarvo::TarvoAudioProcessorEditor
{
public:
    explicit CambrelAudioProcessorEditor(CambrelAudioProcessor& processor);
    ~CambrelAudioProcessorEditor() override;

    void resized() override;

    /** The blind test, played through the processor; closing the editor abandons a test
        under way, which hands the output back to "ab". Message thread. */
    cambrel::BlindTest& getBlindTest() noexcept { return blindTest; }

    /** Opens the blind test's panel over the grid row, at its set-up. */
    void openBlindTest();
    /** Closes the panel, ending a test under way. */
    void closeBlindTest();
    bool isBlindTestOpen() const noexcept { return blindPanel.isVisible(); }

private:
    CambrelAudioProcessor& cambrelProcessor;
    cambrel::BlindTest blindTest;

public:
    LoudnessReadout loudness;
    /** The first cell: the two-state parameters but "ab", one row each. */
    juce::Component toggles;
    /** Declared after the model, which it uses, so that it goes first. */
    BlindTestPanel blindPanel;
    juce::TextButton blindButton{"T"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CambrelAudioProcessorEditor)
};

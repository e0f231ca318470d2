#pragma once

#include "BlindTest.h"
#include "LoudnessReadout.h"
#include "editor/TarvoAudioProcessorEditor.h"

class CambrelAudioProcessor;

/** The plug-in's window: the framework frame with its header and one row of
    four 100-pixel cells; the match switch in the first, the A/B switch in the
    second, the level knob in the third and the loudness readout in the
    fourth. 408 × 168 pixels, not resizable. */
class CambrelAudioProcessorEditor : public tarvo::TarvoAudioProcessorEditor
{
public:
    explicit CambrelAudioProcessorEditor(CambrelAudioProcessor& processor);
    ~CambrelAudioProcessorEditor() override;

    void resized() override;

    /** The blind test, played through the processor; closing the editor abandons a test
        under way, which hands the output back to "ab". Message thread. */
    cambrel::BlindTest& getBlindTest() noexcept { return blindTest; }

private:
    CambrelAudioProcessor& cambrelProcessor;
    cambrel::BlindTest blindTest;

public:
    LoudnessReadout loudness;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CambrelAudioProcessorEditor)
};

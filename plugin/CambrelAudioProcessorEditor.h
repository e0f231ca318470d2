#pragma once

#include "editor/TarvoAudioProcessorEditor.h"

class CambrelAudioProcessor;

/** The plug-in's window: the framework frame with its header and one row of
    four 100-pixel cells; the A/B switch in the second, the level knob in the
    third. 408 × 168 pixels, not resizable. */
class CambrelAudioProcessorEditor : public tarvo::TarvoAudioProcessorEditor
{
public:
    explicit CambrelAudioProcessorEditor(CambrelAudioProcessor& processor);
    ~CambrelAudioProcessorEditor() override;

    void resized() override;

private:
    CambrelAudioProcessor& cambrelProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CambrelAudioProcessorEditor)
};

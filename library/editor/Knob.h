#pragma once

#include "editor/ParamComponent.h"
#include "editor/PluginSlider.h"
#include "editor/Readout.h"

namespace tarvo
{
/** A rotary control with the parameter's short name above and its editable value below. */
class Knob : public ParamComponent
{
public:
    Knob(Parameter* parameter, bool fromCentre);
    ~Knob() override;

    void resized() override;

    juce::Label name;
    Readout value;
    PluginSlider knob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};

/** A horizontal slider with the name on its left and the editable value on its right. */
class HorizontalFader : public ParamComponent
{
public:
    HorizontalFader(Parameter* parameter, bool fromCentre);
    ~HorizontalFader() override;

    void resized() override;

    juce::Label name;
    Readout value;
    PluginSlider fader;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HorizontalFader)
};
} // namespace tarvo

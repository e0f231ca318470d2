#pragma once

#include "processor/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** A slider bound to one parameter, in user units. A drag is one host change
    gesture, closed also when the drag ends without the left button (the
    last button released was another) or with the slider's destruction;
    Alt-click returns to the default value; only the left button edits.
    Follows every later change of the parameter. */
class PluginSlider : public juce::Slider, public juce::Slider::Listener, public Parameter::Listener
{
public:
    PluginSlider(Parameter* parameter, juce::Slider::SliderStyle style,
                 juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~PluginSlider() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    void valueUpdated(Parameter*) override;

private:
    Parameter* parameter; // not owned; outlives the slider
    // A drag's gesture is open at the host: it must be closed however the drag ends.
    bool dragOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginSlider)
};
} // namespace tarvo

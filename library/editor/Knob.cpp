/*
 * Two parameter controls, a rotary knob and a horizontal fader, each built from a name label, an
 * editable value readout and a bound slider. Their resized methods split the bounds inside a
 * 4-pixel margin.
 */
#include "editor/Knob.h"

namespace tarvo
{
namespace
{
/** Skew from the parameter's range, symmetric skew off; marks a bipolar control. */
void bindSlider(PluginSlider& slider, const Parameter& parameter, bool fromCentre)
{
    // The false makes the skew run from the range's start rather than around its centre.
    slider.setSkewFactor(parameter.getUserRange().skew, false);
    // The flag is only stored as a component property for whatever draws the slider to read.
    if (fromCentre)
        slider.getProperties().set("fromCentre", true);
}
} // namespace

Knob::Knob(Parameter* p, bool fromCentre)
    : ParamComponent(p)
    , name(juce::String(), juce::String())
    , value(p)
    , knob(p, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    addAndMakeVisible(name);
    addAndMakeVisible(value);
    addAndMakeVisible(knob);
    bindSlider(knob, *p, fromCentre);
    name.setText(p->getShortName(), juce::dontSendNotification);
    value.setJustificationType(juce::Justification::centredTop);
    name.setJustificationType(juce::Justification::centredBottom);
    value.setFont(value.getFont().withHeight(15.0f));
}

Knob::~Knob() = default;

void Knob::resized()
{
    auto area = getLocalBounds().reduced(4);
    // The name takes the top 20 pixels, the value the bottom 20, and the knob the rest inset by 2,
    // so a 100 by 100 component leaves 88 by 48 for the knob.
    name.setBounds(area.removeFromTop(20));
    value.setBounds(area.removeFromBottom(20));
    knob.setBounds(area.reduced(2));
}

HorizontalFader::HorizontalFader(Parameter* p, bool fromCentre)
    : ParamComponent(p)
    , name(juce::String(), juce::String())
    , value(p)
    , fader(p, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    addAndMakeVisible(name);
    addAndMakeVisible(value);
    addAndMakeVisible(fader);
    bindSlider(fader, *p, fromCentre);
    name.setText(p->getShortName(), juce::dontSendNotification);
    value.setJustificationType(juce::Justification::centred);
    name.setJustificationType(juce::Justification::centredRight);
    name.setFont(name.getFont().withHeight(11.0f));
    value.setFont(value.getFont().withHeight(10.0f));
}

HorizontalFader::~HorizontalFader() = default;

void HorizontalFader::resized()
{
    auto area = getLocalBounds().reduced(4);
    // The name takes 90 pixels on the left and the value 30 on the right, so a 300-pixel-wide
    // fader leaves 168 pixels for the slider after the margins.
    name.setBounds(area.removeFromLeft(90));
    value.setBounds(area.removeFromRight(30));
    fader.setBounds(area.reduced(2));
}
} // namespace tarvo

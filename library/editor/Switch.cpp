/*
 * Three parameter components, each pairing a label with a control bound to the parameter, differ
 * only in how resized places them. Switch and a tall Select share layOutNameAboveControl, Toggle
 * puts the name left of a button, and a wide Select puts the name beside its combo box. Each
 * constructor adds both children and sets the label text once, and the layout runs again on every
 * resize.
 */
#include "editor/Switch.h"

namespace tarvo
{
void layOutNameAboveControl(juce::Component& owner, juce::Label& name, juce::Component& control)
{
    const auto width = owner.getWidth();
    const auto height = owner.getHeight();
    // With a 100 by 60 owner, the control is 90 wide at x 5 with its row at y 20, and the name
    // sits at y 0.
    const auto controlWidth = width - 10;
    const auto left = (width - controlWidth) / 2;
    const auto rowTop = (height - 20) / 2;

    auto controlBounds = juce::Rectangle<int>(left, rowTop, controlWidth, 20);
    auto nameBounds = juce::Rectangle<int>(left, rowTop - 20, controlWidth, 20);
    // A name starting at or above the top edge moves down with the control until it starts at y 0.
    // With height 30, rowTop is 5 and the name is at -15, so both shift by 15: the name goes to y
    // 0 and the control to y 20. A name at exactly 0 gets a shift of 0.
    if (nameBounds.getY() <= 0)
    {
        const auto shift = -nameBounds.getY();
        controlBounds.translate(0, shift);
        nameBounds.translate(0, shift);
    }
    control.setBounds(controlBounds);
    name.setBounds(nameBounds);
}

Switch::Switch(Parameter* p)
    : ParamComponent(p)
    , name(juce::String(), juce::String())
    , button(p)
{
    addAndMakeVisible(name);
    addAndMakeVisible(button);
    name.setText(p->getShortName(), juce::dontSendNotification);
    name.setJustificationType(juce::Justification::centred);
}

Switch::~Switch() = default;

void Switch::resized()
{
    layOutNameAboveControl(*this, name, button);
}

Toggle::Toggle(Parameter* p)
    : ParamComponent(p)
    , name(juce::String(), juce::String())
    , button(p)
{
    addAndMakeVisible(name);
    addAndMakeVisible(button);
    // The full name: the row has room for it, and it may be a symbol.
    name.setText(p->getName(64), juce::dontSendNotification);
    name.setJustificationType(juce::Justification::centredLeft);
    name.setBorderSize({0, 0, 0, 0});
}

Toggle::~Toggle() = default;

void Toggle::resized()
{
    auto area = getLocalBounds();
    // The button takes the right 42 pixels, or half the width when the row is narrower than 84; a
    // 60-wide row gives a 30-pixel button and a 30-pixel name area less its 4-pixel gap.
    button.setBounds(area.removeFromRight(juce::jmin(42, area.getWidth() / 2)));
    name.setBounds(area.withTrimmedRight(4));
}

Select::Select(Parameter* p)
    : ParamComponent(p)
    , name(juce::String(), juce::String())
    , comboBox(p)
{
    addAndMakeVisible(name);
    addAndMakeVisible(comboBox);
    name.setText(p->getShortName(), juce::dontSendNotification);
    name.setJustificationType(juce::Justification::centred);
}

Select::~Select() = default;

void Select::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // A box at most twice as wide as tall counts as tall: 100 by 50 stacks the name above the box,
    // while 101 by 50 puts it beside.
    if (width <= 2 * height)
    {
        // The tall layout leaves the name's justification and font as they are.
        layOutNameAboveControl(*this, name, comboBox);
        return;
    }

    // These settings stay on the label after this call, because neither the constructor nor the
    // tall branch sets them again.
    name.setJustificationType(juce::Justification::centredRight);
    name.setFont(name.getFont().withHeight(11.0f));
    auto area = getLocalBounds().reduced(4);
    name.setBounds(area.removeFromLeft(90));
    const auto nameWidth = name.getWidth();
    // The box starts 2 pixels right of the name, and its size is clamped at zero. With a 200 by 40
    // component, the name is 90 wide at x 4 and the box is at x 96, 98 by 36.
    comboBox.setBounds(4 + nameWidth + 2, 2, juce::jmax(width - 8 - nameWidth - 4, 0),
                       juce::jmax(height - 4, 0));
}
} // namespace tarvo

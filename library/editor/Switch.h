#pragma once

#include "editor/ParamComponent.h"
#include "editor/PluginButton.h"
#include "editor/PluginComboBox.h"

namespace tarvo
{
/** The parameter's short name above a toggle button. */
class Switch : public ParamComponent
{
public:
    explicit Switch(Parameter* parameter);
    ~Switch() override;

    void resized() override;

    juce::Label name;
    PluginButton button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Switch)
};

/** The parameter's name left of a small toggle button: one row of a column
    of switches that share a cell. */
class Toggle : public ParamComponent
{
public:
    explicit Toggle(Parameter* parameter);
    ~Toggle() override;

    void resized() override;

    juce::Label name;
    PluginButton button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toggle)
};

/** The parameter's short name above (or, when wide, beside) a combo box. */
class Select : public ParamComponent
{
public:
    explicit Select(Parameter* parameter);
    ~Select() override;

    void resized() override;

    juce::Label name;
    PluginComboBox comboBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Select)
};

/** A 20-pixel control row, 10 pixels narrower than the component and centred,
    with the name directly above it; both move down when the name would start
    above the top edge. */
void layOutNameAboveControl(juce::Component& owner, juce::Label& name, juce::Component& control);
} // namespace tarvo

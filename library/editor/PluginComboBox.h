#pragma once

#include "processor/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** A combo box bound to one parameter: one item per whole unit of the range,
    with the parameter's text for that value. A choice is one host change
    gesture. */
class PluginComboBox : public juce::ComboBox, public Parameter::Listener, public juce::ComboBox::Listener
{
public:
    explicit PluginComboBox(Parameter* parameter);
    ~PluginComboBox() override;

    void valueUpdated(Parameter*) override;
    void comboBoxChanged(juce::ComboBox*) override;

private:
    void selectUserValue();

    Parameter* parameter; // not owned; outlives the box

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginComboBox)
};
} // namespace tarvo

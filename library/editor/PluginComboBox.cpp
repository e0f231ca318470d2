/*
 * Combo box bound to a parameter's range in whole steps. Item ids start at 1 while indices start
 * at 0, and a value maps to an index by subtracting the range start.
 */
#include "editor/PluginComboBox.h"

namespace tarvo
{
PluginComboBox::PluginComboBox(Parameter* p)
    : juce::ComboBox(juce::String())
    , parameter(p)
{
    const auto& range = parameter->getUserRange();
    // A range from 1 to 4 gives four items, for 1, 2, 3 and 4, with ids 1 to 4.
    for (int i = 0; static_cast<float>(i) <= range.end - range.start; ++i)
        addItem(parameter->userValueToText(range.start + static_cast<float>(i)), i + 1);
    selectUserValue();
    parameter->addListener(this);
    addListener(this);
}

PluginComboBox::~PluginComboBox()
{
    removeListener(this);
    parameter->removeListener(this);
}

void PluginComboBox::selectUserValue()
{
    // The cast truncates, so a value of 2.7 in a range starting at 1 selects index 1.
    const auto index = static_cast<int>(parameter->getUserValue() - parameter->getUserRange().start);
    setSelectedItemIndex(index, juce::dontSendNotification);
}

void PluginComboBox::valueUpdated(Parameter*)
{
    selectUserValue();
}

void PluginComboBox::comboBoxChanged(juce::ComboBox*)
{
    // No selection (-1) writes one below the start, which the parameter clamps.
    parameter->beginUserAction();
    parameter->setUserValueNotifyingHost(parameter->getUserRange().start +
                                         static_cast<float>(getSelectedItemIndex()));
    parameter->endUserAction();
}
} // namespace tarvo

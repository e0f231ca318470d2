/*
 * Toggle button that flips its parameter between 0 and 1 on click and follows the parameter's
 * later changes through its listener callback.
 */
#include "editor/PluginButton.h"

namespace tarvo
{
PluginButton::PluginButton(Parameter* p)
    : parameter(p)
{
    setButtonText(parameter->getUserValueText());
    setToggleState(parameter->getUserValue() > 0.0f, juce::dontSendNotification);
    parameter->addListener(this);
}

PluginButton::~PluginButton()
{
    // The parameter outlives the button, so the listener must be removed before the button goes.
    parameter->removeListener(this);
}

void PluginButton::clicked()
{
    parameter->beginUserAction();
    // Any value above 0 counts as on, so 0.5 is switched to 0.
    parameter->setUserValueNotifyingHost(parameter->getUserValue() > 0.0f ? 0.0f : 1.0f);
    parameter->endUserAction();
    // The text follows at once; the toggle state with the next valueUpdated.
    setButtonText(parameter->getUserValueText());
}

void PluginButton::valueUpdated(Parameter*)
{
    setToggleState(parameter->getUserValue() > 0.0f, juce::dontSendNotification);
    setButtonText(parameter->getUserValueText());
}
} // namespace tarvo

#pragma once

#include "processor/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** A button bound to one parameter: a click switches between 0 and 1 as one
    host change gesture. Its text is the parameter's value text; its toggle
    state only mirrors the parameter (on while the value is above 0). */
class PluginButton : public juce::TextButton, public Parameter::Listener
{
public:
    explicit PluginButton(Parameter* parameter);
    ~PluginButton() override;

    void valueUpdated(Parameter*) override;

protected:
    void clicked() override;

private:
    Parameter* parameter; // not owned; outlives the button

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginButton)
};
} // namespace tarvo

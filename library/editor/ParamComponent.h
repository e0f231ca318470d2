#pragma once

#include "processor/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** The unit an editor places on its grid: one parameter's name and control.
    The children bind themselves to the parameter; this only lays them out. */
class ParamComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ParamComponent(Parameter* parameter);
    ~ParamComponent() override;

    /** Also gives the tooltip to every direct child that takes one. */
    void setTooltip(const juce::String& newTooltip) override;

    Parameter* getParameter() const noexcept { return parameter; }

protected:
    Parameter* parameter; // not owned; belongs to the processor and outlives every editor

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamComponent)
};
} // namespace tarvo

/*
 * Base component holding a non-owned parameter pointer, with a tooltip setter that reaches the
 * direct children.
 */
#include "editor/ParamComponent.h"

namespace tarvo
{
ParamComponent::ParamComponent(Parameter* p)
    : juce::Component(juce::String())
    , parameter(p)
{
}

ParamComponent::~ParamComponent() = default;

void ParamComponent::setTooltip(const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip(newTooltip);
    // Only direct children are visited, so a grandchild keeps its own tooltip.
    for (auto* child : getChildren())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(child))
            client->setTooltip(newTooltip);
}
} // namespace tarvo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** The dynamic type name of a component as the run-time type information
    gives it, readable ("juce::TextButton"), without a leading "class " or
    "struct ". */
juce::String componentClassName(const juce::Component& component);
} // namespace tarvo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** One component's line in the component viewer: class, name, bounds in its
    parent and its two flags, in columns of 60, 20, 20, 8 and 11 characters
    (a longer part pushes the rest to the right). */
juce::String componentLine(const juce::Component& component);
} // namespace tarvo

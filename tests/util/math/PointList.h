#pragma once

#include <initializer_list>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace tarvo::test
{
/** An array of points written as a braced list: {{0, 0}, {1, 1}}. */
struct Points : juce::Array<juce::Point<double>>
{
    Points() = default;
    Points(std::initializer_list<juce::Point<double>> list)
    {
        for (const auto& point : list)
            add(point);
    }
};
} // namespace tarvo::test

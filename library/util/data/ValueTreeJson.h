#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tarvo
{
/** A value tree as a dynamic object: "_name" holds the tree's type,
    "_children" the child trees in the same layout (only when there are
    any), then every property as text, in the tree's order. A property that
    holds binary data appears as "base64:" + its name, with the data in the
    memory block's base-64 text. */
juce::var valueTreeToVar(const juce::ValueTree& tree);

/** The tree that valueTreeToVar describes; an invalid tree when the value
    holds no dynamic object. Properties other than "_name" and "_children"
    keep their type; "base64:" properties that do not decode are left out. */
juce::ValueTree valueTreeFromVar(const juce::var& value);

/** valueTreeToVar as JSON text, one value per line, at most 15 decimals. */
juce::String valueTreeToJSON(const juce::ValueTree& tree);

/** The tree that the JSON text describes; an invalid tree when the text does
    not parse to an object or nests deeper than maxJsonDepth. */
juce::ValueTree valueTreeFromJSON(const juce::String& json);

/** Arrays and objects nested deeper than this make JSON text unreadable. */
constexpr int maxJsonDepth = 512;
} // namespace tarvo

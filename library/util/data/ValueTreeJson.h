#pragma once

#include "util/data/OutsideNames.h"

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
    keep their type; "base64:" properties that do not decode are left out.
    Invalid when the type and "base64:" names have more than
    OutsideNames::defaultMaxDistinct distinct names. */
juce::ValueTree valueTreeFromVar(const juce::var& value);

/** valueTreeToVar as JSON text, one value per line, at most 15 decimals. */
juce::String valueTreeToJSON(const juce::ValueTree& tree);

/** The tree that the JSON text describes; an invalid tree when the text does
    not parse to an object, nests deeper than maxJsonDepth, has an object
    with more than maxKeysPerObject keys, or more than
    OutsideNames::defaultMaxDistinct distinct keys. */
juce::ValueTree valueTreeFromJSON(const juce::String& json);

/** Arrays and objects nested deeper than this make JSON text unreadable. */
constexpr int maxJsonDepth = 512;
} // namespace tarvo

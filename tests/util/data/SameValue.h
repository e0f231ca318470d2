/*
 * Compares two juce::var values by kind as well as value, down through nested arrays and dynamic
 * objects, including the order of object properties. The tests use it where var's own equality
 * would let different numeric kinds, or reordered keys, pass as equal.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** Equal and of the same kind, all the way down. */
inline bool sameValue(const juce::var& a, const juce::var& b)
{
    // Once the types match, b is an array or object whenever a is, so the pointers taken from b
    // below are not null.
    if (!a.hasSameTypeAs(b))
        return false;
    if (const auto* elements = a.getArray())
    {
        const auto* others = b.getArray();
        if (elements->size() != others->size())
            return false;
        for (int i = 0; i < elements->size(); ++i)
            if (!sameValue((*elements)[i], (*others)[i]))
                return false;
        return true;
    }
    if (auto* properties = a.getDynamicObject())
    {
        const auto& mine = properties->getProperties();
        const auto& theirs = b.getDynamicObject()->getProperties();
        if (mine.size() != theirs.size())
            return false;
        for (int i = 0; i < mine.size(); ++i)
            if (mine.getName(i) != theirs.getName(i) ||
                !sameValue(*mine.getVarPointerAt(i), *theirs.getVarPointerAt(i)))
                return false;
        return true;
    }
    if (a.isDouble())
        return static_cast<double>(a) == static_cast<double>(b); // exact, and infinities too
    // For all other kinds, the value is compared with the framework's equality after the same-type
    // check above.
    return a.equalsWithSameType(b);
}
} // namespace tarvo::test

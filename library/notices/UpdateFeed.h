#pragma once

#include "processor/ProductInfo.h"

#include <cstddef>
#include <juce_core/juce_core.h>

namespace tarvo
{
/** What an answer of the version feed tells the update check. */
struct UpdateFeedAnswer
{
    /** The answer is an XML document: the check counts as answered. */
    bool answered = false;
    /** The web address of the first entry for the product with a greater
        version; empty when there is none. */
    juce::String newerVersionAddress;
};

/** Reads the version feed's answer as it arrived: an XML document whose root
    lists one product per child element in the attributes "name", "num" and
    "url". The answer is outside input, so it goes through the lenient XML
    reader (bounded size and nesting), and an entry whose address is no web
    address offers nothing (a later entry still may). */
UpdateFeedAnswer readUpdateFeed(const void* answer, size_t size, const ProductInfo& product);
} // namespace tarvo

#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>

namespace tarvo
{
/** Reads the news feed's answer as it arrived: the address of the first
    article, the whole text of root / "channel" / "item" / "link" (the first
    element of each name), trimmed. Empty when the answer is no XML, a part
    of that path is missing, or the link is no web address: the check then
    counts as unanswered. The answer is outside input, so it goes through the
    lenient XML reader (bounded size and nesting). */
juce::String readNewsFeed(const void* answer, size_t size);
} // namespace tarvo

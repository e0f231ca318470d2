// Reads arbitrary text as an XML property list, then checks that reading it
// again gives the same value: the reader keeps no state between documents.

#include "util/data/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    if (!juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return 0;
    const auto document = juce::String::fromUTF8(text, static_cast<int>(size));
    const auto first = juce::JSON::toString(tarvo::parsePlist(document), true);
    const auto second = juce::JSON::toString(tarvo::parsePlist(document), true);
    if (first != second)
    {
        std::fprintf(stderr, "the same property list reads differently twice\n");
        std::abort();
    }
    return 0;
}

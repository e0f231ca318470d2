// Reads arbitrary text as a value tree in JSON, then checks that the tree's
// JSON reads back to a tree with the same JSON.

#include "util/data/ValueTreeJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    if (!juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return 0;
    const auto tree = tarvo::valueTreeFromJSON(juce::String::fromUTF8(text, static_cast<int>(size)));
    if (!tree.isValid())
        return 0;
    const auto json = tarvo::valueTreeToJSON(tree);
    const auto again = tarvo::valueTreeToJSON(tarvo::valueTreeFromJSON(json));
    if (json != again)
    {
        std::fprintf(stderr, "a tree's JSON does not read back to the same tree:\n%s\n---\n%s\n",
                     json.toRawUTF8(), again.toRawUTF8());
        std::abort();
    }
    return 0;
}

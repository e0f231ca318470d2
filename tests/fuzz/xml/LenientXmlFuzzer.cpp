// Feeds arbitrary bytes to the lenient XML reader (the first byte chooses
// whether a document type line is allowed), then checks what it accepted:
// never deeper than its limit, and what the framework writes of it reads
// back, settling after one round (line ends in text are normalised once).

#include "util/xml/LenientXml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace
{
int depthOf(const juce::XmlElement& root)
{
    // Measured without recursion: the tree may be as deep as the reader allows.
    int deepest = 0;
    juce::Array<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.isEmpty())
    {
        const auto [element, depth] = pending.removeAndReturn(pending.size() - 1);
        deepest = std::max(deepest, depth);
        for (const auto* child : element->getChildIterator())
            if (!child->isTextElement())
                pending.add({child, depth + 1});
    }
    return deepest;
}

juce::String written(const juce::XmlElement& element)
{
    // The framework's single-line form writes a null line break for an
    // element that follows text, so line breaks are empty and never wrapped
    // instead; the indentation between elements is white space the reader drops.
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    format.newLineChars = "";
    format.lineWrapLength = std::numeric_limits<int>::max();
    return element.toString(format);
}

[[noreturn]] void fail(const char* what, const juce::String& text)
{
    std::fprintf(stderr, "%s:\n%s\n", what, text.toRawUTF8());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto documentType = (data[0] & 1) != 0 ? tarvo::LenientXml::DocumentType::externalOnly
                                                 : tarvo::LenientXml::DocumentType::refused;
    const auto xml = tarvo::LenientXml::parse(data + 1, size - 1, documentType);
    if (xml == nullptr)
        return 0;
    if (depthOf(*xml) > tarvo::LenientXml::maxElementDepth)
        fail("accepted a document nested too deeply", written(*xml));

    const auto first = written(*xml);
    const auto reread = tarvo::LenientXml::parse(first);
    if (reread == nullptr)
        fail("cannot read what was written of an accepted document", first);
    const auto second = written(*reread);
    const auto again = tarvo::LenientXml::parse(second);
    if (again == nullptr || written(*again) != second)
        fail("writing and reading does not settle", second);
    return 0;
}

// Feeds arbitrary text to the reader of SVG documents and draws what it
// gives, as renderSvg does: whatever comes out must be no deeper than its
// limit, link to no file and draw without crashing.

#include "util/image/SvgDocument.h"

#include <cstdint>
#include <cstdlib>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace
{
int depthOf(const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (auto* child : element->getChildIterator())
        {
            // An image left in links to data it was given, never to a file.
            if (child->getTagNameWithoutNamespace().equalsIgnoreCase("image") &&
                !child->getStringAttribute("xlink:href").startsWith("data:image/png;base64,"))
                std::abort();
            pending.push_back({child, depth + 1});
        }
    }
    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Drawables are components: the calling thread is the message thread.
    // Never shut down: the framework's shutdown at exit frees its list of
    // objects to delete twice when it runs among the static destructors.
    static const auto* gui = new juce::ScopedJuceInitialiser_GUI;
    juce::ignoreUnused(gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto document = tarvo::SvgDocument::read(text);
    if (document == nullptr)
        return 0;
    if (depthOf(*document) > tarvo::SvgDocument::maxElementDepth)
        std::abort();
    if (const auto drawable = juce::Drawable::createFromSVG(*document))
    {
        juce::Image image(juce::Image::ARGB, 32, 32, true);
        juce::Graphics g(image);
        drawable->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return 0;
}

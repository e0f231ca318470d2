#include "util/image/SvgDocument.h"

#include "util/image/ImageDecoder.h"
#include "util/xml/LenientXml.h"

#include <cmath>
#include <juce_graphics/juce_graphics.h>
#include <map>
#include <set>
#include <vector>

namespace tarvo::SvgDocument
{
namespace
{
// The drawable code compares most tag names without their namespace, some
// ignoring case: whatever it may take for one of these is taken for it here.
bool isNamed(const juce::XmlElement& element, const char* name)
{
    return element.getTagNameWithoutNamespace().equalsIgnoreCase(name);
}

bool isGroup(const juce::XmlElement& element)
{
    return isNamed(element, "g") || isNamed(element, "svg") || isNamed(element, "a") ||
           isNamed(element, "switch");
}

/** The width or height the drawable code gives an image: the attribute read
    as a number (0 where it is none), or the picture's own. */
double drawnSide(const juce::XmlElement& element, const char* attribute, int pictureSide)
{
    if (!element.hasAttribute(attribute))
        return pictureSide;
    const auto value = element.getStringAttribute(attribute).getDoubleValue();
    return std::isfinite(value) ? value : 0.0;
}

/** The bytes of a base64 data address ("data:<type>;base64,<text>"), or
    nothing for any other address. */
bool dataOfAddress(const juce::String& address, juce::MemoryOutputStream& data)
{
    if (!address.startsWith("data:"))
        return false;
    const auto comma = address.indexOfChar(',');
    if (comma < 0 || !address.substring(5, comma).trim().endsWithIgnoreCase(";base64"))
        return false;
    return juce::Base64::convertFromBase64(data, address.substring(comma + 1).removeCharacters("\t\n\r "));
}

class Reader
{
public:
    /** False when the document is to be refused. */
    bool prepare(juce::XmlElement& root)
    {
        if (!walk(root))
            return false;
        linkUses(root);
        return isQuickToDraw(root);
    }

private:
    /** Checks the depth, removes what must not reach the drawable code and
        makes the embedded images safe. Iterative: the tree may be deep. */
    bool walk(juce::XmlElement& root)
    {
        std::vector<std::pair<juce::XmlElement*, int>> pending{{&root, 1}};
        while (!pending.empty())
        {
            const auto [element, depth] = pending.back();
            pending.pop_back();
            if (depth > maxElementDepth)
                return false;
            if (isNamed(*element, "path") && element->hasAttribute("d"))
                guardPathData(*element);
            const bool inClipPath = isNamed(*element, "clipPath");
            for (auto* child = element->getFirstChildElement(); child != nullptr;)
            {
                auto* next = child->getNextElement();
                const bool keep =
                    !(inClipPath && isGroup(*child)) && (!isNamed(*child, "image") || keepImage(*child));
                if (!keep)
                    element->removeChildElement(child, true);
                else if (!child->isTextElement())
                    pending.push_back({child, depth + 1});
                child = next;
            }
        }
        return true;
    }

    /** The drawable code steps past a horizontal or vertical line command
        whose number it cannot read, and so past the end of path data that
        ends there ("M1 1 H"): a character that starts neither a number nor a
        command, put after the data, is what it steps over instead, and does
        nothing else. */
    static void guardPathData(juce::XmlElement& path)
    {
        path.setAttribute("d", path.getStringAttribute("d") + " !");
    }

    /** Decodes the image's data safely and hands it on as PNG, or tells to
        remove the image. */
    bool keepImage(juce::XmlElement& image)
    {
        const auto address = image.hasAttribute("xlink:href") ? image.getStringAttribute("xlink:href")
                                                              : image.getStringAttribute("href");
        juce::MemoryOutputStream data;
        if (!dataOfAddress(address, data))
            return false; // a file, which outside text must not make us read, or nothing readable
        const auto picture =
            ImageDecoder::decode(data.getData(), data.getDataSize(), {data.getDataSize(), maximumImageSide});
        if (!picture.isValid())
            return false;
        const auto width = drawnSide(image, "width", picture.getWidth());
        const auto height = drawnSide(image, "height", picture.getHeight());
        if (!(width >= 1.0 && width <= maximumImageSide && height >= 1.0 && height <= maximumImageSide))
            return false;
        const auto cost = std::max(juce::int64(picture.getWidth()) * picture.getHeight(),
                                   juce::int64(width) * juce::int64(height));
        if (!spend(cost))
            return false;

        juce::MemoryOutputStream png;
        if (!juce::PNGImageFormat().writeImageToStream(picture, png))
            return false;
        image.removeAttribute("href");
        image.setAttribute("xlink:href", "data:image/png;base64," +
                                             juce::Base64::toBase64(png.getData(), png.getDataSize()));
        imageCosts[&image] = cost;
        return true;
    }

    bool spend(juce::int64 cost)
    {
        if (cost > maximumImagePixels - pixelsSpent)
            return false;
        pixelsSpent += cost;
        return true;
    }

    /** The element the drawable code finds for an id: the first in document
        order below the root that has it and is no <defs>. */
    static std::map<juce::String, juce::XmlElement*> elementsById(juce::XmlElement& root)
    {
        std::map<juce::String, juce::XmlElement*> found;
        std::vector<juce::XmlElement*> pending;
        const auto pushChildren = [&](juce::XmlElement& parent)
        {
            std::vector<juce::XmlElement*> children;
            for (auto* child : parent.getChildIterator())
                children.push_back(child);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        };
        pushChildren(root);
        while (!pending.empty())
        {
            auto* element = pending.back();
            pending.pop_back();
            if (element->hasAttribute("id") && !element->hasTagName("defs"))
                found.emplace(element->getStringAttribute("id"), element);
            pushChildren(*element);
        }
        return found;
    }

    static juce::XmlElement* targetOf(const juce::XmlElement& use,
                                      const std::map<juce::String, juce::XmlElement*>& ids)
    {
        const auto link = use.getStringAttribute("xlink:href");
        if (!link.startsWithChar('#'))
            return nullptr;
        const auto found = ids.find(link.substring(1));
        return found == ids.end() ? nullptr : found->second;
    }

    /** Cuts the links of <use> elements whose chain goes round, runs too
        long or ends in an image past the budget. */
    void linkUses(juce::XmlElement& root)
    {
        const auto ids = elementsById(root);
        std::vector<juce::XmlElement*> uses;
        std::vector<juce::XmlElement*> pending{&root};
        while (!pending.empty())
        {
            auto* element = pending.back();
            pending.pop_back();
            if (isNamed(*element, "use") && element->hasAttribute("xlink:href"))
                uses.push_back(element);
            for (auto* child : element->getChildIterator())
                pending.push_back(child);
        }

        for (auto* use : uses)
        {
            std::set<const juce::XmlElement*> visited{use};
            auto* target = targetOf(*use, ids);
            int steps = 0;
            while (target != nullptr && isNamed(*target, "use") && steps <= maxUseChain)
            {
                if (!visited.insert(target).second)
                    break;
                target = targetOf(*target, ids);
                ++steps;
            }
            const bool endless = target != nullptr && isNamed(*target, "use");
            const auto image = target != nullptr ? imageCosts.find(target) : imageCosts.end();
            if (endless || (image != imageCosts.end() && !spend(image->second)))
                use->removeAttribute("xlink:href");
            else
                useSteps[use] = steps;
        }
    }

    /** Whether a property of an element, or of the parent it inherits from,
        names something by url(#id); class styles are taken to do so where
        any style of the document does. */
    struct Inherited
    {
        bool fill = false, stroke = false, clip = false;
        juce::int64 styleCharacters = 0; // style text read by one property lookup
    };

    static bool namesUrl(const juce::XmlElement& element, const char* property, bool inherited,
                         bool classesNameUrls)
    {
        if (element.hasAttribute(property))
            return element.getStringAttribute(property).contains("url(");
        const auto style = element.getStringAttribute("style");
        if (style.isNotEmpty())
        {
            const auto at = style.indexOfIgnoreCase(property);
            if (at >= 0)
                return style.substring(at).upToFirstOccurrenceOf(";", false, false).contains("url(");
        }
        else if (element.hasAttribute("class") && classesNameUrls)
            return true;
        return inherited;
    }

    static bool isShape(const juce::XmlElement& element)
    {
        for (const char* shape : {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"})
            if (isNamed(element, shape))
                return true;
        return false;
    }

    /** The drawable code looks up every url(#id) and every <use> link by
        walking the document from its start, once for each element that has
        or inherits it, and reads style text (style attributes, class styles)
        for every property of every element up to the root. What a document
        makes it do is estimated here and bounded: a document made to keep it
        busy for minutes is refused. */
    bool isQuickToDraw(juce::XmlElement& root) const
    {
        juce::int64 styleText = 0, styleElements = 0;
        juce::int64 elements = 0, lookups = 0, styleReads = 0;
        std::vector<juce::XmlElement*> all;
        std::vector<juce::XmlElement*> pending{&root};
        while (!pending.empty())
        {
            auto* element = pending.back();
            pending.pop_back();
            all.push_back(element);
            if (isNamed(*element, "style"))
            {
                styleText += element->getAllSubText().length();
                ++styleElements;
            }
            for (auto* child : element->getChildIterator())
                if (!child->isTextElement())
                    pending.push_back(child);
        }
        elements = static_cast<juce::int64>(all.size());
        const bool classesNameUrls = styleText > 0;

        struct Visit
        {
            const juce::XmlElement* element;
            Inherited inherited;
            bool inClipPath;
        };
        std::vector<Visit> visits{{&root, {}, false}};
        while (!visits.empty())
        {
            const auto visit = visits.back();
            visits.pop_back();
            const auto& element = *visit.element;
            Inherited own;
            own.fill = namesUrl(element, "fill", visit.inherited.fill, classesNameUrls);
            own.stroke = namesUrl(element, "stroke", visit.inherited.stroke, classesNameUrls);
            own.clip = namesUrl(element, "clip-path", visit.inherited.clip, classesNameUrls);
            const auto style = element.getStringAttribute("style");
            own.styleCharacters =
                visit.inherited.styleCharacters + (style.isNotEmpty()              ? style.length()
                                                   : element.hasAttribute("class") ? styleText
                                                                                   : 0);
            styleReads += propertiesLookedUp * own.styleCharacters;

            if (own.clip && !visit.inClipPath)
                ++lookups;
            if (isShape(element))
                lookups += (own.fill ? 2 : 0) + (own.stroke ? 2 : 0); // a gradient may name another
            const auto use = useSteps.find(&element);
            if (use != useSteps.end())
                lookups += 3 * (use->second + 1); // as a path, a text and an image
            for (auto* child : element.getChildIterator())
                if (!child->isTextElement())
                    visits.push_back({child, own, isNamed(element, "clipPath")});
        }
        // Every <style> adds all style text read so far to its front again.
        return lookups * elements <= maximumElementVisits && styleReads <= maximumStyleCharacters &&
               styleElements * styleText <= maximumStyleCharacters;
    }

    // About what the drawable code reads per element, and what it does in
    // about half a second (measured: some 20 ns per element visited, 1.4 ns
    // per style character read).
    static constexpr juce::int64 propertiesLookedUp = 24;
    static constexpr juce::int64 maximumElementVisits = 20'000'000;
    static constexpr juce::int64 maximumStyleCharacters = 300'000'000;

    juce::int64 pixelsSpent = 0;
    std::map<const juce::XmlElement*, juce::int64> imageCosts; // by kept <image>
    std::map<const juce::XmlElement*, int> useSteps;           // <use> elements kept, and their chain
};
} // namespace

std::unique_ptr<juce::XmlElement> read(const juce::String& text)
{
    // Read as bytes, which the reader decodes: a string made from outside
    // bytes may hold sequences that are not UTF-8, on which the framework's
    // string code (and so the drawable code) reads past the end.
    auto root =
        LenientXml::parse(text.toRawUTF8(), text.getNumBytesAsUTF8(), LenientXml::DocumentType::externalOnly);
    if (root == nullptr || !root->hasTagNameIgnoringNamespace("svg"))
        return nullptr;
    Reader reader;
    if (!reader.prepare(*root))
        return nullptr;
    return root;
}
} // namespace tarvo::SvgDocument

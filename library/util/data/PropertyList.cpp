#include "util/data/PropertyList.h"

#include "util/data/OutsideNames.h"
#include "util/xml/LenientXml.h"

#include <limits>

namespace tarvo
{
namespace
{
/** The reader bounds the depth of what it parses; a document built by the
    caller gets the same bound here. */
constexpr int maxPlistDepth = LenientXml::maxElementDepth;

/** Leading blanks, a sign and decimal digits, as a plist integer is
    written. Values beyond 64 bits saturate instead of overflowing. */
juce::var readInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    juce::uint64 magnitude = 0;
    const juce::uint64 limit = negative ? juce::uint64(std::numeric_limits<juce::int64>::max()) + 1
                                        : juce::uint64(std::numeric_limits<juce::int64>::max());
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<juce::uint64>(*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const auto value =
        negative ? static_cast<juce::int64>(0 - magnitude) : static_cast<juce::int64>(magnitude);
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return static_cast<int>(value);
    return value;
}

/** Property-list writers break base-64 into indented lines, so blanks are
    not part of the data. */
juce::var readData(const juce::String& text)
{
    juce::String compact;
    compact.preallocateBytes(static_cast<size_t>(text.length()));
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!juce::CharacterFunctions::isWhitespace(c))
            compact += c;
    }
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64(out, compact);
    return out.getMemoryBlock();
}

/** One document's conversion: its dictionary keys become names through one
    budget, and a dictionary too large or a budget used up makes the whole
    document unreadable. */
class Converter
{
public:
    juce::var convertDocument(const juce::XmlElement& dict)
    {
        auto value = convert(dict, 0);
        return unreadable ? juce::var() : value;
    }

private:
    juce::var convert(const juce::XmlElement& element, int depth)
    {
        if (depth > maxPlistDepth || unreadable)
            return {};
        const auto& tag = element.getTagName();
        if (tag == "string" || tag == "date")
            return element.getAllSubText();
        if (tag == "real")
            return element.getAllSubText().getDoubleValue();
        if (tag == "integer")
            return readInteger(element.getAllSubText());
        if (tag == "true")
            return true;
        if (tag == "false")
            return false;
        if (tag == "data")
            return readData(element.getAllSubText());
        if (tag == "array")
            return readArray(element, depth);
        if (tag == "dict")
            return readDict(element, depth);
        return {};
    }

    juce::var readArray(const juce::XmlElement& element, int depth)
    {
        juce::Array<juce::var> array;
        for (const auto* child : element.getChildIterator())
            if (!child->isTextElement())
                array.add(convert(*child, depth + 1));
        return array;
    }

    juce::var readDict(const juce::XmlElement& element, int depth)
    {
        juce::DynamicObject::Ptr object(new juce::DynamicObject());
        auto& properties = object->getProperties();
        const juce::XmlElement* key = nullptr;
        for (const auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                continue;
            if (key == nullptr)
            {
                key = child;
                continue;
            }
            const auto text = key->getAllSubText();
            key = nullptr;
            const auto name = names.intern({text.toRawUTF8(), text.getNumBytesAsUTF8()});
            if (name.isValid())
                properties.set(name, convert(*child, depth + 1));
            // Each new key is looked up in linear time: the bound keeps a dictionary's cost bounded.
            if (names.exhausted() || properties.size() > maxKeysPerObject)
                unreadable = true;
            if (unreadable)
                return {};
        }
        return object.get();
    }

    OutsideNames names;
    bool unreadable = false;
};
} // namespace

juce::var parsePlist(const juce::File& file)
{
    const auto root = LenientXml::parse(file, LenientXml::DocumentType::externalOnly);
    return root != nullptr ? parsePlist(*root) : juce::var();
}

juce::var parsePlist(const juce::String& text)
{
    const auto root = LenientXml::parse(text, LenientXml::DocumentType::externalOnly);
    return root != nullptr ? parsePlist(*root) : juce::var();
}

juce::var parsePlist(const juce::XmlElement& root)
{
    const auto* dict = root.getChildByName("dict");
    return dict != nullptr ? Converter().convertDocument(*dict) : juce::var();
}
} // namespace tarvo

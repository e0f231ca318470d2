#include "util/xml/LenientXml.h"

#include "util/data/OutsideNames.h"
#include "util/xml/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo::LenientXml
{
namespace
{
/** Length of the well-formed UTF-8 sequence at text[0], or 0. */
size_t sequenceLength(const unsigned char* text, size_t available) noexcept
{
    const auto lead = text[0];
    size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    if (length > available)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((text[i] & 0xc0) != 0x80)
            return 0;

    // Overlong forms, surrogates and values past U+10FFFF.
    const auto second = text[1];
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) ||
        (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
        return 0;
    return length;
}

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Bytes that may appear in a name; whether the name as a whole is one is
    left to the framework's own test. */
bool isNameByte(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u == ':' || u == '.' || u >= 0x80;
}

bool isValidName(const juce::String& name)
{
    return juce::XmlElement::isValidXmlName(name);
}

std::string_view textOf(const juce::Identifier& name) noexcept
{
    const auto text = name.getCharPointer();
    return {text.getAddress(), text.sizeInBytes() - 1};
}

void appendCodePoint(std::string& out, uint32_t code)
{
    // No NUL (it would end the text), no surrogates, nothing past U+10FFFF.
    if (code == 0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        code = 0xfffd;
    const auto c = static_cast<juce::juce_wchar>(code);
    char utf8[4];
    const auto length = juce::CharPointer_UTF8(utf8).getBytesRequiredFor(c);
    juce::CharPointer_UTF8(utf8).write(c);
    out.append(utf8, length);
}

/** True when the text at [at, end) starts with literal, ASCII letters in either case. */
bool startsWithIgnoringCase(const char* at, const char* end, const char* literal) noexcept
{
    const auto length = std::strlen(literal);
    if (static_cast<size_t>(end - at) < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(at[i])) != literal[i])
            return false;
    return true;
}

/** At '&' in [at, end): a named or numeric reference, decoded into out;
    anything else leaves the ampersand as text. Returns where reading goes on. */
const char* readReference(const char* at, const char* end, std::string& out)
{
    static constexpr struct
    {
        const char* name;
        char character;
    } named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

    const auto* p = at + 1;
    for (const auto& entity : named)
    {
        if (startsWithIgnoringCase(p, end, entity.name))
        {
            out += entity.character;
            return p + std::strlen(entity.name);
        }
    }

    if (p < end && *p == '#')
    {
        const bool hex = p + 1 < end && (p[1] == 'x' || p[1] == 'X');
        const auto* digits = p + (hex ? 2 : 1);
        const auto* q = digits;
        uint32_t code = 0; // eight digits fit either way
        while (q < end && q - digits < 8)
        {
            const int digit =
                hex ? juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(*q))
                    : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
            ++q;
        }
        if (q > digits && q < end && *q == ';')
        {
            appendCodePoint(out, code);
            return q + 1;
        }
    }
    out += '&';
    return p;
}

/** Reads one document from UTF-8 text, without recursion: open elements
    wait on an explicit stack with the children read so far. */
class Reader
{
public:
    Reader(const char* begin, const char* end, DocumentType documentTypeRule)
        : p(begin)
        , last(end)
        , documentType(documentTypeRule)
    {
    }

    std::unique_ptr<juce::XmlElement> readDocument()
    {
        if (!readProlog())
            return nullptr;
        if (open.empty())
            return std::move(root); // an empty document element

        for (;;)
        {
            if (p >= last)
                return nullptr; // elements left open

            if (*p == '&')
            {
                p = readReference(p, last, text);
                continue;
            }
            if (*p != '<')
            {
                readCharacters();
                continue;
            }

            if (lookingAt("<!--"))
            {
                // Text goes on across a comment.
                if (!skipPast("-->"))
                    return nullptr;
            }
            else if (lookingAt("<![CDATA["))
            {
                flushText();
                const auto* start = p + 9;
                p = start;
                if (!skipPast("]]>"))
                    return nullptr;
                addChild(
                    juce::XmlElement::createTextElement(juce::String::fromUTF8(start, int(p - 3 - start))));
            }
            else if (lookingAt("<?"))
            {
                flushText();
                if (!skipPast("?>"))
                    return nullptr;
            }
            else if (lookingAt("</"))
            {
                flushText();
                if (!readEndTag())
                    return nullptr;
                if (open.empty())
                    return std::move(root);
            }
            else
            {
                flushText();
                if (!readStartTag())
                    return nullptr;
            }
        }
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        juce::Identifier name;
        std::vector<std::unique_ptr<juce::XmlElement>> children; // attached when the element closes
    };

    bool lookingAt(const char* literal) const noexcept
    {
        const auto length = std::strlen(literal);
        return static_cast<size_t>(last - p) >= length && std::memcmp(p, literal, length) == 0;
    }

    void skipSpace() noexcept
    {
        while (p < last && isSpace(*p))
            ++p;
    }

    /** Moves just past the next terminator; false when there is none. */
    bool skipPast(const char* terminator) noexcept
    {
        const auto length = std::strlen(terminator);
        for (; p < last; ++p)
        {
            if (static_cast<size_t>(last - p) >= length && std::memcmp(p, terminator, length) == 0)
            {
                p += length;
                return true;
            }
        }
        return false;
    }

    /** Declaration, comments, processing instructions and (when allowed) one
        document type, up to the document element's '<'. */
    bool readProlog()
    {
        if (lookingAt("\xef\xbb\xbf"))
            p += 3;

        bool seenDocumentType = false;
        for (;;)
        {
            skipSpace();
            if (lookingAt("<?"))
            {
                if (!skipPast("?>"))
                    return false;
            }
            else if (lookingAt("<!--"))
            {
                if (!skipPast("-->"))
                    return false;
            }
            else if (lookingAt("<!DOCTYPE"))
            {
                if (documentType != DocumentType::externalOnly || seenDocumentType || !skipDocumentType())
                    return false;
                seenDocumentType = true;
            }
            else
                return p + 1 < last && *p == '<' && isNameByte(p[1]) && readStartTag();
        }
    }

    /** A document type that only names an external definition: a name,
        then nothing, SYSTEM "uri" or PUBLIC "id" "uri". Anything else (an
        internal subset above all) is refused. */
    bool skipDocumentType()
    {
        p += 9;
        if (!skipRequiredSpace() || !skipName())
            return false;
        skipSpace();
        if (lookingAt("SYSTEM"))
        {
            p += 6;
            if (!skipRequiredSpace() || !skipQuoted())
                return false;
        }
        else if (lookingAt("PUBLIC"))
        {
            p += 6;
            if (!skipRequiredSpace() || !skipQuoted() || !skipRequiredSpace() || !skipQuoted())
                return false;
        }
        skipSpace();
        if (p >= last || *p != '>')
            return false;
        ++p;
        return true;
    }

    bool skipRequiredSpace() noexcept
    {
        const auto* start = p;
        skipSpace();
        return p > start;
    }

    /** A quoted identifier, which holds no markup. */
    bool skipQuoted() noexcept
    {
        if (p >= last || (*p != '"' && *p != '\''))
            return false;
        const auto quote = *p++;
        for (; p < last && *p != quote; ++p)
            if (*p == '<' || *p == '>' || *p == '[' || *p == ']')
                return false;
        if (p >= last)
            return false;
        ++p;
        return true;
    }

    std::string_view nameBytes() noexcept
    {
        const auto* start = p;
        while (p < last && isNameByte(*p))
            ++p;
        return {start, static_cast<size_t>(p - start)};
    }

    /** A name, made once per document; null when it is not one or the
        document has brought too many distinct names. */
    juce::Identifier readName() { return names.intern(nameBytes(), isValidName); }

    /** A name that is only checked, never made: it names nothing we keep. */
    bool skipName()
    {
        const auto bytes = nameBytes();
        return isValidName(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())));
    }

    /** False when the element being read already has this attribute. */
    bool firstTimeInElement(const juce::Identifier& attribute)
    {
        auto& seenIn = attributeSeenIn[attribute.getCharPointer().getAddress()];
        if (seenIn == elementNumber)
            return false;
        seenIn = elementNumber;
        return true;
    }

    /** At '<' followed by a name byte: the tag, its attributes, and either
        an empty element or a new open one. */
    bool readStartTag()
    {
        ++p;
        const auto name = readName();
        if (name.isNull() || static_cast<int>(open.size()) >= maxElementDepth)
            return false;

        auto element = std::make_unique<juce::XmlElement>(name);
        ++elementNumber;
        int attributes = 0;
        for (;;)
        {
            skipSpace();
            if (p >= last)
                return false;

            if (*p == '>')
            {
                ++p;
                open.push_back({std::move(element), name, {}});
                return true;
            }

            if (*p == '/')
            {
                if (p + 1 >= last || p[1] != '>')
                    return false;
                p += 2;
                if (open.empty())
                    root = std::move(element); // an empty document element ends the document
                else
                    addChild(std::move(element));
                return true;
            }

            const auto attributeName = readName();
            if (attributeName.isNull())
                return false;
            skipSpace();
            if (p >= last || *p != '=')
                return false;
            ++p;
            skipSpace();
            juce::String value;
            if (!readAttributeValue(value))
                return false;

            if (++attributes > maxAttributesPerElement || !firstTimeInElement(attributeName))
                return false;
            element->setAttribute(attributeName, value);
        }
    }

    /** A quoted value, single or double quotes, with its references decoded.
        Taken as it stands otherwise, line ends and '<' included, as the
        framework's parser does. */
    bool readAttributeValue(juce::String& value)
    {
        if (p >= last || (*p != '"' && *p != '\''))
            return false;
        const auto quote = *p++;
        const auto* start = p;
        const auto* closing = static_cast<const char*>(std::memchr(p, quote, static_cast<size_t>(last - p)));
        if (closing == nullptr)
            return false;
        p = closing + 1;

        // Most values hold no reference and are taken in one piece.
        if (std::memchr(start, '&', static_cast<size_t>(closing - start)) == nullptr)
        {
            value = juce::String::fromUTF8(start, int(closing - start));
            return true;
        }

        std::string decoded;
        for (const auto* q = start; q < closing;)
        {
            if (*q == '&')
                q = readReference(q, closing, decoded);
            else
                decoded += *q++;
        }
        value = juce::String::fromUTF8(decoded.data(), int(decoded.size()));
        return true;
    }

    /** Plain text up to the next '<' or '&'; CR LF and lone CR become LF. */
    void readCharacters()
    {
        while (p < last && *p != '<' && *p != '&')
        {
            auto c = *p++;
            if (c == '\r')
            {
                c = '\n';
                if (p < last && *p == '\n')
                    ++p;
            }
            text += c;
        }
    }

    /** Text read since the last markup becomes a text element, unless it is only white space. */
    void flushText()
    {
        const bool hasContent = std::any_of(text.begin(), text.end(), [](char c) { return !isSpace(c); });
        if (hasContent && !open.empty())
            addChild(
                juce::XmlElement::createTextElement(juce::String::fromUTF8(text.data(), int(text.size()))));
        text.clear();
    }

    void addChild(juce::XmlElement* child) { addChild(std::unique_ptr<juce::XmlElement>(child)); }
    void addChild(std::unique_ptr<juce::XmlElement> child)
    {
        open.back().children.push_back(std::move(child));
    }

    /** At "</": the name must be the open element's. */
    bool readEndTag()
    {
        p += 2;
        // Compared as bytes: a name that closes nothing is never made.
        if (open.empty() || nameBytes() != textOf(open.back().name))
            return false;
        skipSpace();
        if (p >= last || *p != '>')
            return false;
        ++p;

        auto closed = std::move(open.back());
        open.pop_back();
        // Prepending from the last keeps the order and costs one step each;
        // appending walks the whole list every time.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement(child->release());

        if (open.empty())
            root = std::move(closed.element);
        else
            addChild(std::move(closed.element));
        return true;
    }

    const char* p;
    const char* const last;
    const DocumentType documentType;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text; // text of the open element since its last markup
    OutsideNames names{maxDistinctNames};
    // Attributes by their name's text in the pool, and the number of the
    // element they were last seen in: a repeat within one element is found
    // in one step, and nothing is cleared between elements.
    std::unordered_map<const void*, unsigned> attributeSeenIn;
    unsigned elementNumber = 0;
};
} // namespace

juce::String decodeUtf8(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const unsigned char*>(data);
    juce::MemoryOutputStream clean(size + 1);
    size_t i = 0;
    while (i < size)
    {
        const auto length = sequenceLength(bytes + i, size - i);
        if (length == 0)
        {
            clean.write("\xef\xbf\xbd", 3);
            ++i;
            continue;
        }
        clean.write(bytes + i, length);
        i += length;
    }
    return clean.toUTF8();
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& text, DocumentType documentType)
{
    const auto size = text.getNumBytesAsUTF8();
    if (size > maxDocumentBytes)
        return nullptr;
    const auto* begin = text.toRawUTF8();
    return Reader(begin, begin + size, documentType).readDocument();
}

std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size, DocumentType documentType)
{
    if (data == nullptr || size == 0 || size > maxDocumentBytes)
        return nullptr;
    return parse(decodeUtf8(data, size), documentType);
}

std::unique_ptr<juce::XmlElement> parse(const juce::File& file, DocumentType documentType)
{
    const auto bytes = readRegularFile(file, maxDocumentBytes);
    if (!bytes.has_value())
        return nullptr;
    return parse(bytes->getData(), bytes->getSize(), documentType);
}
} // namespace tarvo::LenientXml

#include "util/xml/LenientXml.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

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

bool startsWith(const char* text, const char* end, const char* prefix) noexcept
{
    const auto length = std::strlen(prefix);
    return static_cast<size_t>(end - text) >= length && std::memcmp(text, prefix, length) == 0;
}

/** Position just after the first occurrence of terminator at or after text, or end. */
const char* skipPast(const char* text, const char* end, const char* terminator) noexcept
{
    const auto length = std::strlen(terminator);
    for (; text < end; ++text)
        if (static_cast<size_t>(end - text) >= length && std::memcmp(text, terminator, length) == 0)
            return text + length;
    return end;
}

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** True when only blanks, the declaration and comments come before at. */
bool onlyPrologBefore(const std::string& text, size_t at)
{
    size_t i = 0;
    for (;;)
    {
        while (i < at && isBlank(text[i]))
            ++i;
        size_t close = std::string::npos;
        if (text.compare(i, 5, "<?xml") == 0)
            close = text.find("?>", i);
        else if (text.compare(i, 4, "<!--") == 0)
            close = text.find("-->", i);
        else
            return i == at;
        if (close == std::string::npos || close > at)
            return false;
        i = text.find('>', close) + 1;
    }
}

/** Blanks out a document type line of the external form, <!DOCTYPE name>,
    <!DOCTYPE name SYSTEM "uri"> or <!DOCTYPE name PUBLIC "id" "uri">, that
    stands before the document element, so the framework's parser never sees
    it and fetches nothing. False when there is a document type of any
    other form or place; true when there is none or it was blanked out. */
bool blankExternalDocumentType(juce::String& document)
{
    auto text = document.toStdString();
    const auto at = text.find("<!DOCTYPE");
    if (at == std::string::npos)
        return true;
    if (!onlyPrologBefore(text, at))
        return false;

    const auto n = text.size();
    auto p = at + 9;
    const auto blanks = [&]
    {
        const auto start = p;
        while (p < n && isBlank(text[p]))
            ++p;
        return p > start;
    };
    const auto quoted = [&]
    {
        if (p >= n || (text[p] != '"' && text[p] != '\''))
            return false;
        const auto close = text.find(text[p], p + 1);
        if (close == std::string::npos || text.find_first_of("<>[]", p + 1) < close)
            return false;
        p = close + 1;
        return true;
    };
    const auto isNameStart = [](char c)
    { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; };

    if (!blanks() || p >= n || !isNameStart(text[p]))
        return false;
    while (p < n && (isNameStart(text[p]) || std::isdigit(static_cast<unsigned char>(text[p])) ||
                     text[p] == '-' || text[p] == '.'))
        ++p;
    if (blanks())
    {
        if (text.compare(p, 6, "SYSTEM") == 0)
        {
            p += 6;
            if (!blanks() || !quoted())
                return false;
        }
        else if (text.compare(p, 6, "PUBLIC") == 0)
        {
            p += 6;
            if (!blanks() || !quoted() || !blanks() || !quoted())
                return false;
        }
        blanks();
    }
    if (p >= n || text[p] != '>')
        return false;

    std::fill(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(p + 1), ' ');
    document = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    return true;
}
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

bool mayNestDeeperThan(const juce::String& text, int maxDepth)
{
    // The parser descends once per opening tag that is not closed by "/>"; a
    // quoted attribute value cannot open or close anything.
    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith(p, end, "<!--"))
            p = skipPast(p + 4, end, "-->");
        else if (startsWith(p, end, "<![CDATA["))
            p = skipPast(p + 9, end, "]]>");
        else if (startsWith(p, end, "<?"))
            p = skipPast(p + 2, end, "?>");
        else if (startsWith(p, end, "<!") || startsWith(p, end, "</"))
        {
            if (p[1] == '/' && depth > 0)
                --depth;
            p = skipPast(p + 2, end, ">");
        }
        else
        {
            char quote = 0;
            bool selfClosing = false;
            for (++p; p < end; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                {
                    selfClosing = p[-1] == '/';
                    ++p;
                    break;
                }
            }
            if (!selfClosing && ++depth > maxDepth)
                return true;
        }
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& document, DocumentType documentType)
{
    if (document.getNumBytesAsUTF8() > maxDocumentBytes || mayNestDeeperThan(document, maxElementDepth))
        return nullptr;

    auto text = document;
    if (documentType == DocumentType::externalOnly && !blankExternalDocumentType(text))
        return nullptr;

    // Our documents never declare another document type. The framework's parser
    // expands a document type's entities recursively, without bound: an
    // entity that contains itself overflows the stack.
    if (text.contains("<!DOCTYPE"))
        return nullptr;

    // Nor do they hold a processing instruction after the declaration; the
    // parser never ends on one that is followed by text inside an element.
    auto afterDeclaration = text.trimStart();
    if (afterDeclaration.startsWith("<?"))
        afterDeclaration = afterDeclaration.fromFirstOccurrenceOf("?>", false, false);
    if (afterDeclaration.contains("<?"))
        return nullptr;

    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size, DocumentType documentType)
{
    if (data == nullptr || size == 0 || size > maxDocumentBytes)
        return nullptr;

    // Editors and servers may put a byte-order mark in front; it is not part of the text.
    const auto* bytes = static_cast<const char*>(data);
    if (size >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }
    return parse(decodeUtf8(bytes, size), documentType);
}

std::unique_ptr<juce::XmlElement> parse(const juce::File& file, DocumentType documentType)
{
    if (!file.existsAsFile() || file.getSize() > static_cast<juce::int64>(maxDocumentBytes))
        return nullptr;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return nullptr;
    return parse(bytes.getData(), bytes.getSize(), documentType);
}
} // namespace tarvo::LenientXml

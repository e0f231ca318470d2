#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>
#include <memory>

namespace tarvo
{
/** The one reader of XML that comes from outside: state chunks that hosts
    pass (foreign or truncated ones too), program files that users edit, the
    answers of the online feeds, property lists. Nothing here trusts its
    input: sizes are bounded, bytes that are not UTF-8 are replaced, and the
    document is read without recursion, so its nesting is measured exactly and
    the tree handed back is never deeper than maxElementDepth (the
    framework's tree code recurses through it).

    What it reads: an optional declaration, comments and processing
    instructions (skipped), one element with its attributes, text, CDATA
    sections and children. Text becomes text elements as the framework's own
    parser makes them (only when it holds more than white space; CR LF and
    lone CR become LF). The five named references and numeric ones are
    decoded; an ampersand that starts neither stays as it stands. Anything
    after the document element is ignored. Never reads other files and never
    expands declared entities. */
namespace LenientXml
{
/** Larger documents are treated as unreadable. */
constexpr size_t maxDocumentBytes = 16 * 1024 * 1024;

/** Elements nested deeper than this make a document unreadable; the
    document element is at depth 1. */
constexpr int maxElementDepth = 256;

/** An element with more attributes makes a document unreadable: the
    framework adds attributes one by one in linear time each. */
constexpr int maxAttributesPerElement = 256;

/** A document with more distinct element and attribute names is unreadable:
    each one goes into the framework's process-wide pool of names (see
    OutsideNames), so their number bounds the time and memory a document
    costs there. */
constexpr size_t maxDistinctNames = 2048;

/** What a document type line does to a document. */
enum class DocumentType
{
    refused,     // any document type makes the document unreadable
    externalOnly // one line before the document element that only names an external
                 // definition, <!DOCTYPE name>, <!DOCTYPE name SYSTEM "uri"> or
                 // <!DOCTYPE name PUBLIC "id" "uri"> (as property lists carry), is
                 // skipped: nothing it names is read or fetched. One with an internal
                 // subset (definitions of entities) is refused either way.
};

/** The bytes as text; every byte that does not start a complete UTF-8
    sequence becomes U+FFFD. Never reads past size. */
juce::String decodeUtf8(const void* data, size_t size);

/** The document element, or null when the text is not well-formed in the
    sense above, is larger than maxDocumentBytes, nests deeper than
    maxElementDepth, has an element with more than maxAttributesPerElement
    attributes or twice the same one, has more than maxDistinctNames distinct
    names, or has a document type that
    documentType does not let through. */
std::unique_ptr<juce::XmlElement> parse(const juce::String& text,
                                        DocumentType documentType = DocumentType::refused);

/** The same for bytes as they arrive (a chunk, an answer): a leading UTF-8
    byte-order mark is skipped, the rest decoded as UTF-8. */
std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size,
                                        DocumentType documentType = DocumentType::refused);

/** The same for a file; null also when it is not a regular file (a pipe or a
    device never blocks or floods the reader) or cannot be read. */
std::unique_ptr<juce::XmlElement> parse(const juce::File& file,
                                        DocumentType documentType = DocumentType::refused);
} // namespace LenientXml
} // namespace tarvo

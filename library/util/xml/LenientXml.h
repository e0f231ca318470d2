#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>
#include <memory>

namespace tarvo
{
/** The one reader of XML that comes from outside: state chunks that hosts
    pass (foreign or truncated ones too), program files that users edit, the
    answers of the online feeds. Nothing here trusts its input: sizes are
    bounded, bytes that are not UTF-8 are replaced, and documents that the
    framework's parser cannot survive (too deep for its recursion, or with the
    constructs it loops on or expands without bound) are refused before it
    sees them. */
namespace LenientXml
{
/** Larger documents are treated as unreadable. */
constexpr size_t maxDocumentBytes = 16 * 1024 * 1024;

/** Elements nested deeper than this make a document unreadable. */
constexpr int maxElementDepth = 256;

/** The bytes as text; every byte that does not start a complete UTF-8
    sequence becomes U+FFFD. Never reads past size. */
juce::String decodeUtf8(const void* data, size_t size);

/** True when the markup may nest elements deeper than maxDepth. Errs on the
    side of true: it counts every opening tag the parser could descend into. */
bool mayNestDeeperThan(const juce::String& text, int maxDepth);

/** What a document type line does to a document. One with an internal
    subset (and so definitions of entities) is refused either way. */
enum class DocumentType
{
    refused,     // any document type makes the document unreadable
    externalOnly // one line naming an external definition before the document element
                 // (as property lists carry) is accepted and ignored
};

/** The document element, or null when the text is not XML, is too large,
    nests too deeply, declares a document type (beyond what documentType
    lets through) or holds a processing instruction after its declaration.
    Never reads other files. */
std::unique_ptr<juce::XmlElement> parse(const juce::String& text,
                                        DocumentType documentType = DocumentType::refused);

/** The same for bytes as they arrive (a chunk, an answer): a leading UTF-8
    byte-order mark is skipped, the rest decoded as UTF-8. */
std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size,
                                        DocumentType documentType = DocumentType::refused);

/** The same for a file; null also when it cannot be read. */
std::unique_ptr<juce::XmlElement> parse(const juce::File& file,
                                        DocumentType documentType = DocumentType::refused);
} // namespace LenientXml
} // namespace tarvo

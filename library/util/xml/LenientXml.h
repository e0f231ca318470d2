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

/** The document element, or null when the text is not XML, is too large,
    nests too deeply, declares a document type or holds a processing
    instruction after its declaration. Never reads other files. */
std::unique_ptr<juce::XmlElement> parse(const juce::String& text);

/** The same for bytes as they arrive (a chunk, an answer): a leading UTF-8
    byte-order mark is skipped, the rest decoded as UTF-8. */
std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size);

/** The same for a file; null also when it cannot be read. */
std::unique_ptr<juce::XmlElement> parse(const juce::File& file);
} // namespace LenientXml
} // namespace tarvo

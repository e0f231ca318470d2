#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>
#include <memory>

namespace tarvo
{
/** Reading of the XML that state chunks and program files carry. Both come
    from outside (hosts pass foreign or truncated chunks, users edit files),
    so nothing here trusts its input: sizes are bounded, bytes that are not
    UTF-8 are replaced, and documents that the framework's parser cannot
    survive (too deep for its recursion, or with the constructs it loops on or
    expands without bound) are refused before it sees them. */
namespace StateXml
{
/** Larger state chunks and program files are treated as unreadable. */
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

/** The same for a file; null also when it cannot be read. */
std::unique_ptr<juce::XmlElement> parse(const juce::File& file);
} // namespace StateXml
} // namespace tarvo

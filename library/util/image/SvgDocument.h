#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace tarvo
{
/** Reads SVG text from outside into an element tree that the framework's
    drawable code (juce::Drawable::createFromSVG) can take on a thread with a
    1 MiB stack, as Windows gives its threads:

    - the text is read by the lenient XML reader, never by the framework's
      recursive parser, as UTF-8 bytes (what is not UTF-8 is replaced), and a
      document nested deeper than maxElementDepth is refused (the drawable
      code recurses once or more per level);
    - path data ends in a character that the drawable code's path reader
      steps over where it would otherwise step past the end;
    - references that the drawable code would follow for ever or nest without
      bound are cut: a <use> whose chain of <use> targets goes round or is
      longer than maxUseChain loses its link, and a <clipPath> keeps no group
      (g, svg, a, switch), which SVG does not allow there and through which a
      clip path could clip itself;
    - embedded images (<image> with an xlink:href or href data address) are
      decoded by ImageDecoder, never by the framework's readers, and handed
      on as PNG that the framework wrote; an image that does not decode, is
      larger than maximumImageSide, is drawn larger than that, or would take
      the document past maximumImagePixels (counting every <use> of it), and
      every link to a file, is removed;
    - the drawable code looks up each url(#id) and <use> link from the
      document's start, for every element that has or inherits it, and reads
      style text for every property up to the root: a document that would
      keep it busy for more than about half a second is refused.

    Gives null where the text is no SVG document or is refused. Any thread. */
namespace SvgDocument
{
/** Deepest nesting drawn; the root <svg> is at depth 1. The drawable code
    takes up to about 1 KiB of stack per level as it builds and draws the
    drawables (measured on Linux: 254 levels of groups, transformed groups,
    nested <svg>, <tspan> or clipped groups in less than 256 KiB); half the
    lenient reader's limit leaves a 1 MiB stack room for references that add
    a second nesting to the first and for builds with larger frames. */
constexpr int maxElementDepth = 128;

/** Longest chain of <use> elements that name another <use>. */
constexpr int maxUseChain = 8;

/** Largest width or height of an embedded image, as decoded and as drawn. */
constexpr int maximumImageSide = 4096;

/** The pixels of all embedded images of one document together. */
constexpr juce::int64 maximumImagePixels = juce::int64(16) * 1024 * 1024;

std::unique_ptr<juce::XmlElement> read(const juce::String& text);
} // namespace SvgDocument
} // namespace tarvo

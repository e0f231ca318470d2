#pragma once

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** Windows bitmaps for the framework's image loading and saving. Reads
    uncompressed 8-bit (palette), 24-bit and 32-bit files, rows bottom-up or
    top-down; pixel bytes go into the ARGB image as they are, without
    premultiplying. Writes every image as an uncompressed 32-bit bitmap with
    a 40-byte information header, its ARGB bytes as stored. */
class BMPImageFormat : public juce::ImageFileFormat
{
public:
    /** Larger images are refused: 2^26 pixels (8192 × 8192, 256 MiB as ARGB),
        far beyond any bitmap this library is meant to read. */
    static constexpr int64_t maxPixels = int64_t{1} << 26;

    juce::String getFormatName() override;
    bool canUnderstand(juce::InputStream& input) override;
    bool usesFileExtension(const juce::File& possibleFile) override;

    /** An invalid image for compressed files, other bit depths, information
        headers shorter than 40 bytes, sizes below 1 and more than maxPixels.
        Pixels past the end of a short stream decode from zero bytes. */
    juce::Image decodeImage(juce::InputStream& input) override;

    /** False for an invalid image, one too large for the format's 32-bit
        sizes, or when the stream refuses a write. */
    bool writeImageToStream(const juce::Image& sourceImage, juce::OutputStream& destStream) override;
};
} // namespace tarvo

/*
 * Look and feel that builds a typeface from the embedded font data once per instance and returns
 * it for each font asking for the default sans-serif name.
 */
#include "editor/PluginLookAndFeel.h"

#include "TarvoFontData.h"

namespace tarvo
{
PluginLookAndFeel::PluginLookAndFeel()
    : typeface(juce::Typeface::createSystemTypefaceFor(
          tarvo_font_data::BarlowRegular_ttf, static_cast<size_t>(tarvo_font_data::BarlowRegular_ttfSize)))
{
    // Six further ids from the palette; no component of this library reads them.
    setColour(0x1231e10, paletteColour(4));
    setColour(0x1231e11, juce::Colours::transparentWhite);
    setColour(0x1231e12, paletteColour(4));
    setColour(0x1291e10, paletteColour(4));
    setColour(0x1291e11, juce::Colours::transparentWhite);
    setColour(0x1291e12, paletteColour(4));
}

PluginLookAndFeel::~PluginLookAndFeel() = default;

juce::Typeface::Ptr PluginLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Only the name is compared, so every height and style of a default font gets the same
    // typeface.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return typeface;
    return juce::LookAndFeel::getTypefaceForFont(font);
}
} // namespace tarvo

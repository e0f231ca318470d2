/*
 * Assembles the About box text from the product's name, version and vendor, a build date string
 * and any extra credits, with a rights notice dated by the build year.
 */
#include "editor/AboutText.h"

namespace tarvo
{
juce::String getBuildDate()
{
    return __DATE__;
}

juce::String makeAboutText(const ProductInfo& product, const juce::String& buildDate,
                           const juce::String& extraCredits)
{
    juce::String text;
    text << product.name << " v" << product.versionString << " (" << buildDate << ")\n\n";
    text << "Programming:\n";
    text << product.vendor << " development team\n";
    text << "Built on the JUCE framework by Raw Material Software\n";
    if (extraCredits.isNotEmpty())
        text << extraCredits;
    text << "\n\n"
         << "Copyright " << buildDate.getLastCharacters(4);
    return text;
}
} // namespace tarvo

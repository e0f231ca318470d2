#pragma once

#include "processor/ProductInfo.h"

#include <juce_core/juce_core.h>

namespace tarvo
{
/** The build date as the compiler writes it ("Jun  4 2020"). */
juce::String getBuildDate();

/** The About box's text: product line with the build date, credits, any
    extra credits, and the notice of rights for the build year. */
juce::String makeAboutText(const ProductInfo& product, const juce::String& buildDate,
                           const juce::String& extraCredits);
} // namespace tarvo

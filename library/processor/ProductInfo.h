#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Build-time identity of the product that a processor belongs to: names the
    per-user folders, the settings keys and what the host is told. */
struct ProductInfo
{
    juce::String name;          // "Cambrel"
    juce::String vendor;        // "Velquist"
    juce::String versionString; // "1.0.0"
    int versionCode = 0;        // 0x10000
};
} // namespace tarvo

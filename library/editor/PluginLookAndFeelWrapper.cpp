#include "editor/PluginLookAndFeelWrapper.h"

namespace tarvo
{
// The framework caches the typeface it found for each font name; without
// clearing that cache, default fonts resolved before the switch would keep
// the previous default's typeface.
PluginLookAndFeelWrapper::PluginLookAndFeelWrapper()
{
    juce::LookAndFeel::setDefaultLookAndFeel(this);
    juce::Typeface::clearTypefaceCache();
}

PluginLookAndFeelWrapper::~PluginLookAndFeelWrapper()
{
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}
} // namespace tarvo

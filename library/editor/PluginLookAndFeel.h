#pragma once

#include "editor/TarvoLookAndFeel.h"

namespace tarvo
{
/** TarvoLookAndFeel with the embedded Barlow Regular typeface standing in for
    the framework's default sans-serif typeface. One instance is shared by all
    processors of a process (through juce::SharedResourcePointer), so it must
    be default-constructible. */
class PluginLookAndFeel : public TarvoLookAndFeel
{
public:
    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    /** The embedded typeface for fonts without an explicit typeface name;
        the framework's normal lookup for every named typeface. */
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

private:
    juce::Typeface::Ptr typeface;
};
} // namespace tarvo

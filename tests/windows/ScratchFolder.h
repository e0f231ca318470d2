#pragma once

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** A fresh folder in the temporary folder, removed with everything in it. */
struct WindowsScratchFolder
{
    WindowsScratchFolder()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("tarvo-windows-test", "", false))
    {
        (void)root.createDirectory();
    }
    ~WindowsScratchFolder() { (void)root.deleteRecursively(); }

    juce::File operator/(const juce::String& relative) const { return root.getChildFile(relative); }

    const juce::File root;
};
} // namespace tarvo::test

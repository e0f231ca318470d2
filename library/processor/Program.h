#pragma once

#include "processor/ParamState.h"

#include <juce_core/juce_core.h>

namespace tarvo
{
class TarvoProcessor;

/** A named preset: the parameters' user values and the processor's state
    tree as XML text. Stored as one XML file per program. */
class Program
{
public:
    Program() = default;
    explicit Program(const juce::String& programName)
        : name(programName)
    {
    }

    void loadFromFile(const juce::File& file);
    void saveToDir(const juce::File& folder) const;
    void deleteFromDir(const juce::File& folder) const;
    void saveProcessor(TarvoProcessor& processor);
    void loadProcessor(TarvoProcessor& processor) const;

    /** The program's file in a folder. */
    juce::File getFile(const juce::File& folder) const;

    juce::String name;
    juce::String valueTree;
    juce::Array<ParamState> states;
    /** False for the built-in "Default", which lives in no file until it is renamed. */
    bool hasFile = true;

private:
    JUCE_DECLARE_NON_COPYABLE(Program)
};
} // namespace tarvo

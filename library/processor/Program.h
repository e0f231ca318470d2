#pragma once

#include "processor/ParamState.h"

#include <juce_core/juce_core.h>

namespace tarvo
{
class TarvoProcessor;

/** A named preset: the parameters' user values and the processor's state
    tree as XML text. Stored as one XML file per program. A program knows its
    own file (the one it was read from or last written to), which is not
    always the file its name maps to: a user may copy a file, and a file may
    hold a name that maps elsewhere or none at all. */
class Program
{
public:
    Program() = default;
    explicit Program(const juce::String& programName)
        : name(programName)
    {
    }

    /** Reads the file and takes it as the program's own, readable or not. */
    void loadFromFile(const juce::File& file);
    /** Writes the program under the file its name maps to in folder, which
        becomes its own; false when it could not be written. */
    bool saveToDir(const juce::File& folder);
    /** Deletes the program's own file when it lies in folder, and forgets it. */
    void deleteFromDir(const juce::File& folder);
    void saveProcessor(TarvoProcessor& processor);
    void loadProcessor(TarvoProcessor& processor) const;

    /** The file a program of this name is written to in a folder. */
    static juce::File fileForName(const juce::File& folder, const juce::String& programName);

    /** The program's own file; none for the built-in "Default" until it is renamed. */
    const juce::File& getFile() const noexcept { return file; }
    bool hasFile() const noexcept { return file != juce::File(); }

    juce::String name;
    juce::String valueTree;
    juce::Array<ParamState> states;

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE(Program)
};
} // namespace tarvo

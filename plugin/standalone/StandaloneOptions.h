#pragma once

#include <juce_core/juce_core.h>

namespace cambrel
{
/** What the standalone program's command line asks for. */
struct StandaloneOptions
{
    bool help = false;
    /** JACK ports to connect at start: A's and B's sources, the output's destinations. */
    juce::StringArray connectA, connectB, connectOut;
    /** One sentence per argument that was not understood; the program goes on without it. */
    juce::StringArray problems;

    bool wantsConnections() const
    {
        return !connectA.isEmpty() || !connectB.isEmpty() || !connectOut.isEmpty();
    }

    /** Reads the arguments (without the program's name): "--connect-a PORT[,PORT]" or
        "--connect-a=PORT[,PORT]", the same for "-b" and "-out", and "--help" or "-h". */
    static StandaloneOptions parse(const juce::StringArray& arguments);

    /** What "--help" prints. */
    static juce::String helpText();
};
} // namespace cambrel

/*
 * Turns the program's arguments into a StandaloneOptions. That means the help flag, one or two
 * JACK ports for each of the three connect options, and one sentence for each argument that could
 * not be used. parse walks the arguments once and matches every argument against connectOptions,
 * which links each option's name to the member it fills. splitPorts turns an option's value into a
 * list of ports. Nothing here fails: bad input only adds to problems, and the rest is still read.
 */
#include "StandaloneOptions.h"

namespace cambrel
{
namespace
{
struct ConnectOption
{
    const char* name;
    // A pointer to member lets a single loop fill connectA, connectB or connectOut.
    juce::StringArray StandaloneOptions::*ports;
};

const ConnectOption connectOptions[] = {{"--connect-a", &StandaloneOptions::connectA},
                                        {"--connect-b", &StandaloneOptions::connectB},
                                        {"--connect-out", &StandaloneOptions::connectOut}};

/** Ports separated by commas; JACK's port names may hold spaces but no commas are expected in them. */
juce::StringArray splitPorts(const juce::String& text)
{
    juce::StringArray ports;
    // No quote characters are given, so quotes are kept as text. For example, "a:1, b:2," gives
    // "a:1", " b:2" and "", which the next two lines turn into {"a:1", "b:2"}.
    ports.addTokens(text, ",", "");
    ports.trim();
    ports.removeEmptyStrings();
    return ports;
}
} // namespace

StandaloneOptions StandaloneOptions::parse(const juce::StringArray& arguments)
{
    StandaloneOptions options;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
        {
            // The loop goes on, so later arguments are still checked and their problems still
            // collected.
            options.help = true;
            continue;
        }
        bool known = false;
        for (const auto& option : connectOptions)
        {
            const juce::String name(option.name);
            juce::String value;
            if (argument == name)
            {
                // An argument that follows and starts with "--" is treated as the next option, not
                // as a value. So in "--connect-a --connect-b x:1", --connect-a is reported and
                // --connect-b is still read.
                if (i + 1 >= arguments.size() || arguments[i + 1].startsWith("--"))
                {
                    options.problems.add(name + " needs one or two JACK ports, as in " + name +
                                         " client:port_1,client:port_2");
                    known = true;
                    break;
                }
                // ++i uses up the value, so the loop does not read it again as an option.
                value = arguments[++i];
            }
            else if (argument.startsWith(name + "="))
                value = argument.fromFirstOccurrenceOf("=", false, false);
            else
                continue;

            // A match counts as known even when its value is rejected, so each bad argument gives
            // one problem and not a second "Unknown option".
            known = true;
            const auto ports = splitPorts(value);
            // Three ports, as in "a,b,c", are rejected as a whole, and any ports this option set
            // earlier are kept.
            if (ports.isEmpty() || ports.size() > 2)
                options.problems.add(name + " takes one or two JACK ports, not \"" + value + "\"");
            else
                options.*option.ports = ports; // given again, the last one counts
            break;
        }
        if (!known)
            options.problems.add("Unknown option \"" + argument + "\" (--help lists the options)");
    }
    return options;
}

juce::String StandaloneOptions::helpText()
{
    // The text is built from adjacent literals at compile time, so JucePlugin_Name must be a
    // string literal.
    return "Usage: " JucePlugin_Name " [options]\n"
           "\n"
           "Compares two stereo signals, A and B, at a matched level. With a JACK server\n"
           "running (or PipeWire's JACK layer) it is the JACK client \"" JucePlugin_Name "\" with the\n"
           "inputs \"A L\", \"A R\", \"B L\", \"B R\" and the outputs \"out L\", \"out R\";\n"
           "otherwise it plays through ALSA, with A on inputs 1-2 and B on 3-4.\n"
           "\n"
           "Options (JACK port names as jack_lsp lists them; one port feeds or takes\n"
           "both channels, two go left and right):\n"
           "  --connect-a PORT[,PORT]    connect these ports to A's inputs at start\n"
           "  --connect-b PORT[,PORT]    connect these ports to B's inputs at start\n"
           "  --connect-out PORT[,PORT]  connect the output to these ports at start\n"
           "  -h, --help                 print this and quit\n"
           "\n"
           "Example:\n"
           "  " JucePlugin_Name
           " --connect-a first:out_1,first:out_2 --connect-b second:out_1,second:out_2 \\\n"
           "      --connect-out system:playback_1,system:playback_2\n";
}
} // namespace cambrel

// Another process writing the maker's settings file, for the tests of
// concurrent writers: waits for one byte on its standard input (the start
// signal), then counts the given key up the given number of times, each
// step reading the file afresh. Exits 0 when every step was written.
//
//   settings_writer_helper <settings file> <key> <steps>

#include "processor/SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const juce::File file(juce::String::fromUTF8(argv[1]));
    const juce::String key(juce::String::fromUTF8(argv[2]));
    const int steps = std::atoi(argv[3]);

    char start = 0;
    if (::read(STDIN_FILENO, &start, 1) != 1)
        return 3;

    for (int i = 0; i < steps; ++i)
        if (!tarvo::changeSettingsFile(file, [&](juce::PropertiesFile& settings)
                                       { settings.setValue(key, settings.getIntValue(key) + 1); }))
            return 1;
    return 0;
}

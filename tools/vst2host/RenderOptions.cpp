/*
 * Turns vst2-render's arguments into a ParsedCommandLine and holds its usage text. Arguments are
 * read in one pass: --help, -h and --list-parameters set flags, and each other accepted option
 * takes the next argument as its value, with numbers checked through parseNumber and a range. The
 * first problem stops parsing and returns the options read so far along with the error message.
 * After the loop, checks that involve several options run, except for help and listing.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace tarvo::vst2host
{
namespace
{
// A day of audio is far more than any demo or test needs and still keeps a
// typo from rendering for hours.
constexpr double maxSeconds = 24.0 * 3600.0;

// The whole text must be one finite number: strtod stops at the first character it cannot use, so
// "12" gives 12 while "12s", "inf" and "nan" are rejected; blanks before the number are skipped by
// strtod.
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(number))
        return std::nullopt;
    return number;
}
} // namespace

std::string renderUsage()
{
    return "Usage: vst2-render [--plugin PATH] [--a A.wav --b B.wav] [--seconds S]\n"
           "                   [--set NAME=VALUE]... [--switch T] [--plot PLOT.png]\n"
           "                   --output OUT.wav\n"
           "       vst2-render [--plugin PATH] --list-parameters\n"
           "\n"
           "Renders signal A (inputs 1-2) and signal B (inputs 3-4) through a VST 2 plug-in\n"
           "into a 32-bit float WAV file with the plug-in's outputs, and reports the\n"
           "integrated loudness and true peak of A, B and the output.\n"
           "\n"
           "  --plugin PATH      the plug-in; by default Cambrel.so as built next to this\n"
           "                     tool, else from the first folder of VST_PATH, else ~/.vst\n"
           "  --a FILE, --b FILE audio files for A and B (mono files feed both channels);\n"
           "                     without them A is a 440 Hz and B a 660 Hz tone\n"
           "  --seconds S        length of the render; by default the longer input, or 4 s\n"
           "  --set NAME=VALUE   sets a parameter before the render, VALUE as the plug-in\n"
           "                     shows it (level=-6, ab=1, match=1); NAME may be #INDEX\n"
           "  --switch T         sets the parameter \"ab\" to B at T seconds\n"
           "  --plot FILE.png    draws the short-term loudness of A, B and the output\n"
           "                     over the render's time into a PNG picture\n"
           "  --sample-rate R    sample rate of the generated signals (48000)\n"
           "  --block-size N     largest block handed to the plug-in (512)\n"
           "  --list-parameters  prints the plug-in's parameters and exits\n";
}

ParsedCommandLine parseRenderCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    auto& options = parsed.options;
    // Returns a copy of parsed with the error set; each caller returns it at once.
    auto fail = [&parsed](std::string message)
    {
        parsed.error = std::move(message);
        return parsed;
    };

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // Flags take no value and may appear anywhere, repeated or not.
        if (argument == "--help" || argument == "-h")
        {
            options.showHelp = true;
            continue;
        }
        if (argument == "--list-parameters")
        {
            options.listParameters = true;
            continue;
        }

        // The argument after any of these is always taken as its value, so "--output --a" writes
        // to a file named "--a".
        static const char* const withValue[] = {"--plugin",     "--a",      "--b",      "--seconds",
                                                "--set",        "--switch", "--output", "--sample-rate",
                                                "--block-size", "--plot"};
        bool known = false;
        for (const char* option : withValue)
            known = known || argument == option;
        if (!known)
            return fail("unknown argument '" + argument + "'");
        if (i + 1 >= arguments.size())
            return fail(argument + " needs a value");
        const std::string& value = arguments[++i];

        // Repeating an option keeps its last value, except --set, which collects every pair.
        if (argument == "--plugin")
            options.pluginPath = value;
        else if (argument == "--a")
            options.inputA = value;
        else if (argument == "--b")
            options.inputB = value;
        else if (argument == "--output")
            options.outputPath = value;
        else if (argument == "--plot")
            options.plotPath = value;
        else if (argument == "--set")
        {
            const auto equals = value.find('=');
            // Splits at the first '=', so "x=a=b" sets x to "a=b"; "=1" and "x=" are rejected.
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                return fail("--set needs NAME=VALUE, not '" + value + "'");
            options.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
        else if (argument == "--seconds")
        {
            const auto number = parseNumber(value);
            // From just above 0 up to 86400 seconds.
            if (!number || *number <= 0.0 || *number > maxSeconds)
                return fail("--seconds needs a length above 0 and at most a day, not '" + value + "'");
            options.seconds = number;
        }
        else if (argument == "--switch")
        {
            const auto number = parseNumber(value);
            // Zero is allowed and switches to B from the first frame.
            if (!number || *number < 0.0 || *number > maxSeconds)
                return fail("--switch needs a time in seconds, not '" + value + "'");
            options.switchSeconds = number;
        }
        else if (argument == "--sample-rate")
        {
            const auto number = parseNumber(value);
            if (!number || *number < 8000.0 || *number > 768000.0)
                return fail("--sample-rate needs a rate from 8000 to 768000, not '" + value + "'");
            options.sampleRate = *number;
        }
        else if (argument == "--block-size")
        {
            const auto number = parseNumber(value);
            // Accepts "512.0" as 512 but rejects "512.5", so the cast below never truncates.
            if (!number || *number < 1.0 || *number > 65536.0 || std::floor(*number) != *number)
                return fail("--block-size needs a whole number from 1 to 65536, not '" + value + "'");
            options.blockSize = static_cast<int>(*number);
        }
    }

    // Help and listing skip the checks below, so --list-parameters needs no --output.
    if (options.showHelp || options.listParameters)
        return parsed;
    // Either both files are given or neither, in which case tones are generated.
    if (options.inputA.empty() != options.inputB.empty())
        return fail("--a and --b go together");
    if (options.outputPath.empty())
        return fail("--output is required");
    // Checked only when both are given; otherwise the render job compares the switch with the
    // actual render length.
    if (options.switchSeconds && options.seconds && *options.switchSeconds >= *options.seconds)
        return fail("--switch lies after the end of the render");
    return parsed;
}
} // namespace tarvo::vst2host

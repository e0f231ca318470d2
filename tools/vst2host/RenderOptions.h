#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::vst2host
{
/** What vst2-render was asked to do. */
struct RenderOptions
{
    std::string pluginPath; // empty: the default plug-in
    std::string inputA;     // empty: generated test signal
    std::string inputB;     // empty: generated test signal
    std::string outputPath;
    std::string plotPath; // empty: no loudness plot
    std::optional<double> seconds;
    std::optional<double> switchSeconds;
    std::vector<std::pair<std::string, std::string>> settings; // parameter name, user text
    double sampleRate = 48000.0;                               // for generated signals; files bring their own
    int blockSize = 512;
    bool listParameters = false;
    bool showHelp = false;
};

struct ParsedCommandLine
{
    RenderOptions options;
    std::string error; // empty when the arguments made sense
};

ParsedCommandLine parseRenderCommandLine(const std::vector<std::string>& arguments);

/** The text that --help prints. */
std::string renderUsage();
} // namespace tarvo::vst2host

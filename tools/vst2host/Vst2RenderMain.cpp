// vst2-render: renders signals A and B through a VST 2 plug-in into a WAV file.

#include "RenderJob.h"
#include "RenderOptions.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
/** Where to look for the plug-in when none is named: the one built with this
    tool, then where Linux hosts look (the first folder of VST_PATH, ~/.vst). */
std::vector<std::string> defaultPlugins()
{
    std::vector<std::string> candidates;
#ifdef VST2_RENDER_BUILT_PLUGIN
    candidates.emplace_back(VST2_RENDER_BUILT_PLUGIN);
#endif
    if (const char* vstPath = std::getenv("VST_PATH"); vstPath != nullptr && *vstPath != '\0')
    {
        const std::string first = std::string(vstPath).substr(0, std::string(vstPath).find(':'));
        if (!first.empty())
            candidates.push_back(first + "/Cambrel.so");
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.push_back(std::string(home) + "/.vst/Cambrel.so");
    return candidates;
}
} // namespace

int main(int argc, char** argv)
{
    using namespace tarvo::vst2host;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = parseRenderCommandLine(arguments);
    if (parsed.options.showHelp)
    {
        std::cout << renderUsage();
        return RenderExit::success;
    }
    if (!parsed.error.empty())
    {
        std::cerr << "vst2-render: " << parsed.error << "\n\n" << renderUsage();
        return RenderExit::usage;
    }
    return runRenderJob(parsed.options, defaultPlugins(), std::cout, std::cerr);
}

#pragma once

#include "RenderOptions.h"

#include <ostream>
#include <string>
#include <vector>

namespace tarvo::vst2host
{
/** Exit codes of vst2-render. */
namespace RenderExit
{
constexpr int success = 0;
constexpr int failed = 1;
constexpr int usage = 2;
} // namespace RenderExit

/** Carries out one vst2-render invocation: loads the plug-in, applies the
    settings, renders A and B through it and writes the output file. When no
    plug-in is named, the first existing file among defaultPlugins is used.
    Reports go to out, errors and warnings to errors; returns the exit code. */
int runRenderJob(const RenderOptions& options, const std::vector<std::string>& defaultPlugins,
                 std::ostream& out, std::ostream& errors);
} // namespace tarvo::vst2host

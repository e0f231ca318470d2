/*
 * Prints the loudness lines, then the alignment lines, and only when a plot path is given writes
 * the plot and says where. If the plot fails, the lines are already printed, and its error text is
 * returned instead of the confirmation.
 */
#include "RenderReport.h"

#include "LoudnessPlot.h"

namespace tarvo::renderloudness
{
std::string reportRender(std::ostream& out, const RenderLoudness& loudness, const RenderAlignment& alignment,
                         bool withNull, const std::string& title, const std::string& plotPath)
{
    loudness.report(out);
    alignment.report(out, withNull);
    if (plotPath.empty())
        return {};
    if (auto problem = writeLoudnessPlot(loudness.points(), title, plotPath); !problem.empty())
        return problem;
    out << "Loudness plot written to " << plotPath << '\n';
    return {};
}
} // namespace tarvo::renderloudness

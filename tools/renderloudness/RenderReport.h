#pragma once

#include "RenderAlignment.h"
#include "RenderLoudness.h"

#include <ostream>
#include <string>

namespace tarvo::renderloudness
{
/** What every renderer prints after its "Rendered ..." line: the loudness
    and alignment lines, then, when plotPath is given, the plot written under
    the title and a line that says where. An error text when the plot could
    not be written, or empty. */
std::string reportRender(std::ostream& out, const RenderLoudness& loudness, const RenderAlignment& alignment,
                         bool withNull, const std::string& title, const std::string& plotPath);
} // namespace tarvo::renderloudness

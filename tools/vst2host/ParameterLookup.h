#pragma once

#include "HostedEffect.h"

#include <string>

namespace tarvo::vst2host
{
/** The index of the parameter called name, or -1. A name matches exactly, or
    ignoring case, blanks and punctuation ("ab" finds "A / B"), or as "#N"
    for index N. */
int32_t findParameter(HostedEffect& effect, const std::string& name);

/** Sets a parameter to the value that a user would type, as the plug-in
    shows it ("-6" for a level in dB, "B" for a switch). The plug-in's own
    text input is tried first; failing that, a numeric value is searched for
    along the parameter's displayed numbers (which must rise or fall
    steadily), and any other text among its displayed texts. Returns an
    empty string on success, else why it failed. */
std::string setParameterFromUserText(HostedEffect& effect, int32_t index, const std::string& text);
} // namespace tarvo::vst2host

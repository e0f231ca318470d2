#pragma once

#include "BlindTest.h"
#include "processor/TarvoProcessor.h"

namespace cambrel
{
/** The blind test's mode and trial count as last chosen, from the settings file;
    missing or unreadable keys give the defaults, a count out of range is held to 5..50.
    Message thread (reads the disk). */
BlindTestSettings loadBlindTestSettings(const tarvo::TarvoProcessor& processor);
/** Remembers the mode and trial count (never a result); false when the file could not be written. */
bool saveBlindTestSettings(const tarvo::TarvoProcessor& processor, const BlindTestSettings& settings);
} // namespace cambrel

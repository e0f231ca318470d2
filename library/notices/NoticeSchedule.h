#pragma once

#include <cstdint>

namespace tarvo
{
/** The current time in whole seconds since 1970, truncated to a signed
    32-bit integer, as the settings file stores the time of a check. */
std::int32_t currentNoticeTime();

/** True when more than a day has passed since the last answered check:
    last + 86400 (wrapping in 32 bits) lies before now. */
bool isNoticeCheckDue(std::int32_t lastCheck, std::int32_t now);

/** The delay before a check starts after an editor opens: a whole number of
    milliseconds from 1500 up to, not including, 2500, from the shared random
    generator. Spreads the requests of many plug-ins opened at once. */
int randomNoticeStartDelayMs();
} // namespace tarvo

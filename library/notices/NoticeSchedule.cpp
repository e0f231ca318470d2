/*
 * Provides the clock, the due test and the start delay that decide when the update and news checks
 * run.
 */
#include "notices/NoticeSchedule.h"

#include <juce_core/juce_core.h>

namespace tarvo
{
std::int32_t currentNoticeTime()
{
    const auto seconds = juce::Time::currentTimeMillis() / 1000;
    // The value is truncated modulo 2^32 through the unsigned type before it is read back as
    // signed.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
}

bool isNoticeCheckDue(std::int32_t lastCheck, std::int32_t now)
{
    // The unsigned sum wraps without overflow. For example, lastCheck 0 gives nextDue 86400, so
    // the check is due from now 86401.
    const auto nextDue = static_cast<std::int32_t>(static_cast<std::uint32_t>(lastCheck) + 86400u);
    return nextDue < now;
}

int randomNoticeStartDelayMs()
{
    return juce::Random::getSystemRandom().nextInt(juce::Range<int>(1500, 2500));
}
} // namespace tarvo

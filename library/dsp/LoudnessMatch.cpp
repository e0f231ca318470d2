#include "dsp/LoudnessMatch.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp
{
LoudnessMatch::Step LoudnessMatch::setMatching(bool on) noexcept
{
    const bool wentOn = on && !matching;
    const bool wentOff = !on && matching;
    // Switched on by hand, matching starts from no trim; after a restore it
    // goes on from the trim the project was saved with.
    if ((wentOn && !restored) || wentOff)
        held = 0.0f;
    if (wentOn || wentOff)
        restored = false;
    matching = on;
    return wentOn ? Step::restartGating : Step::keep;
}

void LoudnessMatch::update(const SourceLoudness& a, const SourceLoudness& b) noexcept
{
    if (!matching)
        return;
    const auto audible = [](const SourceLoudness& s)
    { return std::isfinite(s.momentary) && s.momentary >= silenceGate; };
    if (!audible(a) || !audible(b))
        return;
    const bool gated = a.hasGatedBlock && b.hasGatedBlock;
    const auto la = gated ? a.integrated : a.shortTerm;
    const auto lb = gated ? b.integrated : b.shortTerm;
    const auto difference = la - lb;
    if (std::isfinite(difference))
        held = std::clamp(difference, -maxTrim, maxTrim);
}

void LoudnessMatch::restore(float trimDecibels) noexcept
{
    if (!std::isfinite(trimDecibels))
        return;
    held = std::clamp(trimDecibels, -maxTrim, maxTrim);
    restored = true;
}
} // namespace tarvo::dsp

#include "BlindPlayback.h"

#include <climits>

namespace cambrel
{
void BlindPlayback::post(std::uint32_t flags) noexcept
{
    // A new counter each time, so the same source asked for twice is two switches.
    auto current = request.load(std::memory_order_relaxed);
    while (!request.compare_exchange_weak(current, ((current & ~(counterStep - 1)) + counterStep) | flags,
                                          std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

void BlindPlayback::play(Source source)
{
    post(runningBit | (source == Source::b ? sourceBit : 0u));
}

void BlindPlayback::stop()
{
    post(0u);
}

bool BlindPlayback::isRunning() const noexcept
{
    return (request.load(std::memory_order_acquire) & runningBit) != 0;
}

void BlindPlayback::prepare(int rampSteps) noexcept
{
    fadeSteps = rampSteps > 0 ? rampSteps : 0;
    // A sequence under way ends where it is: the ramps were reset under it.
    if (phase == Phase::fadingOut || phase == Phase::fadingIn)
        remaining = 0;
}

bool BlindPlayback::steer(tarvo::LinearRamp& gainA, tarvo::LinearRamp& gainB, float gainOfA,
                          float gainOfB) noexcept
{
    const auto word = request.load(std::memory_order_acquire);
    if (word != seen)
    {
        seen = word;
        if ((word & runningBit) == 0)
            phase = Phase::off;
        else
        {
            pending = (word & sourceBit) != 0 ? Source::b : Source::a;
            phase = Phase::fadingOut;
            remaining = fadeSteps;
            gainA.setTargetValue(0.0f);
            gainB.setTargetValue(0.0f);
        }
    }

    if (phase == Phase::off)
        return false;

    // The gains the swap fades in; a later block's values wait for the fade-in's end.
    latestGainA = gainOfA;
    latestGainB = gainOfB;
    if (phase == Phase::fadingOut)
    {
        swapGainA = gainOfA;
        swapGainB = gainOfB;
        if (remaining == 0)
            swapIn(gainA, gainB);
    }
    else if (phase == Phase::steady)
    {
        gainA.setTargetValue(playing == Source::a ? gainOfA : 0.0f);
        gainB.setTargetValue(playing == Source::b ? gainOfB : 0.0f);
    }
    else if (remaining == 0)
        phase = Phase::steady;
    return true;
}

int BlindPlayback::samplesUntilNextStep() const noexcept
{
    return (phase == Phase::fadingOut || phase == Phase::fadingIn) && remaining > 0 ? remaining : INT_MAX;
}

void BlindPlayback::advance(int numSamples, tarvo::LinearRamp& gainA, tarvo::LinearRamp& gainB) noexcept
{
    if ((phase != Phase::fadingOut && phase != Phase::fadingIn) || remaining <= 0)
        return;
    remaining -= numSamples < remaining ? numSamples : remaining;
    if (remaining > 0)
        return;
    if (phase == Phase::fadingOut)
        swapIn(gainA, gainB);
    else
    {
        // What changed during the fade-in applies from here, as a steady block would apply it.
        phase = Phase::steady;
        gainA.setTargetValue(playing == Source::a ? latestGainA : 0.0f);
        gainB.setTargetValue(playing == Source::b ? latestGainB : 0.0f);
    }
}

void BlindPlayback::swapIn(tarvo::LinearRamp& gainA, tarvo::LinearRamp& gainB) noexcept
{
    playing = pending;
    gainA.setTargetValue(playing == Source::a ? swapGainA : 0.0f);
    gainB.setTargetValue(playing == Source::b ? swapGainB : 0.0f);
    phase = fadeSteps > 0 ? Phase::fadingIn : Phase::steady;
    remaining = fadeSteps;
}
} // namespace cambrel

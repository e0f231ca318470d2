#pragma once

#include "HostedEffect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::vst2host
{
/** A host parameter change at a frame of the render. */
struct ParameterChange
{
    int64_t frame = 0;
    int32_t index = 0;
    float normalisedValue = 0.0f;
};

/** Renders a stream through an effect faster than real time, a block at a
    time, so memory stays the same for any length. Parameter changes land
    exactly on their frame: the block is cut there, as a host does for
    automation. */
class OfflineRenderer
{
public:
    /** Fills the effect's input channels for frames [start, start + frames). */
    using InputFiller =
        std::function<void(float* const* inputs, int32_t numInputs, int64_t start, int32_t frames)>;
    /** Takes the effect's output for the next frames; false stops the render. */
    using OutputSink = std::function<bool(const float* const* outputs, int32_t numOutputs, int32_t frames)>;

    explicit OfflineRenderer(HostedEffect& effect);

    /** Renders totalFrames frames; the effect is resumed if it is not yet.
        Changes before frame 0 or at/after the end are refused. Returns an
        empty string on success, else why it stopped. */
    std::string render(int64_t totalFrames, std::vector<ParameterChange> changes,
                       const InputFiller& fillInputs, const OutputSink& takeOutputs);

private:
    HostedEffect& effect;
};
} // namespace tarvo::vst2host

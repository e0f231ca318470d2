/*
 * Runs a HostedEffect over a stream in pieces on the calling thread. It checks the requested
 * changes and sorts them by frame, resumes the effect, and marks it as rendering offline until
 * render returns. The caller's filler supplies the inputs for each piece and the sink takes the
 * outputs. A piece ends at the block size, at the end of the stream, or at the next change's
 * frame. Afterwards the effect is left resumed.
 */
#include "OfflineRenderer.h"

#include <algorithm>

namespace tarvo::vst2host
{
OfflineRenderer::OfflineRenderer(HostedEffect& hostedEffect)
    : effect(hostedEffect)
{
}

std::string OfflineRenderer::render(int64_t totalFrames, std::vector<ParameterChange> changes,
                                    const InputFiller& fillInputs, const OutputSink& takeOutputs)
{
    if (totalFrames < 0)
        return "a render cannot be " + std::to_string(totalFrames) + " frames long";
    for (const auto& change : changes)
    {
        // With totalFrames of 0, any non-negative frame passes, since no piece runs and no change
        // is applied.
        if (change.frame < 0 || (change.frame >= totalFrames && totalFrames > 0))
            return "a parameter change at frame " + std::to_string(change.frame) + " lies outside the render";
        if (change.index < 0 || change.index >= effect.numParameters())
            return "the effect has no parameter " + std::to_string(change.index);
    }
    // Stable, so two changes of one frame keep the order they were given in.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.frame < b.frame; });

    if (!effect.resume())
        return "the effect cannot be resumed";
    // Said for the whole render, and taken back however it ends.
    effect.setOfflineRendering(true);
    const struct Realtime
    {
        HostedEffect& effect;
        ~Realtime() { effect.setOfflineRendering(false); }
    } realtimeAfterwards{effect};

    const int32_t numInputs = effect.numInputs();
    const int32_t numOutputs = effect.numOutputs();
    const int32_t block = effect.blockSize();
    // Sized after resume() so that the block size is current; no piece is ever longer than this.
    std::vector<std::vector<float>> inputs(static_cast<size_t>(numInputs), std::vector<float>(block));
    std::vector<std::vector<float>> outputs(static_cast<size_t>(numOutputs), std::vector<float>(block));
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back(channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back(channel.data());

    size_t nextChange = 0;
    int64_t position = 0;
    while (position < totalFrames)
    {
        // Changes are applied only here, so a change's frame always begins a piece. Any change
        // left here has a frame beyond position, so frames is at least 1.
        while (nextChange < changes.size() && changes[nextChange].frame <= position)
        {
            effect.setParameter(changes[nextChange].index, changes[nextChange].normalisedValue);
            ++nextChange;
        }

        // With a block of 512 and a change at 700, the pieces are 0–512 and 512–700. The change
        // lands at 700, before the piece 700–1212.
        int64_t end = std::min<int64_t>(position + block, totalFrames);
        if (nextChange < changes.size())
            end = std::min(end, changes[nextChange].frame);
        const auto frames = static_cast<int32_t>(end - position);

        fillInputs(inputPointers.data(), numInputs, position, frames);
        effect.process(inputPointers.data(), numInputs, outputPointers.data(), numOutputs, frames);
        if (!takeOutputs(outputPointers.data(), numOutputs, frames))
            return "the output could not be written";
        position = end;
    }
    return {};
}
} // namespace tarvo::vst2host

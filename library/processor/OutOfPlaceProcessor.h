#pragma once

namespace tarvo
{
/** Optional for a processor: processing straight from the host's input
    buffers into its output buffers. A host that gives separate buffers would
    otherwise cost a copy of every output channel before processBlock, which
    for a light signal path is as much work as the processing itself. Each
    format's client uses it when the processor offers it and the buffers do
    not alias (an output may be its own input). */
class OutOfPlaceProcessor
{
public:
    virtual ~OutOfPlaceProcessor() = default;

    /** Reads every input channel and writes every output channel, with the
        same result as processBlock on a buffer holding the inputs. Output k
        may be the same memory as input k. Audio thread. */
    virtual void processOutOfPlace(const float* const* inputs, float* const* outputs,
                                   int numSamples) noexcept = 0;
};
} // namespace tarvo

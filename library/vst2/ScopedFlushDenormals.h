#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace tarvo::vst2
{
/** Treats denormal numbers as zero while it lives, as juce::ScopedNoDenormals
    does, but inline and without touching the control register when the host
    has set these modes already: writing it stalls the processor, which on a
    light signal path costs as much as a good share of the block. Audio
    thread; the register is the calling thread's own. */
class ScopedFlushDenormals
{
public:
#if defined(__SSE__) || defined(_M_X64)
    ScopedFlushDenormals() noexcept
        : previous(_mm_getcsr())
    {
        if ((previous & modes) != modes)
            _mm_setcsr(previous | modes);
    }

    ~ScopedFlushDenormals()
    {
        if ((previous & modes) != modes)
            _mm_setcsr(previous);
    }

private:
    static constexpr unsigned int modes = 0x8040u; // flush to zero (bit 15), denormals are zero (bit 6)
    const unsigned int previous;
#else
private:
    juce::ScopedNoDenormals noDenormals;
#endif

    JUCE_DECLARE_NON_COPYABLE(ScopedFlushDenormals)
};
} // namespace tarvo::vst2

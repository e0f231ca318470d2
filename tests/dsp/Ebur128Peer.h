#pragma once

// libebur128 measuring one stereo signal, through its public interface: the
// reference the meter is held against in tests and benchmarks.

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <vector>

namespace tarvo::dsp::test
{
class Ebur128Peer
{
public:
    Ebur128Peer(double rate, int mode)
        : state(ebur128_init(2, static_cast<unsigned long>(rate), mode))
    {
    }
    ~Ebur128Peer() { ebur128_destroy(&state); }
    Ebur128Peer(const Ebur128Peer&) = delete;
    Ebur128Peer& operator=(const Ebur128Peer&) = delete;

    bool valid() const { return state != nullptr; }

    /** Adds frames of two channels (interleaved here, as the library takes them). */
    void add(const float* left, const float* right, size_t frames)
    {
        interleaved.resize(2 * frames);
        for (size_t i = 0; i < frames; ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        ebur128_add_frames_float(state, interleaved.data(), frames);
    }

    /** Adds frames already interleaved. */
    void addInterleaved(const float* frames, size_t count) { ebur128_add_frames_float(state, frames, count); }

    double momentary() const { return read(ebur128_loudness_momentary); }
    double shortTerm() const { return read(ebur128_loudness_shortterm); }
    double integrated() const { return read(ebur128_loudness_global); }
    /** dBTP, the higher of the two channels. */
    double truePeak() const
    {
        double peak = 0.0;
        for (unsigned int c = 0; c < 2; ++c)
        {
            double channel = 0.0;
            ebur128_true_peak(state, c, &channel);
            peak = std::max(peak, channel);
        }
        return 20.0 * std::log10(peak);
    }

private:
    template <typename Query> double read(Query query) const
    {
        double value = 0.0;
        query(state, &value);
        return value;
    }

    ebur128_state* state;
    std::vector<float> interleaved;
};
} // namespace tarvo::dsp::test

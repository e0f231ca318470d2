#pragma once

// Signals for the alignment tests: a tonal, music-like stereo source (held
// partials with slow envelopes over a little coloured noise: the material
// that plain correlation gets wrong), copies of it moved in time, and the
// arithmetic the tests check renders with.

#include <cmath>
#include <random>
#include <vector>

namespace cambrel::test
{
using Channel = std::vector<float>;
constexpr double pi = 3.14159265358979323846;

/** A stereo source of the given length: a few held partials that swell and
    fade, with a little low-passed noise under them. Another seed gives other
    noise and other swells; another pitch (a factor) another chord. */
inline std::vector<Channel> musicLike(int frames, double rate, unsigned seed, double pitch = 1.0)
{
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<Channel> out(2, Channel(static_cast<size_t>(frames)));
    const double partials[] = {196.0, 246.9, 293.7, 392.0, 587.3, 880.0};
    float noise[2] = {0.0f, 0.0f};
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0.0;
            for (int p = 0; p < 6; ++p)
            {
                // Each partial swells and fades on its own slow cycle.
                const double envelope = 0.5 + 0.5 * std::sin(2.0 * pi * (0.3 + 0.11 * p) * t + p + c + seed);
                sum += envelope * std::sin(2.0 * pi * pitch * partials[p] * (1.0 + 0.001 * c) * t + p);
            }
            noise[c] = 0.9f * noise[c] + 0.1f * white(random);
            out[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                static_cast<float>(0.08 * sum) + 0.2f * noise[c];
        }
    }
    return out;
}

/** gain * x moved `delay` frames later (an earlier copy for a negative delay), silence where x has none. */
inline Channel moved(const Channel& x, int delay, float gain)
{
    Channel y(x.size(), 0.0f);
    const auto n = static_cast<long>(x.size());
    for (long i = 0; i < n; ++i)
    {
        const long from = i - delay;
        if (from >= 0 && from < n)
            y[static_cast<size_t>(i)] = gain * x[static_cast<size_t>(from)];
    }
    return y;
}

/** Energy of the sum of channels from a frame on. */
inline double energy(const std::vector<Channel>& channels, size_t from)
{
    double sum = 0.0;
    for (const auto& channel : channels)
        for (size_t i = from; i < channel.size(); ++i)
            sum += static_cast<double>(channel[i]) * static_cast<double>(channel[i]);
    return sum;
}

inline double decibels(double ratio)
{
    return 10.0 * std::log10(ratio);
}
} // namespace cambrel::test

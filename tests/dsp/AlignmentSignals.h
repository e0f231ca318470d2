#pragma once

// Test material for the alignment analysis: noise and tonal sources, B made
// from A with a known delay, gain and polarity, a feeder that cuts the frames
// into blocks, and the test's own least-squares null by brute force.

#include "dsp/AlignmentAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace tarvo::dsp::test
{
constexpr double alignmentPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
    long frames() const { return static_cast<long>(left.size()); }
};

/** White noise at about -20 dBFS rms, the two channels independent. */
inline Stereo noiseSource(std::uint32_t seed, long frames)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    Stereo s;
    s.left.resize(static_cast<size_t>(frames));
    s.right.resize(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i)
    {
        s.left[static_cast<size_t>(i)] = normal(random);
        s.right[static_cast<size_t>(i)] = normal(random);
    }
    return s;
}

/** Tonal material, like a piano playing: notes of four harmonic partials
    each, struck at irregular times (0.25 to 0.8 s apart) and ringing on with
    a slow decay, so that several sound at once. Its spectrum is a few lines,
    whose plain correlation has many near-equal peaks. `variant` plays other
    notes at other times. */
inline Stereo tonalSource(int variant, double rate, long frames)
{
    struct Note
    {
        long onset;
        double frequency;
    };
    std::mt19937 random(static_cast<std::uint32_t>(1000 + variant));
    std::uniform_real_distribution<double> gap(0.25, 0.8);
    const int scale[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21};
    std::vector<Note> notes;
    for (double t = 0.0; t < static_cast<double>(frames) / rate; t += gap(random))
    {
        const int midi = 48 + 5 * variant + scale[random() % 10];
        notes.push_back({std::lround(t * rate), 440.0 * std::pow(2.0, (midi - 69) / 12.0)});
    }
    Stereo s;
    s.left.assign(static_cast<size_t>(frames), 0.0f);
    s.right.assign(static_cast<size_t>(frames), 0.0f);
    const long ring = std::lround(3.0 * rate);
    for (const Note& note : notes)
        for (long i = note.onset; i < std::min(frames, note.onset + ring); ++i)
        {
            const double t = static_cast<double>(i - note.onset) / rate;
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-t / 0.9);
            double l = 0.0, r = 0.0;
            for (int h = 1; h <= 4; ++h)
            {
                const double phase = 2.0 * alignmentPi * note.frequency * h * t;
                l += 0.05 / h * std::sin(phase);
                r += 0.05 / h * std::sin(phase + 0.3 * h);
            }
            s.left[static_cast<size_t>(i)] += static_cast<float>(envelope * l);
            s.right[static_cast<size_t>(i)] += static_cast<float>(envelope * r);
        }
    return s;
}

/** B[n] = factor * A[n - delay] on both channels (zero where A has nothing);
    a negative delay makes B early. */
inline Stereo delayedCopy(const Stereo& a, long delay, double factor)
{
    Stereo b;
    b.left.assign(a.left.size(), 0.0f);
    b.right.assign(a.right.size(), 0.0f);
    for (long n = 0; n < a.frames(); ++n)
    {
        const long from = n - delay;
        if (from < 0 || from >= a.frames())
            continue;
        b.left[static_cast<size_t>(n)] =
            static_cast<float>(factor * static_cast<double>(a.left[static_cast<size_t>(from)]));
        b.right[static_cast<size_t>(n)] =
            static_cast<float>(factor * static_cast<double>(a.right[static_cast<size_t>(from)]));
    }
    return b;
}

/** Feeds frames [from, to) of A and B in blocks that cycle through the sizes
    given, and calls `after` after each block with the frames fed so far. */
inline void feed(AlignmentAnalysis& analysis, const Stereo& a, const Stereo& b, long from, long to,
                 const std::vector<int>& blockSizes, const std::function<void(long)>& after = {})
{
    size_t which = 0;
    for (long at = from; at < to;)
    {
        const long n = std::min<long>(to - at, blockSizes[which++ % blockSizes.size()]);
        const auto i = static_cast<size_t>(at);
        const float* channels[4] = {a.left.data() + i, a.right.data() + i, b.left.data() + i,
                                    b.right.data() + i};
        analysis.process(channels, static_cast<int>(n));
        at += n;
        if (after)
            after(at);
    }
}

inline std::vector<double> monoSum(const Stereo& s)
{
    std::vector<double> m(s.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5 * (static_cast<double>(s.left[i]) + static_cast<double>(s.right[i]));
    return m;
}

/** The least-squares null of A against B held back by `lag` (pairs a[t - lag],
    b[t] for t in [end - window, end)), in dB, by brute force. */
inline double bruteForceNull(const std::vector<double>& a, const std::vector<double>& b, long lag, long end,
                             long window)
{
    double aa = 0.0, ab = 0.0, bb = 0.0;
    for (long t = end - window; t < end; ++t)
    {
        const long ta = lag >= 0 ? t - lag : t;
        const long tb = lag >= 0 ? t : t + lag;
        const double x = a[static_cast<size_t>(ta)], y = b[static_cast<size_t>(tb)];
        aa += x * x;
        ab += x * y;
        bb += y * y;
    }
    return 10.0 * std::log10((aa - ab * ab / bb) / aa);
}
} // namespace tarvo::dsp::test

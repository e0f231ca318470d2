#pragma once

// Test signals for the loudness meter, and a run of the meter over them that
// keeps what it read at every 100 ms step.

#include "dsp/SourcePairLoudness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvo::dsp::test
{
constexpr double pi = 3.14159265358979323846;

struct StereoSignal
{
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

inline double amplitudeOf(double dbfs)
{
    return std::pow(10.0, dbfs / 20.0);
}

/** A stretch of a stereo sine at a peak level in dBFS. */
struct ToneSegment
{
    double dbfs;
    double seconds;
};

/** A 1 kHz stereo sine (the same on both channels) through stretches of
    levels, its phase running on across them. */
inline StereoSignal toneSegments(double rate, const std::vector<ToneSegment>& segments, int repeats = 1)
{
    StereoSignal signal;
    double phase = 0.0;
    const double step = 2.0 * pi * 1000.0 / rate;
    for (int r = 0; r < repeats; ++r)
        for (const auto& segment : segments)
        {
            const auto frames = static_cast<size_t>(std::lround(segment.seconds * rate));
            const double amplitude = amplitudeOf(segment.dbfs);
            for (size_t i = 0; i < frames; ++i)
            {
                const auto value = static_cast<float>(amplitude * std::sin(phase));
                signal.left.push_back(value);
                signal.right.push_back(value);
                phase = std::fmod(phase + step, 2.0 * pi);
            }
        }
    return signal;
}

/** A stereo sine at a frequency given as a fraction of the sample rate,
    cos(2 pi f n + phase), whose true peak is its amplitude. It fades in and
    out over 20 ms: a sine that starts at full level is a step, whose
    reconstruction overshoots. */
inline StereoSignal sineAtFraction(double rate, double fraction, double phase, double amplitude,
                                   double seconds)
{
    StereoSignal signal;
    const auto frames = static_cast<size_t>(std::lround(seconds * rate));
    for (size_t n = 0; n < frames; ++n)
    {
        // The angle reduced exactly first: n * fraction is large.
        const double turns = std::fmod(static_cast<double>(n) * fraction, 1.0);
        const double fade = std::min({1.0, static_cast<double>(n) / (0.02 * rate),
                                      static_cast<double>(frames - 1 - n) / (0.02 * rate)});
        const auto value = static_cast<float>(fade * amplitude * std::cos(2.0 * pi * turns + phase));
        signal.left.push_back(value);
        signal.right.push_back(value);
    }
    return signal;
}

/** Seeded, varied material: white noise, noise through a one-pole low-pass
    (most energy low, as in music), and tones gliding in level, each channel
    its own, in turns of one second. */
inline StereoSignal variedMaterial(double rate, std::uint32_t seed, double seconds)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    StereoSignal signal;
    const auto frames = static_cast<size_t>(std::lround(seconds * rate));
    const auto second = static_cast<size_t>(rate);
    double lowL = 0.0, lowR = 0.0;
    const double lowPass = std::exp(-2.0 * pi * 400.0 / rate);
    for (size_t n = 0; n < frames; ++n)
    {
        const double t = static_cast<double>(n) / rate;
        double l = 0.0, r = 0.0;
        switch ((n / second + seed) % 3)
        {
        case 0: // white noise around -20 dBFS RMS
            l = 0.1 * gauss(random);
            r = 0.07 * gauss(random);
            break;
        case 1: // low noise, louder
            lowL = lowPass * lowL + (1.0 - lowPass) * gauss(random);
            lowR = lowPass * lowR + (1.0 - lowPass) * gauss(random);
            l = 4.0 * lowL;
            r = 3.0 * lowR;
            break;
        default: // three tones, the level gliding
        {
            const double glide = 0.2 + 0.15 * std::sin(2.0 * pi * 0.7 * t);
            l = glide * (std::sin(2.0 * pi * 110.0 * t) + 0.5 * std::sin(2.0 * pi * 3150.0 * t + 1.0));
            r = glide * (0.8 * std::sin(2.0 * pi * 440.0 * t) + 0.3 * std::sin(2.0 * pi * 9000.0 * t));
            break;
        }
        }
        signal.left.push_back(static_cast<float>(l));
        signal.right.push_back(static_cast<float>(r));
    }
    return signal;
}

/** What the meter read for both sources after each step, and at the end. */
struct Readings
{
    std::vector<SourceLoudness> steps[2];
    SourceLoudness end[2];
};

/** Runs a meter over A and B (of equal length) in calls of blockSize frames. */
inline Readings measure(double rate, const StereoSignal& a, const StereoSignal& b, int blockSize = 512)
{
    SourcePairLoudness meter;
    meter.prepare(rate);
    Readings readings;
    const auto frames = std::min(a.frames(), b.frames());
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockSize))
    {
        const auto n = static_cast<int>(std::min(frames - start, static_cast<size_t>(blockSize)));
        const float* channels[4] = {a.left.data() + start, a.right.data() + start, b.left.data() + start,
                                    b.right.data() + start};
        const auto before = meter.stepsCompleted();
        meter.process(channels, n);
        if (meter.stepsCompleted() != before)
            for (int s = 0; s < 2; ++s)
                readings.steps[s].push_back(meter.source(s));
    }
    for (int s = 0; s < 2; ++s)
        readings.end[s] = meter.source(s);
    return readings;
}

inline std::string rateName(double rate)
{
    return std::to_string(static_cast<int>(rate)) + "Hz";
}
} // namespace tarvo::dsp::test

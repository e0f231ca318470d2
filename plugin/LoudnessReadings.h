#pragma once

#include <limits>

/** What the readout shows (loudness, alignment, the null), read from the processor in one go. */
struct LoudnessReadings
{
    static constexpr float none = -std::numeric_limits<float>::infinity();

    float shortTermA = none; // LUFS, none while there is nothing to show (silence, no full window)
    float shortTermB = none;
    bool matching = false;     // "match" is on: the readout shows the trim in force instead of B - A
    float trimDecibels = 0.0f; // the trim applied to B
    bool overA = false;        // a true peak above 0 dBTP since the last reset
    bool overB = false;
    bool measurementDropped = false; // the measuring thread fell behind since the last reset
    bool aligning = false;           // "align" is on
    int offsetSamples = 0;           // the offset in force: B is this many samples later than A
    bool bInverted = false;          // B's polarity is turned
    double sampleRate = 0.0;         // for the offset in milliseconds; 0 before the host prepared
    bool differencing = false;       // "delta" is on
    float nullDepthDecibels = none;  // the difference's energy against A's, none when unknown

    /** B - A in LU, or none when either is none. */
    float difference() const noexcept
    {
        return shortTermA == none || shortTermB == none ? none : shortTermB - shortTermA;
    }
};

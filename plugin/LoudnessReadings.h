#pragma once

#include <limits>

/** What the loudness readout shows, read from the processor in one go. */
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

    /** B - A in LU, or none when either is none. */
    float difference() const noexcept
    {
        return shortTermA == none || shortTermB == none ? none : shortTermB - shortTermA;
    }
};

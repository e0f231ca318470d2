#pragma once

namespace tarvo::dsp
{
class PairMeasurement;

/** The one thread per process that measures for every plug-in instance: it
    starts with the first registration and stops with the last, so a session
    of fifty instances has one such thread, not fifty. */
class MeasuringThread
{
public:
    /** Keeps a measurement served while it lives. Created and destroyed
        outside the audio thread; the destructor waits for a pass of the
        thread that may be using the measurement. */
    class Registration
    {
    public:
        explicit Registration(PairMeasurement& measurement);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        PairMeasurement& measurement;
    };

    /** The name the thread carries, as debuggers and profilers show it. */
    static constexpr const char* threadName = "Loudness meter";
    /** How long the thread sleeps between passes over every measurement. */
    static constexpr int passIntervalMs = 5;

    /** For tests: whether the thread runs and how many measurements it serves. */
    static bool isRunning();
    static int numRegistered();
};
} // namespace tarvo::dsp

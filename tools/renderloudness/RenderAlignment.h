#pragma once

#include "dsp/AlignmentAnalysis.h"

#include <ostream>
#include <vector>

namespace tarvo::renderloudness
{
/** What a renderer reports of alignment: the offset of B against A that the
    plug-in's own analysis finds in the inputs, and the depth of the null in
    the output (its energy against A's at the level, over the render's last
    3 s), for renders that play the difference. */
class RenderAlignment
{
public:
    explicit RenderAlignment(double sampleRate);

    /** Frames of the plug-in's inputs: A left, A right, B left, B right (null: silence). */
    void addInputs(const float* const* channels, int frames);
    /** Frames of the plug-in's output (one channel is taken as both) and the level in dB over them. */
    void addOutput(const float* const* channels, int numChannels, int frames, float levelDecibels);

    dsp::Alignment found() const noexcept { return analysis.alignment(); }
    /** The output's energy against A's times the level's, over the last 3 s, in dB; NaN without A. */
    double nullDepthDecibels() const;

    /** "Offset: B +317 samples (+7.19 ms)" with ", inverted" when it is, or "Offset: none found";
        with `withNull`, then "Null: -62.3 dB". */
    void report(std::ostream& out, bool withNull) const;

private:
    /** Energies per 10 ms piece, oldest first, in a ring the last 3 s long. */
    struct EnergyRing
    {
        std::vector<double> pieces;
        size_t next = 0;
        double current = 0.0;
        int framesInCurrent = 0;
        /** One frame's energy; a piece is closed every pieceFrames frames. */
        void add(double energy, int pieceFrames);
        double total() const;
    };

    double rate;
    int pieceFrames;
    dsp::AlignmentAnalysis analysis;
    EnergyRing aEnergy;      // of A's inputs
    EnergyRing outputEnergy; // of the output
    double levelGain = 1.0;  // the last level the output was played at
};
} // namespace tarvo::renderloudness

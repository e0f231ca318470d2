/*
 * Turns a musical length into seconds from the host's tempo and time signature, and builds the
 * shared list of lengths a user picks from. toSeconds reads the play head on each call, falls back
 * to 120 bpm in 4/4, and keeps the tempo within 1 to 500 bpm.
 */
#include "processor/NoteDuration.h"

namespace tarvo
{
float NoteDuration::toSeconds(juce::AudioPlayHead* playHead) const
{
    float tempo = 120.0f;
    float numerator = 4.0f;
    float denominator = 4.0f;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                tempo = static_cast<float>(*bpm);
            if (const auto signature = position->getTimeSignature())
            {
                numerator = static_cast<float>(signature->numerator);
                denominator = static_cast<float>(signature->denominator);
            }

            // A tempo of exactly 0 counts as unknown and falls back to 120; any other value is
            // clamped into [1, 500].
            if (tempo == 0.0f)
                tempo = 120.0f;
            else if (tempo < 1.0f)
                tempo = 1.0f;
            else if (tempo > 500.0f)
                tempo = 500.0f;
        }
    }

    // 60 / tempo is one beat in seconds, taken as a 1/denominator note, so at 120 bpm in 4/4 a
    // whole note is 0.5 × 4 = 2 s.
    const float wholeNote = (1.0f / (tempo / 60.0f)) * denominator;
    // A note value wins over bars. At 120 bpm in 4/4, "1/8" gives 0.125 × 2 = 0.25 s.
    if (note > 0.0f)
        return note * wholeNote;
    // One beat times the beats in the bars: 2 bars in 3/4 at 120 bpm give 0.5 × (2 × 3) = 3 s.
    if (bars > 0.0f)
        return (wholeNote / denominator) * (bars * numerator);
    return 0.0f;
}

const juce::Array<NoteDuration>& getNoteDurations()
{
    // The static is built on the first call only, and every call returns the same array.
    static const juce::Array<NoteDuration> durations = []
    {
        juce::Array<NoteDuration> list;
        const auto addNote = [&list](const char* name, float note) { list.add({name, 0.0f, note}); };
        const auto addBars = [&list](const char* name, float bars) { list.add({name, bars, 0.0f}); };

        const int denominators[] = {64, 32, 16, 8, 4, 2, 1};
        for (const auto d : denominators)
        {
            // Computed in double, stored as the nearest float of the exact fraction.
            const auto plain = 1.0 / d;
            const auto base = "1/" + juce::String(d);
            // For each denominator the order is triplet (2/3), plain, dotted (1.5): d = 8 gives
            // 1/12, 1/8 and 3/16 of a whole note.
            addNote((base + "t").toRawUTF8(), static_cast<float>(plain * 2.0 / 3.0));
            addNote(base.toRawUTF8(), static_cast<float>(plain));
            addNote((base + "d").toRawUTF8(), static_cast<float>(plain * 1.5));
        }

        addBars("1 bar", 1.0f);
        for (const auto bars : {2, 4, 6, 8, 10, 12, 16, 20, 24, 28, 32})
            addBars((juce::String(bars) + " bars").toRawUTF8(), static_cast<float>(bars));
        return list;
    }();
    return durations;
}
} // namespace tarvo

/*
 * Turns a LoudnessReadings snapshot into the texts and flags the readout draws, then paints them
 * in fixed pixel boxes. A timer calls refresh at refreshesPerSecond. refresh pulls readings
 * through the source function, runs the static describe on them and keeps the result in current,
 * which paint draws. It repaints only when that result differs from what is on screen. A click
 * runs the reset action and refreshes at once. With an empty source or action, refresh or the
 * click does nothing.
 */
#include "LoudnessReadout.h"

#include <cmath>

namespace
{
// Row n's top is firstRowTop + n * rowHeight: A at 26, B at 44, the third row at 62. paint and
// overMarkArea share these, so the TP mark lines up with its row.
constexpr int rowHeight = 18;
constexpr int firstRowTop = 26;

/** One decimal, never "-0.0"; a sign in front of positive values when asked. */
juce::String oneDecimal(float value, bool signed_)
{
    // Rounds to tenths in double: 1.25 becomes 1.3, and -0.04 becomes a negative zero.
    auto rounded = std::round(static_cast<double>(value) * 10.0) / 10.0;
    // A negative zero compares equal to 0.0, so this test catches it. A zero also gets no '+'
    // below, since it is not above zero.
    if (rounded == 0.0)
        rounded = 0.0; // drops the sign of a negative zero
    // juce::String(double, 1) always writes exactly one decimal place, so 2 shows as "2.0".
    const juce::String text(rounded, 1);
    // Negative values carry their own '-', so only positives gain a sign: 2.0 gives "+2.0", 0.0
    // stays "0.0".
    return signed_ && rounded > 0.0 ? "+" + text : text;
}

/** A loudness, or "-inf" where there is nothing to show. */
juce::String loudnessText(float lufs)
{
    // none is minus infinity, so isfinite sends it to "-inf".
    return std::isfinite(lufs) ? oneDecimal(lufs, false) : juce::String("-inf");
}

const juce::String droppedTooltip = "Some audio went unmeasured: the measurement fell behind.";
const juce::String plainTooltip = "Short-term loudness (3 s) of A and B. Click to reset.";
} // namespace

// refresh skips the repaint when this says equal, so a field added to Shown must be compared here
// or its changes never reach the screen.
bool LoudnessReadout::Shown::operator==(const Shown& other) const
{
    return a == other.a && b == other.b && thirdLabel == other.thirdLabel && third == other.third &&
           offset == other.offset && polarity == other.polarity && overA == other.overA &&
           overB == other.overB && dropped == other.dropped;
}

// A pure function of the readings. Delta is tested before match, so the null depth wins when both
// are on. A non-finite value in the chosen row shows "-". Example: A -20.04 and B -18.0 with
// neither on give "B - A" and "+2.0 LU".
LoudnessReadout::Shown LoudnessReadout::describe(const LoudnessReadings& readings)
{
    Shown shown;
    shown.a = loudnessText(readings.shortTermA);
    shown.b = loudnessText(readings.shortTermB);
    if (readings.differencing)
    {
        shown.thirdLabel = "Null";
        shown.third = std::isfinite(readings.nullDepthDecibels)
                          ? oneDecimal(readings.nullDepthDecibels, false) + " dB"
                          : juce::String("-");
    }
    else if (readings.matching)
    {
        shown.thirdLabel = "Trim";
        shown.third = std::isfinite(readings.trimDecibels) ? oneDecimal(readings.trimDecibels, true) + " dB"
                                                           : juce::String("-");
    }
    else
    {
        shown.thirdLabel = "B - A";
        const auto difference = readings.difference();
        shown.third = std::isfinite(difference) ? oneDecimal(difference, true) + " LU" : juce::String("-");
    }
    // offset and polarity stay empty unless aligning; paint takes an empty offset to mean the
    // one-line units label.
    if (readings.aligning)
    {
        const auto offset = readings.offsetSamples;
        // Example: 48 samples at 48000 Hz gives "B +48 smp, +1.0 ms". A negative offset carries
        // its own minus, and zero gets no sign.
        shown.offset = "B " + juce::String(offset > 0 ? "+" : "") + juce::String(offset) + " smp";
        // The milliseconds are left off while sampleRate is 0, before the host prepared.
        if (readings.sampleRate > 0.0)
            shown.offset << ", "
                         << oneDecimal(static_cast<float>(1000.0 * offset / readings.sampleRate), true)
                         << " ms";
        if (readings.bInverted)
            shown.polarity = "B inverted";
    }
    shown.overA = readings.overA;
    shown.overB = readings.overB;
    shown.dropped = readings.measurementDropped;
    return shown;
}

LoudnessReadout::LoudnessReadout(ReadingsSource readingsSource, ResetAction resetAction)
    : readings(std::move(readingsSource))
    , reset(std::move(resetAction))
{
    setTooltip(plainTooltip);
    // Starts from what default readings show ("-inf" twice, "B - A" with "-"), so the refresh just
    // after has a state to compare against.
    current = describe({});
    // Shows real readings at once instead of after the first tick.
    refresh();
    startTimerHz(refreshesPerSecond);
}

LoudnessReadout::~LoudnessReadout()
{
    // Stops the ticks while readings and current, which the timer callback uses, still exist.
    stopTimer();
}

void LoudnessReadout::timerCallback()
{
    refresh();
}

void LoudnessReadout::refresh()
{
    if (!readings)
        return;
    const auto next = describe(readings());
    // Equal snapshots are dropped, so a steady readout is not repainted 20 times a second.
    if (next == current)
        return;
    current = next;
    // The dropped explanation is prepended only while the dot is drawn.
    setTooltip(current.dropped ? droppedTooltip + " " + plainTooltip : plainTooltip);
    repaint();
}

void LoudnessReadout::mouseDown(const juce::MouseEvent&)
{
    if (!reset)
        return;
    reset();
    // Shows the readings as they are after the reset at once, not on the next tick.
    refresh();
}

juce::Rectangle<int> LoudnessReadout::overMarkArea(int row) const
{
    // Just right of the value box, which ends at x 70, and inset 2 px within the row: row 1 gives
    // (74, 46, 22, 14).
    return {74, firstRowTop + row * rowHeight + 2, 22, rowHeight - 4};
}

juce::Rectangle<int> LoudnessReadout::droppedMarkArea() const
{
    // A 6 px square at the top right; paint fills an ellipse in it, so it shows as a dot.
    return {89, 6, 6, 6};
}

void LoudnessReadout::paint(juce::Graphics& g)
{
    // Colours come from the look-and-feel; the TP mark uses a switched-on button's colours.
    const auto text = findColour(juce::Label::textColourId);
    const auto markFill = findColour(juce::TextButton::buttonOnColourId);
    const auto markText = findColour(juce::TextButton::textColourOnId);

    // The title as the knobs show their names.
    g.setColour(text);
    g.setFont(juce::Font(15.0f));
    g.drawText("Loudness", juce::Rectangle<int>(4, 4, 92, 20), juce::Justification::centredBottom, false);

    // Draws one source row: the name, the value right-aligned in a box ending at x 70, and the TP
    // mark when over.
    const auto sourceRow = [&](int row, const juce::String& name, const juce::String& value, bool over)
    {
        const int top = firstRowTop + row * rowHeight;
        g.setColour(text);
        g.setFont(juce::Font(15.0f));
        g.drawText(name, juce::Rectangle<int>(6, top, 14, rowHeight), juce::Justification::centredLeft,
                   false);
        g.drawText(value, juce::Rectangle<int>(20, top, 50, rowHeight), juce::Justification::centredRight,
                   false);
        if (over)
        {
            const auto mark = overMarkArea(row);
            g.setColour(markFill);
            g.fillRect(mark);
            g.setColour(markText);
            g.setFont(juce::Font(11.0f));
            g.drawText("TP", mark, juce::Justification::centred, false);
        }
    };
    sourceRow(0, "A", current.a, current.overA);
    sourceRow(1, "B", current.b, current.overB);

    // The third row sits just below B: 26 + 2 * 18 = 62.
    const int thirdTop = firstRowTop + 2 * rowHeight;
    g.setColour(text);
    g.setFont(juce::Font(13.0f));
    g.drawText(current.thirdLabel, juce::Rectangle<int>(6, thirdTop, 36, rowHeight),
               juce::Justification::centredLeft, false);
    g.setFont(juce::Font(15.0f));
    g.drawText(current.third, juce::Rectangle<int>(40, thirdTop, 56, rowHeight),
               juce::Justification::centredRight, false);

    // Everything on the bottom line is drawn at 60% of the text colour's alpha.
    g.setColour(text.withMultipliedAlpha(0.6f));
    const int bottomTop = thirdTop + rowHeight;
    // An empty offset means not aligning, so the units get the line alone.
    if (current.offset.isEmpty())
    {
        g.setFont(juce::Font(11.0f));
        g.drawText("LUFS, short-term", juce::Rectangle<int>(4, bottomTop, 92, 16),
                   juce::Justification::centred, false);
    }
    else
    {
        // Two short lines where the units' line was: the offset, then the polarity or the units.
        g.setFont(juce::Font(10.0f));
        // One line at most, shrunk down to 70% of the font's width to fit 96 px, since the offset
        // with its milliseconds can run long.
        g.drawFittedText(current.offset, juce::Rectangle<int>(2, bottomTop - 1, 96, 10),
                         juce::Justification::centred, 1, 0.7f);
        g.drawFittedText(current.polarity.isNotEmpty() ? current.polarity : juce::String("LUFS, short-term"),
                         juce::Rectangle<int>(2, bottomTop + 9, 96, 10), juce::Justification::centred, 1,
                         0.7f);
    }

    // Drawn last, in full text colour, over the title's right corner.
    if (current.dropped)
    {
        g.setColour(text);
        g.fillEllipse(droppedMarkArea().toFloat());
    }
}

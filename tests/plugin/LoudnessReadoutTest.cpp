// The loudness readout on its own, fed readings by the test: what it shows for
// each kind of reading, where it draws its marks, that it follows the readings
// by itself, and that a click resets the measurement. Headless.

#include "LoudnessReadout.h"

#include "editor/PluginLookAndFeel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
constexpr float none = LoudnessReadings::none;

// Only the two short-term values are set; every other field keeps its default.
LoudnessReadings readingsOf(float a, float b)
{
    LoudnessReadings readings;
    readings.shortTermA = a;
    readings.shortTermB = b;
    return readings;
}

// The loudness values default to none, so matching can be shown before anything was measured.
LoudnessReadings matchingWith(float trim, float a = none, float b = none)
{
    auto readings = readingsOf(a, b);
    readings.matching = true;
    readings.trimDecibels = trim;
    return readings;
}

struct Case
{
    // This labels the case in failure messages; the remaining strings are the texts describe must
    // produce.
    const char* what;
    LoudnessReadings readings;
    const char* a;
    const char* b;
    const char* thirdLabel;
    const char* third;
};

TEST(LoudnessReadout, ShowsEachKindOfReadingAsTheListenerReadsIt)
{
    // Values show with one decimal. For example, -20.96 minus -23.04 = 2.08 shows as +2.1 LU, and
    // -9.95f lies just above -9.95 and shows -9.9. A -0.04 difference shows 0.0 LU with no minus
    // sign, and none on either side shows -inf there and - for the difference.
    const Case cases[] = {
        {"nothing measured", {}, "-inf", "-inf", "B - A", "-"},
        {"both measured, B louder", readingsOf(-23.04f, -20.96f), "-23.0", "-21.0", "B - A", "+2.1 LU"},
        {"both measured, B quieter", readingsOf(-14.0f, -18.25f), "-14.0", "-18.3", "B - A", "-4.3 LU"},
        {"a difference that rounds to nothing has no sign", readingsOf(-23.0f, -23.04f), "-23.0", "-23.0",
         "B - A", "0.0 LU"},
        {"B silent", readingsOf(-23.0f, none), "-23.0", "-inf", "B - A", "-"},
        {"A silent", readingsOf(none, -9.95f), "-inf", "-9.9", "B - A", "-"},
        {"matching shows the trim, not the difference", matchingWith(3.0f, -20.0f, -23.0f), "-20.0", "-23.0",
         "Trim", "+3.0 dB"},
        {"matching before anything was measured", matchingWith(0.0f), "-inf", "-inf", "Trim", "0.0 dB"},
        {"matching at the clamp", matchingWith(-24.0f, -40.0f, -10.0f), "-40.0", "-10.0", "Trim", "-24.0 dB"},
    };
    for (const auto& c : cases)
    {
        const auto shown = LoudnessReadout::describe(c.readings);
        EXPECT_EQ(shown.a, c.a) << c.what;
        EXPECT_EQ(shown.b, c.b) << c.what;
        EXPECT_EQ(shown.thirdLabel, c.thirdLabel) << c.what;
        EXPECT_EQ(shown.third, c.third) << c.what;
        // None of these readings sets the over or dropped flags, so no mark may appear.
        EXPECT_FALSE(shown.overA || shown.overB || shown.dropped) << c.what;
    }
}

// This builds on a matching reading with a +1.0 dB trim, so the third value shows the trim unless
// differencing is on.
LoudnessReadings aligned(int offset, bool inverted, double rate, bool differencing = false,
                         float nullDepth = none)
{
    auto readings = matchingWith(1.0f);
    readings.aligning = true;
    readings.offsetSamples = offset;
    readings.bInverted = inverted;
    readings.sampleRate = rate;
    readings.differencing = differencing;
    readings.nullDepthDecibels = nullDepth;
    return readings;
}

TEST(LoudnessReadout, ShowsTheOffsetInForceAndTheDepthOfTheNull)
{
    // Offsets show in samples and milliseconds: 317 / 48000 s = 6.60 ms shows +6.6, and -1105 /
    // 44100 s = -25.06 ms shows -25.1. At a sample rate of 0 only samples appear, and differencing
    // shows the null depth, or - before there is one.
    const struct
    {
        const char* what;
        LoudnessReadings readings;
        const char* offset;
        const char* polarity;
        const char* thirdLabel;
        const char* third;
    } cases[] = {
        {"not aligning", matchingWith(1.0f), "", "", "Trim", "+1.0 dB"},
        {"B late", aligned(317, false, 48000.0), "B +317 smp, +6.6 ms", "", "Trim", "+1.0 dB"},
        {"B early and turned", aligned(-1105, true, 44100.0), "B -1105 smp, -25.1 ms", "B inverted", "Trim",
         "+1.0 dB"},
        {"nothing found yet", aligned(0, false, 48000.0), "B 0 smp, 0.0 ms", "", "Trim", "+1.0 dB"},
        {"before the host prepared", aligned(50, false, 0.0), "B +50 smp", "", "Trim", "+1.0 dB"},
        {"the difference shows its null", aligned(317, false, 48000.0, true, -48.04f), "B +317 smp, +6.6 ms",
         "", "Null", "-48.0 dB"},
        {"the difference before a fit", aligned(0, false, 48000.0, true), "B 0 smp, 0.0 ms", "", "Null", "-"},
    };
    for (const auto& c : cases)
    {
        const auto shown = LoudnessReadout::describe(c.readings);
        EXPECT_EQ(shown.offset, c.offset) << c.what;
        EXPECT_EQ(shown.polarity, c.polarity) << c.what;
        EXPECT_EQ(shown.thirdLabel, c.thirdLabel) << c.what;
        EXPECT_EQ(shown.third, c.third) << c.what;
    }
}

/** A readout on the library's look and feel, fed from `readings`. */
class LoudnessReadoutDrawn : public ::testing::Test
{
protected:
    LoudnessReadoutDrawn()
    {
        // This makes a 100 x 100 component on the library's look and feel, the size the pixel
        // areas in these tests are chosen for.
        readout.setLookAndFeel(&lookAndFeel);
        readout.setBounds(0, 0, 100, 100);
    }
    // The look and feel is detached before the members are destroyed.
    ~LoudnessReadoutDrawn() override { readout.setLookAndFeel(nullptr); }

    /** Light pixels of an area of the readout as drawn now. */
    int lightPixels(juce::Rectangle<int> area)
    {
        // A fresh snapshot is taken on each call, so it reflects whatever was drawn after the last
        // refresh.
        const auto image = readout.createComponentSnapshot(readout.getLocalBounds());
        int light = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                // A pixel counts as light when it is more than half opaque and more than half
                // bright.
                light += pixel.getAlpha() > 128 && pixel.getBrightness() > 0.5f ? 1 : 0;
            }
        return light;
    }

    tarvo::PluginLookAndFeel lookAndFeel;
    LoudnessReadings readings;
    int resets = 0;
    // The readout is declared after readings and resets, which its callbacks use. The first
    // callback returns a copy of the current readings each time it is asked, and the second counts
    // resets.
    LoudnessReadout readout{[this] { return readings; }, [this] { ++resets; }};
};

TEST_F(LoudnessReadoutDrawn, MarksASourceWhoseTruePeakWentOverAndADroppedMeasurement)
{
    const auto markA = readout.overMarkArea(0);
    const auto markB = readout.overMarkArea(1);
    const auto dot = readout.droppedMarkArea();
    EXPECT_TRUE(readout.getLocalBounds().contains(markA) && readout.getLocalBounds().contains(markB));
    EXPECT_FALSE(markA.intersects(markB));
    // With no flags set, none of the three mark areas may contain a light pixel.
    EXPECT_EQ(lightPixels(markA), 0);
    EXPECT_EQ(lightPixels(markB), 0);
    EXPECT_EQ(lightPixels(dot), 0);
    const auto quietTooltip = readout.getTooltip();

    readings.overB = true;
    // refresh pulls the readings at once instead of waiting for the readout's own timer.
    readout.refresh();
    EXPECT_TRUE(readout.shown().overB);
    EXPECT_FALSE(readout.shown().overA);
    EXPECT_EQ(lightPixels(markA), 0);
    // More than half of the mark's area lit counts as a filled mark.
    EXPECT_GT(lightPixels(markB), markB.getWidth() * markB.getHeight() / 2) << "a filled mark";

    readings.overA = true;
    readings.measurementDropped = true;
    readout.refresh();
    EXPECT_GT(lightPixels(markA), markA.getWidth() * markA.getHeight() / 2);
    EXPECT_GT(lightPixels(dot), 10);
    EXPECT_NE(readout.getTooltip(), quietTooltip);
    // Setting the dropped flag changes the tooltip, which then mentions the unmeasured stretch.
    EXPECT_TRUE(readout.getTooltip().contains("unmeasured"));
}

TEST_F(LoudnessReadoutDrawn, DrawsItsTextsInTheLibrarysColours)
{
    // The value rows are text on nothing: light pixels only where text is.
    EXPECT_GT(lightPixels({4, 4, 92, 20}), 20) << "title";
    EXPECT_GT(lightPixels({20, 26, 50, 18}), 10) << "A's value";
    EXPECT_GT(lightPixels({20, 44, 50, 18}), 10) << "B's value";
    // A 3-pixel strip at the left edge, beside the value rows, must stay dark.
    EXPECT_EQ(lightPixels({0, 26, 3, 54}), 0) << "nothing at the very edge";
}

TEST_F(LoudnessReadoutDrawn, FollowsTheReadingsByItselfAtLeastTenTimesASecond)
{
    EXPECT_GT(readout.refreshIntervalMilliseconds(), 0);
    // An interval of at most 100 ms between refreshes means at least ten refreshes a second.
    EXPECT_LE(readout.refreshIntervalMilliseconds(), 100);
    readings = readingsOf(-18.0f, -20.0f);
    // No refresh is called here, so the readout must pick up the new readings by itself while
    // messages are pumped.
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return readout.shown().a == "-18.0"; }));
    EXPECT_EQ(readout.shown().third, "-2.0 LU");
}

TEST_F(LoudnessReadoutDrawn, AClickResetsTheMeasurementAndShowsWhatFollows)
{
    readings = readingsOf(-18.0f, -20.0f);
    readout.refresh();
    EXPECT_EQ(resets, 0);

    // The readings are cleared before the click, as the reset callback would leave them, so the
    // readout has something new to show.
    readings = {}; // what a reset leaves
    const auto now = juce::Time::getCurrentTime();
    // This builds a left-button press at the readout's centre, (50, 50), with a click count of 1.
    const juce::MouseEvent click(
        juce::Desktop::getInstance().getMainMouseSource(), {50.0f, 50.0f},
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &readout, &readout, now,
        {50.0f, 50.0f}, now, 1, false);
    // mouseDown is called directly, with no message pump, so any change shown must come from the
    // click itself.
    readout.mouseDown(click);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(readout.shown().a, "-inf") << "shown at once, not at the next tick";
}
} // namespace

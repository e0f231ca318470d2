/*
 * Checks the shared note-length table and how its entries turn into seconds. A fixed play head
 * reports whatever tempo and time signature a case sets, and a lookup helper finds a table entry
 * by its name. A parameterised suite then runs each case through toSeconds, passing either that
 * play head or none.
 */
#include "processor/NoteDuration.h"

#include <gtest/gtest.h>

namespace
{
// Only tempo and time signature are filled in, so each case controls exactly the two inputs its
// expected seconds are worked from.
struct FixedPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeSignature(TimeSignature{numerator, denominator});
        return info;
    }
};

// Linear search by name. A name missing from the table throws, which fails the test instead of
// returning a reference to nothing.
const tarvo::NoteDuration& duration(const juce::String& name)
{
    for (const auto& d : tarvo::getNoteDurations())
        if (d.name == name)
            return d;
    throw std::runtime_error("no such duration");
}

TEST(NoteDurations, TableHasAllLengthsInOrderAsFloats)
{
    const auto& table = tarvo::getNoteDurations();
    ASSERT_EQ(table.size(), 33);
    EXPECT_EQ(table[0].name, "1/64t");
    // Compared as exact floats that were computed in double and then narrowed, so the table has to
    // produce bit-identical values.
    EXPECT_EQ(table[0].note, static_cast<float>(1.0 / 96.0));
    EXPECT_EQ(table[2].note, static_cast<float>(3.0 / 128.0));
    EXPECT_EQ(table[20].name, "1/1d");
    EXPECT_EQ(table[20].note, 1.5f);
    EXPECT_EQ(table[21].name, "1 bar");
    EXPECT_EQ(table[21].bars, 1.0f);
    EXPECT_EQ(table[32].name, "32 bars");
    // Bar entries keep their length in bars and leave note at zero.
    EXPECT_EQ(table[32].note, 0.0f);
    // The same object comes back on every call, so the table is built once and shared.
    EXPECT_EQ(&table, &tarvo::getNoteDurations());
}

struct SecondsCase
{
    const char* name;
    double bpm; // < 0: no play head
    int numerator, denominator;
    float expected;
};

class NoteDurationSeconds : public ::testing::TestWithParam<SecondsCase>
{
};

TEST_P(NoteDurationSeconds, FollowTempoAndSignature)
{
    const auto c = GetParam();
    FixedPlayHead head;
    head.bpm = c.bpm;
    head.numerator = c.numerator;
    head.denominator = c.denominator;
    // A negative bpm in a case means no play head is passed at all.
    EXPECT_FLOAT_EQ(duration(c.name).toSeconds(c.bpm < 0 ? nullptr : &head), c.expected);
}

// Without a play head a case reads as 120 bpm in 4/4, so a quarter is 0.5 s and a bar 2 s. In 6/8
// at 60 bpm the beat is an eighth lasting 1 s, so a quarter is 2 s and a bar 6 s. At 500 bpm a
// quarter is 0.12 s, and at 1 bpm it is 60 s.
INSTANTIATE_TEST_SUITE_P(Table, NoteDurationSeconds,
                         ::testing::Values(SecondsCase{"1/4", -1, 4, 4, 0.5f},
                                           SecondsCase{"1 bar", -1, 4, 4, 2.0f},
                                           SecondsCase{"1/4", 60, 6, 8, 2.0f},
                                           SecondsCase{"1 bar", 60, 6, 8, 6.0f},
                                           SecondsCase{"1/4", 0, 4, 4, 0.5f},      // tempo 0 counts as 120
                                           SecondsCase{"1/4", 900, 4, 4, 0.12f},   // capped at 500
                                           SecondsCase{"1/4", 0.5, 4, 4, 60.0f},   // at least 1 bpm
                                           SecondsCase{"1/8d", 120, 4, 4, 0.375f}, //
                                           SecondsCase{"1/4t", 120, 4, 4, 1.0f / 3.0f}));
} // namespace

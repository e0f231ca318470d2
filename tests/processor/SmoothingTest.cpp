// Smoothed parameters: the two smoothers, the parameter that reads through
// them, and the registry's choice of class.

#include "TestProcessor.h"
#include "processor/ParameterFactory.h"
#include "processor/SmoothedParameter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace
{
/** Steps one at a time until the smoother stops; gives up after limit steps. */
template <typename Smoother> int stepsUntilSettled(Smoother& smoother, int limit = 1000000)
{
    // Counts single-sample steps while the smoother reports smoothing. The limit ends a smoother
    // that never settles.
    int steps = 0;
    while (smoother.isSmoothing() && steps < limit)
    {
        smoother.process(1);
        ++steps;
    }
    return steps;
}

/** 0.1 s at 48 kHz, standing at from and heading for to. */
template <typename Smoother>
void startGlide(Smoother& smoother, float from, float to, double time = 0.1, double sampleRate = 48000.0)
{
    // Rate and time come first. Snapping to from then makes it the current value, and the second
    // target starts the glide being measured.
    smoother.setSampleRate(sampleRate);
    smoother.setTime(time);
    smoother.setTarget(from);
    smoother.snapToTarget();
    smoother.setTarget(to);
}

enum class Kind
{
    none,
    plain,
    linear,
    eased
};

// A pointer of neither smoothed class is reported as plain.
Kind kindOf(const Parameter* parameter)
{
    if (parameter == nullptr)
        return Kind::none;
    if (dynamic_cast<const LinearSmoothedParameter*>(parameter) != nullptr)
        return Kind::linear;
    if (dynamic_cast<const EasedSmoothedParameter*>(parameter) != nullptr)
        return Kind::eased;
    return Kind::plain;
}

// Returns nullptr when the type is unknown, as the registry tests below show.
Parameter* addSmoothed(TestProcessor& processor, const juce::String& uid, int type, float time = 0.1f,
                       juce::NormalisableRange<float> range = {0.0f, 1.0f}, float defaultValue = 0.0f)
{
    return processor.addExternalParameter(uid, uid, {}, {}, range, defaultValue, SmoothingType{time, type});
}
} // namespace

//==============================================================================
// The registry's choice.

struct FactoryCase
{
    float time;
    int type;
    Kind expected;
};

class SmoothingFactoryTest : public ::testing::TestWithParam<FactoryCase>
{
};

// A time of zero, below zero or NaN gives a plain parameter whatever the type, even the unknown 2.
// A positive time gives the class of a known type, and no parameter at all for an unknown one.
TEST_P(SmoothingFactoryTest, TimeAndTypeChooseTheClass)
{
    TestProcessor processor;
    const auto& c = GetParam();
    auto made =
        createParameter(processor, "p", "P", {}, {}, {0.0f, 1.0f}, 0.0f, SmoothingType{c.time, c.type}, {});
    EXPECT_EQ(kindOf(made.get()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Registry, SmoothingFactoryTest,
                         ::testing::Values(FactoryCase{0.0f, SmoothingType::linear, Kind::plain},
                                           FactoryCase{0.0f, SmoothingType::eased, Kind::plain},
                                           FactoryCase{0.0f, 2, Kind::plain},
                                           FactoryCase{-1.0f, 2, Kind::plain},
                                           FactoryCase{std::nanf(""), SmoothingType::linear, Kind::plain},
                                           FactoryCase{0.1f, SmoothingType::linear, Kind::linear},
                                           FactoryCase{0.1f, SmoothingType::eased, Kind::eased},
                                           FactoryCase{0.1f, 2, Kind::none},
                                           FactoryCase{0.1f, -1, Kind::none}));

// With a positive time and an unknown type, nothing is registered in either list, for external and
// internal parameters alike.
TEST(SmoothedRegistry, UnknownTypeRegistersNothing)
{
    TestProcessor processor;
    EXPECT_EQ(addSmoothed(processor, "external", 2), nullptr);
    EXPECT_EQ(processor.addInternalParameter("internal", "Internal", {}, {}, {0.0f, 1.0f}, 0.0f,
                                             SmoothingType{0.1f, 2}),
              nullptr);
    EXPECT_EQ(processor.getParameter(juce::String("external")), nullptr);
    EXPECT_EQ(processor.getParameter(juce::String("internal")), nullptr);
    EXPECT_TRUE(processor.getPluginParameters().isEmpty());
    EXPECT_TRUE(processor.getParameters().isEmpty());
}

TEST(SmoothedRegistry, FactoryGivesTheSmootherItsTime)
{
    TestProcessor processor;
    auto* parameter =
        dynamic_cast<LinearSmoothedParameter*>(addSmoothed(processor, "p", SmoothingType::linear, 0.5f));
    ASSERT_NE(parameter, nullptr);
    // Reset first, so the glide starts from the settled default of 0.
    parameter->reset();
    parameter->setUserValue(1.0f);
    // 0.5 s at the default 44100 Hz until prepareToPlay says otherwise.
    EXPECT_NEAR(stepsUntilSettled(parameter->getSmoother()), 22050, 2);
}

//==============================================================================
// The linear smoother.

struct GlideCase
{
    float from;
    float to;
    int steps;
};

class LinearGlideTest : public ::testing::TestWithParam<GlideCase>
{
};

// Linear steps follow distance × time × rate: 0.25 × 0.1 × 48000 = 1200, and the full 0 to 1 range
// takes 4800. The glide ends exactly on the target.
TEST_P(LinearGlideTest, TakesTimeInProportionToTheDistanceAndEndsOnTheTarget)
{
    const auto& c = GetParam();
    ValueSmoother<float> smoother;
    startGlide(smoother, c.from, c.to);
    EXPECT_NEAR(stepsUntilSettled(smoother), c.steps, 1);
    EXPECT_EQ(smoother.getCurrentValue(), c.to);
}

INSTANTIATE_TEST_SUITE_P(Smoothers, LinearGlideTest,
                         ::testing::Values(GlideCase{0.0f, 1.0f, 4800}, GlideCase{0.5f, 0.75f, 1200},
                                           GlideCase{1.0f, 0.0f, 4800}, GlideCase{0.75f, 0.25f, 2400}));

TEST(LinearSmoother, MovesAtConstantSpeed)
{
    ValueSmoother<float> smoother;
    startGlide(smoother, 0.0f, 1.0f);
    // 1200 of 4800 steps covers a quarter of the distance, 0.25, and the next 1200 reach 0.5.
    smoother.process(1200);
    EXPECT_NEAR(smoother.getCurrentValue(), 0.25f, 1e-4f);
    smoother.process(1200);
    EXPECT_NEAR(smoother.getCurrentValue(), 0.5f, 1e-4f);
}

// No time has been set, so each step is zero: the value stays at 0 while the smoother still
// reports smoothing.
TEST(LinearSmoother, NeverMovesWhileItsStepIsZero)
{
    ValueSmoother<float> smoother;
    smoother.setTarget(1.0f);
    smoother.process(100000);
    EXPECT_EQ(smoother.getCurrentValue(), 0.0f);
    EXPECT_TRUE(smoother.isSmoothing());

    smoother.setTime(0.1);
    smoother.process(4411); // 0.1 s at the default 44100 Hz, give or take a step
    EXPECT_EQ(smoother.getCurrentValue(), 1.0f);
}

//==============================================================================
// The eased smoother.

class EasedGlideTest : public ::testing::TestWithParam<GlideCase>
{
};

// Any distance takes the whole 4800 steps, and half time reads the midpoint. For 0.9 to 0.1, that
// is 0.5 after 2400 steps.
TEST_P(EasedGlideTest, TakesTheWholeTimeForAnyChangeAndPassesTheMidpointAtHalfTime)
{
    const auto& c = GetParam();
    EasedValueSmoother<float> smoother;
    startGlide(smoother, c.from, c.to);
    smoother.process(2400);
    EXPECT_NEAR(smoother.getCurrentValue(), (c.from + c.to) / 2.0f, 1e-4f);
    EXPECT_NEAR(2400 + stepsUntilSettled(smoother), 4800, 1);
    EXPECT_EQ(smoother.getCurrentValue(), c.to);
}

INSTANTIATE_TEST_SUITE_P(Smoothers, EasedGlideTest,
                         ::testing::Values(GlideCase{0.0f, 1.0f, 4800}, GlideCase{0.5f, 0.75f, 4800},
                                           GlideCase{0.9f, 0.1f, 4800}));

// After a tenth of the time the value has gone only 2% of the way, and at nine tenths it is within
// 2% of the target.
TEST(EasedSmoother, StartsAndEndsSlowly)
{
    EasedValueSmoother<float> smoother;
    startGlide(smoother, 0.0f, 1.0f);
    smoother.process(480); // a tenth of the time
    EXPECT_NEAR(smoother.getCurrentValue(), 0.02f, 1e-4f);
    smoother.process(3840); // to nine tenths
    EXPECT_NEAR(smoother.getCurrentValue(), 0.98f, 1e-4f);
}

// The retarget comes at the midpoint, about 0.5. A full 4800-step curve then runs from there to 0,
// reading half of 0.5 at its own half time.
TEST(EasedSmoother, NewTargetDuringAChangeStartsAFullCurveFromTheValueReached)
{
    EasedValueSmoother<float> smoother;
    startGlide(smoother, 0.0f, 1.0f);
    smoother.process(2400);
    const auto reached = smoother.getCurrentValue();
    smoother.setTarget(0.0f);
    smoother.process(2400);
    EXPECT_NEAR(smoother.getCurrentValue(), reached / 2.0f, 1e-4f);
    EXPECT_NEAR(2400 + stepsUntilSettled(smoother), 4800, 1);
    EXPECT_EQ(smoother.getCurrentValue(), 0.0f);
}

//==============================================================================
// The parameter that reads through a smoother.

class SmoothedParameterTest : public ::testing::TestWithParam<int>
{
protected:
    TestProcessor processor;
};

// Reset settles the value at the default 2. The first read after setting 8 returns the value
// before stepping, 2. The next read has moved one sample of a 0.1 s glide, well under 2.1.
TEST_P(SmoothedParameterTest, FirstReadAfterAChangeGivesTheOldValueThenTheFirstStep)
{
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, {0.0f, 10.0f}, 2.0f);
    processor.prepareToPlay(48000.0, 512);
    processor.reset();

    parameter->setUserValue(8.0f);
    EXPECT_FLOAT_EQ(parameter->getProcValue(1), 2.0f);
    const auto first = parameter->getProcValue(1);
    EXPECT_GT(first, 2.0f);
    EXPECT_LT(first, 2.1f);
}

// Ten blocks of 480 samples make 0.1 s at 48 kHz. Each read returns the value at its block's
// start, so all ten rise but stay below 10, and the eleventh reads about 10.
TEST_P(SmoothedParameterTest, BlockReadsAdvanceByTheBlockAndArriveOnTheValue)
{
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, {0.0f, 10.0f}, 0.0f);
    processor.prepareToPlay(48000.0, 480);
    processor.reset();

    parameter->setUserValue(10.0f);
    EXPECT_TRUE(processor.isSmoothing());
    float previous = -1.0f;
    for (int block = 0; block < 10; ++block)
    {
        const auto v = parameter->getProcValue(480);
        EXPECT_GT(v, previous) << block;
        previous = v;
    }
    EXPECT_LT(previous, 10.0f);
    EXPECT_NEAR(parameter->getProcValue(480), 10.0f, 0.001f); // the tenth block's end, give or take a step
    EXPECT_FALSE(parameter->isSmoothing());
    EXPECT_EQ(parameter->getProcValue(480), 10.0f);
}

// A change of 0.000001 from 5 starts no glide. Each of the three setters, the host's normalised
// setValue among them, starts a glide after a reset, with the targets 1, 4 and 7.
TEST_P(SmoothedParameterTest, EverySetterStartsAGlideAndANonChangeDoesNot)
{
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, {0.0f, 10.0f}, 5.0f);
    processor.reset();
    ASSERT_FALSE(parameter->isSmoothing());

    parameter->setUserValue(5.000001f);
    EXPECT_FALSE(parameter->isSmoothing());

    const std::function<void(float)> setters[] = {
        [&](float v) { parameter->setUserValue(v); },
        [&](float v) { parameter->setUserValueNotifyingHost(v); },
        [&](float v) { parameter->setValue(parameter->getUserRange().convertTo0to1(v)); },
    };
    float next = 1.0f;
    for (const auto& set : setters)
    {
        processor.reset();
        set(next);
        EXPECT_TRUE(parameter->isSmoothing()) << next;
        EXPECT_FLOAT_EQ(parameter->getUserValue(), next);
        next += 3.0f;
    }
}

// Before any reset, the smoother starts at the range start, -100, and glides up towards the
// default 0. After a reset, it reads 0 at once.
TEST_P(SmoothedParameterTest, NeverResetParameterGlidesUpFromTheRangeStart)
{
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, {-100.0f, 6.0f}, 0.0f);
    EXPECT_FLOAT_EQ(parameter->getProcValue(1), -100.0f);
    EXPECT_GT(parameter->getProcValue(1), -100.0f);

    processor.reset();
    EXPECT_FLOAT_EQ(parameter->getProcValue(1), 0.0f);
}

// The conversion is applied to the smoothed value: 4 reads as 400, and after setting 6 the first
// read still gives 400 and the next a little more.
TEST_P(SmoothedParameterTest, ConversionAppliesToTheSmoothedValue)
{
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, {0.0f, 10.0f}, 4.0f);
    parameter->conversionFunction = [](float v) { return v * 100.0f; };
    processor.reset();
    EXPECT_FLOAT_EQ(parameter->getProcValue(1), 400.0f);
    parameter->setUserValue(6.0f);
    EXPECT_FLOAT_EQ(parameter->getProcValue(1), 400.0f);
    EXPECT_GT(parameter->getProcValue(1), 400.0f);
}

// With its centre at 1000, the 20 to 20000 range glides on the normalised scale. After 2400 of
// 4800 steps, the value is near 1000 rather than the arithmetic midpoint 10010.
TEST_P(SmoothedParameterTest, GlideFollowsTheHostsScaleOnASkewedRange)
{
    juce::NormalisableRange<float> range(20.0f, 20000.0f);
    range.setSkewForCentre(1000.0f);
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, range, 20.0f);
    processor.prepareToPlay(48000.0, 1);
    processor.reset();

    parameter->setUserValue(20000.0f);
    float value = 0.0f;
    for (int i = 0; i <= 2400; ++i)
        value = parameter->getProcValue(1);
    EXPECT_NEAR(value, 1000.0f, 5.0f); // halfway on the host's scale, not at 10010
}

// 0.1 s at 96 kHz is 9600 single-sample reads.
TEST_P(SmoothedParameterTest, PrepareToPlaySetsTheSampleRate)
{
    auto* parameter = addSmoothed(processor, "p", GetParam(), 0.1f, {0.0f, 1.0f}, 0.0f);
    processor.prepareToPlay(96000.0, 64);
    processor.reset();
    parameter->setUserValue(1.0f);
    int steps = 0;
    while (parameter->isSmoothing() && steps < 100000)
    {
        parameter->getProcValue(1);
        ++steps;
    }
    EXPECT_NEAR(steps, 9600, 1);
}

INSTANTIATE_TEST_SUITE_P(Smoothers, SmoothedParameterTest,
                         ::testing::Values(SmoothingType::linear, SmoothingType::eased),
                         [](const auto& paramInfo)
                         { return paramInfo.param == SmoothingType::linear ? "linear" : "eased"; });

// At the start of its range, the eased parameter reads -10 on every one of 10000 reads yet keeps
// reporting smoothing, and the processor's own check follows it. Only reset clears that.
TEST(EasedParameter, AtItsRangeStartReportsSmoothingUntilResetYetReadsRight)
{
    TestProcessor processor;
    auto* parameter = addSmoothed(processor, "p", SmoothingType::eased, 0.1f, {-10.0f, 10.0f}, -10.0f);
    for (int i = 0; i < 10000; ++i)
        EXPECT_FLOAT_EQ(parameter->getProcValue(1), -10.0f);
    EXPECT_TRUE(parameter->isSmoothing());
    EXPECT_TRUE(processor.isSmoothing());

    processor.reset();
    EXPECT_FALSE(parameter->isSmoothing());
    EXPECT_FALSE(processor.isSmoothing());
}

// The linear parameter reports settled from the start of its range.
TEST(LinearParameter, AtItsRangeStartIsSettledFromTheStart)
{
    TestProcessor processor;
    auto* parameter = addSmoothed(processor, "p", SmoothingType::linear, 0.1f, {-10.0f, 10.0f}, -10.0f);
    EXPECT_FALSE(parameter->isSmoothing());
    EXPECT_FLOAT_EQ(parameter->getProcValue(1), -10.0f);
}

//==============================================================================
// Targets set on another thread while the audio thread steps.

namespace
{
constexpr int blockSize = 64;
constexpr double glideSeconds = 4.0; // about 3000 blocks at 48 kHz: most targets arrive mid-glide
// Targets alternate 1, 0, 1 and so on, 300 times.
constexpr int targetChanges = 300;

/** Sets targets 1, 0, 1, ... on its own thread, each at a random block of
    the reader's (and a random few instructions later), so that some land
    while a block is being stepped. */
class ConcurrentWriter
{
public:
    // The thread is started last, after the function, the block counter reference and the three
    // atomics it reads are initialised.
    ConcurrentWriter(std::function<void(float)> setTarget, const std::atomic<int>& readerBlocks)
        : set(std::move(setTarget))
        , blocks(readerBlocks)
        , thread([this] { run(); })
    {
    }

    ~ConcurrentWriter()
    {
        // stop lets run() leave its wait loop if the reader ends before every change is made.
        stop = true;
        thread.join();
    }

    bool isDone() const { return done.load(); }
    /** The reader waits here for the next change rather than running ahead without one. */
    int latestBlockForNextChange() const { return due.load() + 2000; }
    // Change 299 is the last one and its index is odd, so the final target is 0.0.
    float lastTarget() const { return (targetChanges - 1) % 2 == 0 ? 1.0f : 0.0f; }

private:
    void run()
    {
        // A fixed seed keeps the schedule of delays the same from run to run.
        juce::Random random(42);
        for (int change = 0; change < targetChanges; ++change)
        {
            // The first change is due at block 1000. Each later one comes 500 to 1499 blocks after
            // the block the reader has reached, well inside a glide of about 3000 blocks.
            if (change > 0)
                due = blocks.load() + 500 + random.nextInt(1000);
            while (blocks.load() < due.load())
            {
                if (stop.load())
                    return;
                std::this_thread::yield();
            }
            // A volatile spin of 0 to 199 iterations sets the target at varied points within the
            // reader's block. Being volatile, the loop is not optimised away.
            for (volatile int spin = random.nextInt(200); spin > 0; spin = spin - 1)
            {
            }
            set(change % 2 == 0 ? 1.0f : 0.0f);
        }
        done = true;
    }

    std::function<void(float)> set;
    // Refers to a counter owned by the reader, which is declared before the writer and so outlives
    // it.
    const std::atomic<int>& blocks;
    std::atomic<int> due{1000}; // the reader's block at which the next target is set
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

/** Reads a value once per block while a writer changes its target, and
    checks that it never moves further in a block than a glide can and that
    it ends on the last target. */
void expectEveryGlideToSurvive(const std::function<float()>& readBlock,
                               const std::function<bool()>& isSmoothing,
                               const std::function<void(float)>& setTarget, double sampleRate)
{
    // The steepest a glide gets: the eased curve's slope peaks at twice the
    // linear one, for a change across the whole range.
    const auto largestStep = 2.0 * blockSize / (glideSeconds * sampleRate) + 1.0e-6;

    // Declared before the writer, so the writer's thread is joined before the counter it reads is
    // destroyed.
    std::atomic<int> blocks{0};
    // The first value is read before the writer starts, so the first difference measured is a real
    // step.
    float previous = readBlock();
    double largestSeen = 0.0;
    ConcurrentWriter writer(setTarget, blocks);
    while (!writer.isDone())
    {
        // Once the reader is 2000 blocks past the due block, it yields instead of reading, until
        // the writer's next change lands.
        if (blocks.load() >= writer.latestBlockForNextChange())
        {
            std::this_thread::yield();
            continue;
        }
        const auto value = readBlock();
        largestSeen = std::max(largestSeen, static_cast<double>(std::abs(value - previous)));
        previous = value;
        ++blocks;
    }

    // Up to 10000 blocks, 640000 samples, is far beyond the 192000 samples of a 4 s glide, so the
    // last glide has room to settle.
    for (int block = 0; isSmoothing() && block < 10000; ++block)
        (void)readBlock();
    EXPECT_FALSE(isSmoothing());
    EXPECT_EQ(readBlock(), writer.lastTarget());
    EXPECT_LE(largestSeen, largestStep) << "a glide was cut short: the value jumped";
}
} // namespace

class ConcurrentTargetTest : public ::testing::TestWithParam<int>
{
};

TEST_P(ConcurrentTargetTest, SmootherKeepsATargetSetDuringABlock)
{
    // The generic lambda serves both smoother types. Snapping before the writer starts means the
    // first read measures no leftover glide.
    auto check = [](auto& smoother)
    {
        smoother.setSampleRate(48000.0);
        smoother.setTime(glideSeconds);
        smoother.snapToTarget();
        expectEveryGlideToSurvive(
            [&]
            {
                smoother.process(blockSize);
                return smoother.getCurrentValue();
            },
            [&] { return smoother.isSmoothing(); }, [&](float target) { smoother.setTarget(target); },
            48000.0);
    };

    if (GetParam() == SmoothingType::linear)
    {
        ValueSmoother<float> smoother;
        check(smoother);
    }
    else
    {
        EasedValueSmoother<float> smoother;
        check(smoother);
    }
}

// The same check made through the parameter: setUserValue runs on the writer's thread while
// getProcValue reads a block at a time on this one.
TEST_P(ConcurrentTargetTest, ParameterNeverReadsANewValueWithoutItsGlide)
{
    TestProcessor processor;
    auto* parameter = addSmoothed(processor, "p", GetParam(), static_cast<float>(glideSeconds));
    processor.prepareToPlay(48000.0, blockSize);
    processor.reset();

    expectEveryGlideToSurvive([&] { return parameter->getProcValue(blockSize); },
                              [&] { return parameter->isSmoothing(); },
                              [&](float value) { parameter->setUserValue(value); }, 48000.0);
}

INSTANTIATE_TEST_SUITE_P(Smoothers, ConcurrentTargetTest,
                         ::testing::Values(SmoothingType::linear, SmoothingType::eased),
                         [](const auto& paramInfo)
                         { return paramInfo.param == SmoothingType::linear ? "linear" : "eased"; });

/*
 * Tests how a parameter reports user gestures to the host and how it calls its own listeners. A
 * fixture registers one parameter with a processor and counts, through HostNotifications, the
 * begins, ends and value changes the host is told. Nested and timed user actions must merge into a
 * single begin/end pair. Listener calls arrive later on the message thread, so the listener tests
 * pump the message loop until they see them.
 */
#include "TestProcessor.h"
#include "support/MessagePump.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using tarvo::Parameter;
using tarvo::test::HostNotifications;
using tarvo::test::TestProcessor;

namespace
{
/** Gives the tests the timer's callback, so a closing gesture needs no waiting. */
struct TimedParameter : Parameter
{
    using Parameter::Parameter;
    using Parameter::timerCallback;
};

struct GestureFixture : ::testing::Test
{
    TestProcessor processor;
    HostNotifications host;
    TimedParameter* p = nullptr;

    void SetUp() override
    {
        // Cast back so the tests can reach the timer callback that the wrapper exposes.
        p = static_cast<TimedParameter*>(processor.addExternalParameter(
            new TimedParameter(processor, "p", "P", {}, {}, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f)));
        // Listening on the processor is how the begin, end and change notices reach the counters.
        processor.addListener(&host);
    }

    // Members are destroyed in reverse order, so host goes before processor. Removing it here
    // leaves the processor no pointer to a destroyed listener.
    void TearDown() override { processor.removeListener(&host); }
};

TEST_F(GestureFixture, NestedActionsSendOneGestureEndingWithTheOuterEnd)
{
    p->beginUserAction();
    p->beginUserAction();
    // Only the outermost begin and end reach the host; the inner pair just changes the depth.
    EXPECT_EQ(host.begins, 1);
    p->endUserAction();
    EXPECT_EQ(host.ends, 0);
    p->endUserAction();
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.begins, 1);
}

TEST_F(GestureFixture, UserActionSetsTheHostValueInsideOneGesture)
{
    // One call opens a gesture, sends the value and closes the gesture again.
    p->setUserValueAsUserAction(0.25f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    ASSERT_EQ(host.changes.size(), 1);
    EXPECT_FLOAT_EQ(host.changes[0], 0.25f);
}

TEST_F(GestureFixture, UnchangedValueTellsTheHostNothing)
{
    // The parameter already holds 0, so the setter finds no change and sends nothing.
    p->setUserValueNotifyingHost(0.0f);
    EXPECT_TRUE(host.changes.isEmpty());
}

TEST_F(GestureFixture, RepeatedTimedActionsMakeOneGestureClosedByTheTimer)
{
    // Each repeat restarts the 2000 ms timer instead of opening another gesture.
    for (int i = 0; i < 10; ++i)
    {
        p->beginUserTimedAction();
        EXPECT_TRUE(p->isTimerRunning());
        EXPECT_EQ(p->getTimerInterval(), 2000);
    }
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 0);

    // Calls the close directly instead of waiting two seconds; the timer stops along with it.
    p->timerCallback();
    EXPECT_EQ(host.ends, 1);
    EXPECT_FALSE(p->isTimerRunning());
}

TEST_F(GestureFixture, TimedActionInsideAnOpenActionClosesOnlyItsOwnShare)
{
    // The timed action joins the gesture that is already open. Its timer ends only its own share,
    // so the host hears an end only after the outer action closes too.
    p->beginUserAction();
    p->beginUserTimedAction();
    p->timerCallback();
    EXPECT_EQ(host.ends, 0);
    p->endUserAction();
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

TEST_F(GestureFixture, TimedActionEndsByItselfAfterTwoSeconds)
{
    p->beginUserTimedAction();
    // 1500 ms is inside the 2000 ms interval, so no end has been sent yet. The following wait
    // allows up to 2000 ms more.
    tarvo::test::pumpMessagesFor(1500);
    EXPECT_EQ(host.ends, 0);
    EXPECT_TRUE(tarvo::test::pumpMessagesUntil([&] { return host.ends == 1; }, 2000));
}

//==============================================================================
struct RecordingListener : Parameter::Listener
{
    RecordingListener() = default;
    // log has to outlive the listener. The default constructor leaves log null, so it must be set
    // before any update arrives.
    RecordingListener(juce::String n, juce::StringArray* l)
        : name(std::move(n))
        , log(l)
    {
    }

    juce::String name;
    juce::StringArray* log = nullptr;
    std::function<void()> onUpdate;

    // Logs its name before running the hook, so a listener whose hook removes it still shows up in
    // the log.
    void valueUpdated(Parameter*) override
    {
        log->add(name);
        if (onUpdate)
            onUpdate();
    }
};

TEST(ParameterListeners, WalkGoesFromLastToFirstAndSurvivesSelfRemoval)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", 0, 1);
    juce::StringArray log;
    RecordingListener first{"first", &log}, second{"second", &log}, third{"third", &log};
    for (auto* l : {&first, &second, &third})
        p->addListener(l);
    // Adding the same listener again, or adding null, leaves three entries, as the log later
    // shows.
    p->addListener(&second); // no duplicates
    p->addListener(nullptr);

    // These two hooks remove their own listener while the walk is still going.
    third.onUpdate = [&] { p->removeListener(&third); };
    second.onUpdate = [&] { p->removeListener(&second); };

    p->setUserValue(0.5f);
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return log.size() >= 3; }));
    // The extra pumping gives any late or repeated call time to show up in the log.
    tarvo::test::pumpMessagesFor(20);
    EXPECT_EQ(log.joinIntoString(","), "third,second,first");

    log.clear();
    p->setUserValue(0.75f);
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return log.size() >= 1; }));
    // Only first is left once the other two have removed themselves.
    EXPECT_EQ(log.joinIntoString(","), "first");
    p->removeListener(&first);
}

TEST(ParameterListeners, ManyChangesBeforeTheMessageThreadRunsGiveOneCallReadingTheLatestValue)
{
    TestProcessor processor;
    auto* p = processor.addPlain("p", 0, 100);
    float seen = -1.0f;
    int calls = 0;
    RecordingListener listener;
    juce::StringArray log;
    listener.log = &log;
    listener.onUpdate = [&]
    {
        ++calls;
        seen = p->getUserValue();
    };
    p->addListener(&listener);

    // Fifty host changes are made before the message loop runs even once.
    for (int i = 1; i <= 50; ++i)
        p->setValue(static_cast<float>(i) / 100.0f);

    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return calls > 0; }));
    tarvo::test::pumpMessagesFor(30);
    // The pending updates collapse into one call, which reads the latest value: 0.5 normalised on
    // a 0 to 100 range is 50.
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(seen, 50.0f);
    p->removeListener(&listener);
}

/** Tells when its destruction has begun, before the parameter's own members go. */
struct WatchedParameter : Parameter
{
    using Parameter::Parameter;
    // Runs before Parameter's own destructor, so the flag rises as soon as deletion starts.
    ~WatchedParameter() override { destroying->store(true); }
    std::atomic<bool>* destroying = nullptr;
};

TEST(ParameterListeners, DestructionOnAnotherThreadWaitsForTheListenersToFinish)
{
    TestProcessor processor;
    std::atomic<bool> destroying{false};
    auto* p = new WatchedParameter(processor, "p", "P", {}, {}, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    p->destroying = &destroying;

    juce::StringArray log;
    RecordingListener first{"first", &log}, second{"second", &log};
    p->addListener(&first);
    p->addListener(&second); // told first

    // While the second listener runs, the host deletes the parameter on its own thread.
    std::thread host;
    second.onUpdate = [&]
    {
        // The deletion starts on another thread while this callback is still running inside the
        // listener walk.
        host = std::thread([p] { delete p; });
        const auto start = juce::Time::getMillisecondCounter();
        // Waits up to 10 s for the destructor to begin.
        while (!destroying.load() && juce::Time::getMillisecondCounter() - start < 10000)
            juce::Thread::sleep(1);
        juce::Thread::sleep(200); // time enough to get as far as the destruction can
    };

    p->setUserValue(0.5f);
    // 20 s leaves room for the 10 s wait inside the callback.
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return log.size() >= 1; }, 20000));
    // Joined only after the walk has returned, since the deletion cannot finish until the
    // listeners are done.
    host.join();
    EXPECT_TRUE(destroying.load());
    EXPECT_EQ(log.joinIntoString(","), "second,first"); // the walk went on through an intact list
}
} // namespace

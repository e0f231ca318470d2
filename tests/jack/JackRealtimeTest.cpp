// The standalone program's audio callback under JACK: JUCE's standalone
// holder with the JACK client as the program sets them up, the processor run
// straight from JACK's buffers, a private server and the test's sources
// feeding A and B. Every cycle of JACK's thread that runs the program's code
// is watched for allocations and locks, with loudness matching and alignment
// on and the parameters changing while it plays.
//
// The holder's header, as the build patches it, needs the JACK device first.
// clang-format off
#include "JackAudioDevice.h"
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
// clang-format on

#include "RealtimeWatch.h"
#include "StandaloneProgram.h"
#include "processor/OutOfPlaceProcessor.h"
#include "processor/TarvoProcessor.h"
#include "support/EnvironmentVariable.h"
#include "support/MessagePump.h"
#include "support/jack/JackServer.h"
#include "support/jack/SourcesClient.h"

#include <gtest/gtest.h>
#include <new>

namespace
{
using cambrel::JackAudioDevice;
using cambrel::test::JackServer;
using cambrel::test::SourcesClient;
using tarvo::vst2host::RealtimeWatch;

/** Watches each cycle from its first to its last call of the program's code. Static, so it outlives every
    cycle that may still hold it. */
class WatchedCycles : public JackAudioDevice::CycleObserver
{
public:
    void cycleBegins() noexcept override { new (storage) RealtimeWatch(); }

    void cycleEnds() noexcept override
    {
        auto* watch = std::launder(reinterpret_cast<RealtimeWatch*>(storage));
        watch->stop();
        const auto seen = watch->violations();
        watch->~RealtimeWatch();
        allocations += seen.allocations + seen.deallocations;
        locks += seen.locks;
        ++cycles;
    }

    std::atomic<int64_t> allocations{0}, locks{0}, cycles{0};

private:
    alignas(RealtimeWatch) unsigned char storage[sizeof(RealtimeWatch)];
};

WatchedCycles watched;

TEST(StandaloneJackRealtime, CyclesAllocateNothingAndTakeNoLockWhileThePlugInPlaysAndChanges)
{
    JackServer server(128);
    ASSERT_TRUE(server.isRunning()) << server.error();
    // The holder's device manager finds this server and starts none (the programs the other tests start
    // are given their own environment).
    tarvo::test::setEnvironmentVariable("JACK_DEFAULT_SERVER", server.name());
    tarvo::test::setEnvironmentVariable("JACK_NO_START_SERVER", "1");
    SourcesClient sources(server.name(), {0.25f, -0.125f, 0.5f, 0.375f}, 30 * JackServer::sampleRate);
    ASSERT_TRUE(sources.isRunning()) << sources.error();

    // As the program's window makes it.
    juce::PropertySet settings;
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
    channels.add({4, 2});
    auto holder = std::make_unique<juce::StandalonePluginHolder>(
        &settings, false, cambrel::JackAudioDeviceType::deviceName, nullptr, channels, false);
    auto* jack = dynamic_cast<JackAudioDevice*>(holder->deviceManager.getCurrentAudioDevice());
    ASSERT_NE(jack, nullptr) << "the holder did not open the JACK client";
    holder->getMuteInputValue() = false;
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return !holder->muteInput.load(); }));
    jack->setDirectProcessor(dynamic_cast<tarvo::OutOfPlaceProcessor*>(holder->processor.get()),
                             &holder->muteInput);
    // Whatever fails below, the client lets go of the processor before the holder deletes it.
    const std::unique_ptr<JackAudioDevice, void (*)(JackAudioDevice*)> detach(
        jack, [](JackAudioDevice* device) { device->setDirectProcessor(nullptr, nullptr); });
    const auto port = [](const char* name) { return juce::String(SourcesClient::portName(name)); };
    EXPECT_TRUE(jack->connect(JackAudioDevice::Pair::a, {port("a_left"), port("a_right")}).isEmpty());
    EXPECT_TRUE(jack->connect(JackAudioDevice::Pair::b, {port("b_left"), port("b_right")}).isEmpty());
    EXPECT_TRUE(jack->connect(JackAudioDevice::Pair::out, {port("rec_left"), port("rec_right")}).isEmpty());

    auto& processor = dynamic_cast<tarvo::TarvoProcessor&>(*holder->processor);
    // Matching and alignment on throughout: the measurement's hand-over and the delay lines run every cycle.
    processor.getParameter(juce::String("match"))->setUserValueNotifyingHost(1.0f);
    processor.getParameter(juce::String("align"))->setUserValueNotifyingHost(1.0f);
    const auto startedAt = sources.recordedFrames();
    ASSERT_TRUE(cambrel::test::waitFor([&] { return sources.recordedFrames() > startedAt + 4096; }));

    JackAudioDevice::setCycleObserver(&watched);
    for (int change = 0; change < 40; ++change)
    {
        // The switch, the level and the difference, as a user and a program change them.
        processor.getParameter(juce::String("ab"))->setUserValueNotifyingHost(change % 2 == 0 ? 1.0f : 0.0f);
        processor.getParameter(juce::String("level"))
            ->setUserValueNotifyingHost(-static_cast<float>(change % 12));
        processor.getParameter(juce::String("delta"))
            ->setUserValueNotifyingHost(change % 10 == 5 ? 1.0f : 0.0f);
        const auto cycles = watched.cycles.load();
        ASSERT_TRUE(cambrel::test::waitFor([&] { return watched.cycles.load() >= cycles + 10; },
                                           std::chrono::seconds(30)));
        tarvo::test::pumpMessagesFor(1);
    }
    JackAudioDevice::setCycleObserver(nullptr);

    EXPECT_GE(watched.cycles.load(), 400);
    EXPECT_EQ(watched.allocations.load(), 0);
    EXPECT_EQ(watched.locks.load(), 0);
    // And it played: the output is not silent.
    const auto last = sources.recordedFrames() - 1;
    EXPECT_NE(sources.recordedSample(0, last), 0.0f);
}
} // namespace

// Our client linked into the test itself, so the test can reach the
// processor behind the effect record: what the processor does must reach the
// host, and what the host does must reach the processor's listeners.

#include "CambrelAudioProcessor.h"
#include "CambrelDescription.h"
#include "vst2/EffectInstance.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarvo::vst2;

namespace
{
struct HostCall
{
    int32_t opcode;
    int32_t index;
    float opt;
};

std::mutex callsLock; // guards calls; the plug-in may call back from any thread
std::vector<HostCall> calls;

intptr_t recordingHost(Effect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
{
    if (opcode == HostOpcode::version)
        return interfaceVersion;
    const std::lock_guard<std::mutex> lock(callsLock);
    calls.push_back({opcode, index, opt});
    return 0;
}

std::vector<HostCall> callsOf(int32_t opcode)
{
    const std::lock_guard<std::mutex> lock(callsLock);
    std::vector<HostCall> found;
    for (const auto& call : calls)
        if (call.opcode == opcode)
            found.push_back(call);
    return found;
}

struct InProcessClient : ::testing::Test
{
    Effect* effect = nullptr;
    CambrelAudioProcessor* processor = nullptr;

    void SetUp() override
    {
        {
            const std::lock_guard<std::mutex> lock(callsLock);
            calls.clear();
        }
        effect = createEffect(&recordingHost, cambrel::vst2Description());
        ASSERT_NE(effect, nullptr);
        processor = dynamic_cast<CambrelAudioProcessor*>(&EffectInstance::fromEffect(effect)->getProcessor());
        ASSERT_NE(processor, nullptr);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            effect->dispatcher(effect, PluginOpcode::close, 0, 0, nullptr, 0.0f);
    }

    tarvo::Parameter& parameter(const char* uid) { return *processor->getParameter(juce::String(uid)); }
};

struct ThreadRecordingListener : tarvo::Parameter::Listener
{
    std::atomic<int> calls{0};
    std::atomic<bool> onMessageThread{false};
    std::atomic<std::thread::id> thread{};

    void valueUpdated(tarvo::Parameter*) override
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        thread = std::this_thread::get_id();
        ++calls;
    }
};

TEST_F(InProcessClient, HostAutomationReachesListenersOnTheMessageThreadWithNoEditor)
{
    ThreadRecordingListener listener;
    parameter("level").addListener(&listener);

    std::thread audio([this] { effect->setParameter(effect, 1, 0.3f); });
    const auto audioId = audio.get_id();
    audio.join();

    for (int waited = 0; listener.calls == 0 && waited < 2000; waited += 5)
        juce::Thread::sleep(5);

    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.onMessageThread);
    EXPECT_NE(listener.thread.load(), audioId);
    EXPECT_NE(listener.thread.load(), std::this_thread::get_id()); // the client's own message thread
    EXPECT_NEAR(parameter("level").getValue(), 0.3f, 1e-6f);
    EXPECT_TRUE(callsOf(HostOpcode::automate).empty()); // the host is not told its own change

    juce::Thread::sleep(20);
    parameter("level").removeListener(&listener);
}

TEST_F(InProcessClient, UserActionIsOneGestureWithTheNormalisedValue)
{
    parameter("level").setUserValueAsUserAction(-6.0f);

    const auto begins = callsOf(HostOpcode::beginEdit);
    const auto ends = callsOf(HostOpcode::endEdit);
    const auto automations = callsOf(HostOpcode::automate);
    ASSERT_EQ(begins.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(begins[0].index, 1);
    EXPECT_EQ(ends[0].index, 1);
    EXPECT_EQ(automations[0].index, 1);
    EXPECT_NEAR(automations[0].opt, std::pow(94.0f / 106.0f, 5.0f), 1e-5f);

    // The order a host expects: begin, value, end.
    const std::lock_guard<std::mutex> lock(callsLock);
    std::vector<int32_t> order;
    for (const auto& call : calls)
        if (call.opcode == HostOpcode::beginEdit || call.opcode == HostOpcode::endEdit ||
            call.opcode == HostOpcode::automate)
            order.push_back(call.opcode);
    EXPECT_EQ(order,
              (std::vector<int32_t>{HostOpcode::beginEdit, HostOpcode::automate, HostOpcode::endEdit}));
}

TEST_F(InProcessClient, NotifyingSetterSendsTheNormalisedValueAndNothingWhenUnchanged)
{
    parameter("ab").setUserValueNotifyingHost(1.0f);
    parameter("ab").setUserValueNotifyingHost(1.0f);
    const auto automations = callsOf(HostOpcode::automate);
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].index, 0);
    EXPECT_EQ(automations[0].opt, 1.0f);
}

TEST_F(InProcessClient, HostDisplayUpdateReachesTheHost)
{
    processor->updateHostDisplay();
    EXPECT_EQ(callsOf(HostOpcode::updateDisplay).size(), 1u);
}
} // namespace

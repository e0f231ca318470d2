// Our client linked into the test itself, so the test can reach the
// processor behind the effect record: what the processor does must reach the
// host, and what the host does must reach the processor's listeners.

#include "CambrelAudioProcessor.h"
#include "CambrelDescription.h"
#include "editor/PluginSlider.h"
#include "vst2/EffectInstance.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarvo::vst2;

namespace
{
// One call the plug-in made to the host, keeping only what the tests compare: the opcode, the
// parameter index and the float argument, which for automate carries the normalised value.
struct HostCall
{
    int32_t opcode;
    int32_t index;
    float opt;
};

std::mutex callsLock; // guards calls; the plug-in may call back from any thread
std::vector<HostCall> calls;

// The version query is answered without being recorded, so calls holds only the plug-in's other
// requests; each of those is stored under the lock and answered with 0.
intptr_t recordingHost(Effect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
{
    if (opcode == HostOpcode::version)
        return interfaceVersion;
    const std::lock_guard<std::mutex> lock(callsLock);
    calls.push_back({opcode, index, opt});
    return 0;
}

// Copies the matching calls under the lock, so a test can inspect them while the plug-in may still
// be calling back on another thread.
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

    // calls is cleared before the effect is made, so each test sees only its own effect's calls,
    // including those made while it is created.
    void SetUp() override
    {
        {
            const std::lock_guard<std::mutex> lock(callsLock);
            calls.clear();
        }
        effect = createEffect(&recordingHost, cambrel::vst2Description());
        ASSERT_NE(effect, nullptr);
        // The processor is reached through the effect record; if it is not a CambrelAudioProcessor
        // the cast yields null and the assertion below stops the test.
        processor = dynamic_cast<CambrelAudioProcessor*>(&EffectInstance::fromEffect(effect)->getProcessor());
        ASSERT_NE(processor, nullptr);
    }

    // Closes only when SetUp got as far as creating an effect.
    void TearDown() override
    {
        if (effect != nullptr)
            effect->dispatcher(effect, PluginOpcode::close, 0, 0, nullptr, 0.0f);
    }

    // Dereferences the lookup directly, so uid must name a parameter the processor has, such as
    // "ab" or "level".
    tarvo::Parameter& parameter(const char* uid) { return *processor->getParameter(juce::String(uid)); }
};

// Its fields are atomic because valueUpdated runs on the client's message thread while the test
// thread reads them.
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

    // A thread of its own, as a host automating from its audio thread would use; index 1 is
    // "level".
    std::thread audio([this] { effect->setParameter(effect, 1, 0.3f); });
    const auto audioId = audio.get_id();
    audio.join();

    // The update reaches the listener asynchronously, so this polls every 5 ms for up to 2 s.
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
    // -6 normalises to ((-6 + 100) / 106)^5 = (94/106)^5 ≈ 0.548.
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
    // The second call sets the same value and must send nothing; "ab" is index 0, and its user
    // value 1 is also normalised 1.
    parameter("ab").setUserValueNotifyingHost(1.0f);
    parameter("ab").setUserValueNotifyingHost(1.0f);
    const auto automations = callsOf(HostOpcode::automate);
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].index, 0);
    EXPECT_EQ(automations[0].opt, 1.0f);
}

/** Runs fn on our client's message thread and waits for it. */
void onMessageThread(std::function<void()> fn)
{
    // Shared with the queued message, so the event stays alive even if the wait below times out
    // and this function returns first.
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync(
        [fn = std::move(fn), done]
        {
            fn();
            done->signal();
        });
    // A failed assertion here leaves only this helper, not the calling test.
    ASSERT_TRUE(done->wait(20000));
}

// Searches depth first and returns the first PluginSlider found, or null when the editor has none.
tarvo::PluginSlider* findSlider(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<tarvo::PluginSlider*>(child))
            return slider;
        if (auto* inner = findSlider(*child))
            return inner;
    }
    return nullptr;
}

/** A mouse event on the slider as the framework delivers it, at x along its width. */
juce::MouseEvent mouseOn(juce::Component& slider, float x, int buttons, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position(x, 10.0f);
    // The event and the press share one time and one click count, as for a single fresh press at a
    // fixed y of 10.
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(buttons),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &slider, &slider, now, {10.0f, 10.0f}, now, 1, dragged);
}

TEST_F(InProcessClient, ALevelDragReachesTheHostAsAClosedGestureHoweverItEnds)
{
    // The editor's online checks go to a closed local port.
    setenv("TARVO_WEBSITE_URL_OVERRIDE", "http://127.0.0.1:9", 1);
    constexpr auto left = juce::ModifierKeys::leftButtonModifier;
    constexpr auto right = juce::ModifierKeys::rightButtonModifier;
    // Counts only the gesture calls for index 1, the level parameter.
    const auto gesturesOfLevel = [](int32_t opcode)
    {
        size_t count = 0;
        for (const auto& call : callsOf(opcode))
            count += call.index == 1 ? 1 : 0;
        return count;
    };

    // The host asks for the editor's size, which builds the editor; no window is needed.
    const auto startDrag = [this]
    {
        Rect* rect = nullptr;
        // Asking for the rectangle creates the editor; rect is only an out-argument here.
        effect->dispatcher(effect, PluginOpcode::editGetRect, 0, 0, &rect, 0.0f);
        tarvo::PluginSlider* slider = nullptr;
        // The editor is looked up and sent mouse events only on the client's message thread.
        onMessageThread(
            [&]
            {
                auto* editor = processor->getActiveEditor();
                slider = editor != nullptr ? findSlider(*editor) : nullptr;
                if (slider == nullptr)
                    return;
                // A press followed by a drag at the same x is what opens the gesture that the host
                // sees as beginEdit.
                slider->mouseDown(mouseOn(*slider, 10.0f, left, false));
                slider->mouseDrag(mouseOn(*slider, 10.0f, left, true));
            });
        return slider;
    };

    // A drag whose mouse-up carries only the right button (pressed meanwhile, released last).
    auto* slider = startDrag();
    ASSERT_NE(slider, nullptr);
    // The release reports only the right button, yet the level's gesture must still be closed with
    // one endEdit.
    onMessageThread([&] { slider->mouseUp(mouseOn(*slider, 10.0f, right, true)); });
    EXPECT_EQ(gesturesOfLevel(HostOpcode::beginEdit), 1u);
    EXPECT_EQ(gesturesOfLevel(HostOpcode::endEdit), 1u);
    effect->dispatcher(effect, PluginOpcode::editClose, 0, 0, nullptr, 0.0f);

    // A drag during which the host closes the editor.
    ASSERT_NE(startDrag(), nullptr);
    // A second gesture is open; closing the editor while it is open must be what sends its
    // endEdit.
    EXPECT_EQ(gesturesOfLevel(HostOpcode::beginEdit), 2u);
    effect->dispatcher(effect, PluginOpcode::editClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(gesturesOfLevel(HostOpcode::endEdit), 2u);
}

TEST_F(InProcessClient, HostDisplayUpdateReachesTheHost)
{
    // A display update from the processor must reach the host as exactly one updateDisplay call.
    processor->updateHostDisplay();
    EXPECT_EQ(callsOf(HostOpcode::updateDisplay).size(), 1u);
}
} // namespace

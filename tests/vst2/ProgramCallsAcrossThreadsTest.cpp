// The host's program and state calls on its own threads, while our message
// thread adds, deletes and lists programs as the editor's header does: they
// take turns, never overlap (the sanitizer build sees any overlap as a read
// of freed memory), and never wait for a dialog the user has left open.

#include "CambrelAudioProcessor.h"
#include "CambrelDescription.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "vst2/EffectInstance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo::vst2;

namespace
{
// The host callback has no context pointer of its own; one test at a time sets this.
std::function<intptr_t(Effect*, int32_t)> answerHost;

intptr_t testHost(Effect* effect, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == HostOpcode::version)
        return interfaceVersion;
    return answerHost ? answerHost(effect, opcode) : 0;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return tarvo::test::waitFor(condition, std::chrono::milliseconds(timeoutMs),
                                std::chrono::milliseconds(1));
}

/** Runs fn on our client's message thread and waits for it to finish. */
bool onMessageThread(std::function<void()> fn)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync(
        [fn = std::move(fn), done]
        {
            fn();
            *done = true;
        });
    return waitFor([&] { return done->load(); });
}

class ProgramCallsAcrossThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::remove_all(programsFolder());
        answerHost = nullptr;
        effect = createEffect(&testHost, cambrel::vst2Description());
        ASSERT_NE(effect, nullptr);
        processor = dynamic_cast<CambrelAudioProcessor*>(&EffectInstance::fromEffect(effect)->getProcessor());
        ASSERT_NE(processor, nullptr);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            effect->dispatcher(effect, PluginOpcode::close, 0, 0, nullptr, 0.0f);
        answerHost = nullptr;
        std::filesystem::remove_all(programsFolder());
    }

    static std::filesystem::path programsFolder()
    {
        return tarvo::test::temporaryHome() / ".config/com.velquist/Cambrel/programs";
    }

    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }

    /** What a host does to list, pick, rename, save and restore programs. */
    void hostProgramCalls(int round)
    {
        char name[64] = {};
        const auto count = effect->numPrograms;
        for (int32_t i = 0; i < count + 1; ++i)
            call(PluginOpcode::getProgramNameIndexed, i, 0, name);
        call(PluginOpcode::getProgram);
        call(PluginOpcode::getProgramName, 0, 0, name);
        call(PluginOpcode::setProgram, 0, round % juce::jmax(1, count));
        if (round % 7 == 0)
        {
            char newName[] = "Renamed by host";
            call(PluginOpcode::setProgramName, 0, 0, newName);
        }

        std::vector<char> chunk;
        {
            // The chunk is ours to read only until the next fetch, whichever
            // of the host's threads makes it.
            const std::lock_guard<std::mutex> fetching(chunkFetch);
            void* data = nullptr;
            const auto size = call(PluginOpcode::getChunk, round % 2, 0, &data);
            if (size > 0)
                chunk.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        }
        // Restoring a state holds program changes off for two seconds, so
        // only now and then: most rounds must really load programs.
        if (!chunk.empty() && round % 50 == 0)
            call(PluginOpcode::setChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
    }

    /** A host that fetches chunks on several threads takes turns at it. */
    std::mutex chunkFetch;

    Effect* effect = nullptr;
    CambrelAudioProcessor* processor = nullptr;
};

/** What our message thread does as the editor's header: add a program, list
    them all as the header's box does, select one, delete one; a round per
    message, as fast as the thread can, until stopped. Shared with the queued
    messages, which may outlive a failed test. */
struct HeaderOnMessageThread : std::enable_shared_from_this<HeaderOnMessageThread>
{
    explicit HeaderOnMessageThread(CambrelAudioProcessor& p)
        : processor(p)
    {
    }

    void start()
    {
        juce::MessageManager::callAsync([self = shared_from_this()] { self->round(); });
    }

    void round()
    {
        if (stop)
        {
            stopped = true;
            return;
        }
        const auto n = rounds++;
        processor.saveProgram("Header " + juce::String(n % 5));
        juce::StringArray names;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            names.add(processor.getProgramName(i));
        processor.setCurrentProgram(n % processor.getNumPrograms());
        if (processor.getNumPrograms() > 3)
            processor.deleteProgram(1 + n % (processor.getNumPrograms() - 1));
        start();
    }

    CambrelAudioProcessor& processor;
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> rounds{0};
};

TEST_F(ProgramCallsAcrossThreads, HostCallsAndTheHeadersProgramOperationsTakeTurns)
{
    auto header = std::make_shared<HeaderOnMessageThread>(*processor);
    header->start();

    // Two host threads: its GUI thread and, as some hosts have, a thread that saves projects.
    std::atomic<bool> stop{false};
    std::vector<char> saved;
    std::thread saver(
        [&]
        {
            while (!stop)
            {
                {
                    const std::lock_guard<std::mutex> fetching(chunkFetch);
                    void* data = nullptr;
                    if (const auto size = call(PluginOpcode::getChunk, 0, 0, &data); size > 0)
                        saved.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
                }
                char name[64] = {};
                call(PluginOpcode::getProgramName, 0, 0, name);
            }
        });

    // Both sides get a fair number of rounds in, however loaded the machine is.
    int hostRounds = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    while (elapsed() < std::chrono::seconds(30) &&
           (elapsed() < std::chrono::milliseconds(1500) || hostRounds < 200 || header->rounds < 200))
        hostProgramCalls(hostRounds++);

    stop = true;
    saver.join();
    EXPECT_EQ(std::string(saved.data(), std::min<size_t>(saved.size(), 5)), "<?xml");
    header->stop = true;
    ASSERT_TRUE(waitFor([&] { return header->stopped.load(); }));
    RecordProperty("hostRounds", hostRounds);
    RecordProperty("headerRounds", header->rounds.load());
    EXPECT_GE(hostRounds, 200);
    EXPECT_GE(header->rounds.load(), 200) << "our message thread hardly got a turn";

    // Still one consistent list, the same for the host and the processor.
    EXPECT_EQ(effect->numPrograms, processor->getNumPrograms());
    const auto current = call(PluginOpcode::getProgram);
    EXPECT_GE(current, 0);
    EXPECT_LT(current, effect->numPrograms);
}

/** A modal dialog on our message thread: a nested loop until the user answers. */
struct DialogOnMessageThread
{
    std::atomic<bool> answered{false};
    std::atomic<bool> open{false};
    std::atomic<bool> closed{false};
};

TEST_F(ProgramCallsAcrossThreads, HostCallsComeInWhileADialogRunsItsOwnLoop)
{
    auto dialog = std::make_shared<DialogOnMessageThread>();
    auto* p = processor;
    juce::MessageManager::callAsync(
        [dialog, p]
        {
            dialog->open = true;
            while (!dialog->answered)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            p->saveProgram("After the dialog");
            dialog->closed = true;
        });
    ASSERT_TRUE(waitFor([&] { return dialog->open.load(); }));

    std::atomic<bool> hostDone{false};
    std::thread host(
        [&]
        {
            for (int round = 0; round < 20; ++round)
                hostProgramCalls(round);
            hostDone = true;
        });
    const bool finishedWhileOpen = waitFor([&] { return hostDone.load(); }, 10000);
    const bool stillOpen = !dialog->closed;
    dialog->answered = true;
    host.join();
    EXPECT_TRUE(finishedWhileOpen && stillOpen) << "the host's calls waited for the dialog";

    ASSERT_TRUE(waitFor([&] { return dialog->closed.load(); }));
    char name[64] = {};
    EXPECT_EQ(call(PluginOpcode::getProgramNameIndexed, effect->numPrograms - 1, 0, name), 1);
    EXPECT_STREQ(name, "After the dialog");
}

TEST_F(ProgramCallsAcrossThreads, AHostAskingBackFromItsCallbackIsAnsweredAtOnce)
{
    // Saving a program on our message thread tells the host, which asks for
    // the program names from inside that callback, on the same thread.
    std::atomic<int> namesRead{0};
    answerHost = [&](Effect* e, int32_t opcode) -> intptr_t
    {
        if (opcode != HostOpcode::updateDisplay || e == nullptr)
            return 0;
        char name[64] = {};
        for (int32_t i = 0; i < e->numPrograms; ++i)
            if (e->dispatcher(e, PluginOpcode::getProgramNameIndexed, i, 0, name, 0.0f) == 1)
                ++namesRead;
        return 1;
    };

    ASSERT_TRUE(onMessageThread([&] { processor->saveProgram("Asked back"); }));
    EXPECT_GE(namesRead.load(), 2);

    // And on the host's own thread, from inside a call it made.
    namesRead = 0;
    char newName[] = "Renamed";
    call(PluginOpcode::setProgramName, 0, 0, newName);
    EXPECT_GE(namesRead.load(), 2);
}
} // namespace

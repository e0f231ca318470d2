// The message thread as Windows hosts give it: the host's GUI thread (this
// test's main thread, which loads the DLL and makes the editor's window) runs
// the plug-in's messages; program and state calls from another of the host's
// threads take their turn on that thread's loop, and the audio thread never
// waits for it.

#include "CambrelHost.h"
#include "EditorWindowPixels.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <windows.h>

namespace
{
using namespace cambrel::test;
using tarvo::vst2host::EditorHostWindow;
using tarvo::vst2host::HostedEffect;

constexpr int blockSize = 512;

/** The host's audio thread: processes blocks at about the pace of a sound card until stopped. */
class AudioThread
{
public:
    explicit AudioThread(HostedEffect& e)
        : effect(e)
        , thread([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const noexcept { return processed.load(); }

private:
    void run()
    {
        const FourChannelSignal signal(blockSize);
        std::vector<float> left(blockSize), right(blockSize);
        const float* inputs[4];
        for (int c = 0; c < 4; ++c)
            inputs[c] = signal.channels[static_cast<size_t>(c)].data();
        float* outputs[2] = {left.data(), right.data()};
        while (!stopping)
        {
            if (effect.process(inputs, 4, outputs, 2, blockSize))
                ++processed;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    HostedEffect& effect;
    std::atomic<bool> stopping{false};
    std::atomic<int> processed{0};
    std::thread thread;
};

/** Runs the GUI thread's loop until done is set or the time runs out. */
bool pumpUntil(EditorHostWindow& window, const std::atomic<bool>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done && std::chrono::steady_clock::now() < end)
        window.idleFor(20);
    return done;
}

/** A worker stuck in the plug-in cannot be joined: the run ends here, reported. */
void failForStuckWorker(const char* what)
{
    ADD_FAILURE() << what;
    std::fprintf(stderr, "%s: the worker thread is stuck inside the plug-in, ending the test run\n", what);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

struct HostGuiThread : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The editor starts the online checks: here they go to a closed local port.
        ::SetEnvironmentVariableW(L"TARVO_WEBSITE_URL_OVERRIDE", L"http://127.0.0.1:9");
    }

    void SetUp() override
    {
        effect = loadCambrel(48000.0, blockSize);
        ASSERT_NE(effect, nullptr);
        ASSERT_TRUE(effect->resume());
        ASSERT_TRUE(window.open(*effect)) << window.error();
        ASSERT_GT(litPixels(captureWhenDrawn(window), {104, 64, 200, 100}), 200)
            << "the editor was not drawn";
    }

    void TearDown() override
    {
        window.close();
        effect.reset();
    }

    std::unique_ptr<HostedEffect> effect;
    EditorHostWindow window;
};

TEST_F(HostGuiThread, ProgramAndStateCallsFromAnotherThreadComeInWhileTheGuiThreadRunsItsLoop)
{
    std::vector<uint8_t> choosingB;
    {
        auto other = loadCambrel();
        ASSERT_NE(other, nullptr);
        other->setParameter(0, 1.0f);
        choosingB = other->getChunk().value_or(std::vector<uint8_t>{});
    }
    ASSERT_FALSE(choosingB.empty());

    AudioThread audio(*effect);
    constexpr int rounds = 40;
    std::atomic<int> finishedRounds{0};
    std::atomic<bool> done{false};
    std::thread saver(
        [&]
        {
            // What a host's project thread does: list, pick, save and restore.
            for (int round = 0; round < rounds; ++round)
            {
                for (int32_t i = 0; i < effect->numPrograms(); ++i)
                    (void)effect->programNameIndexed(i);
                effect->setProgram(0);
                (void)effect->programName();
                (void)effect->currentProgram();
                if (const auto chunk = effect->getChunk(round % 2 == 1))
                    effect->setChunk(*chunk, round % 2 == 1);
                ++finishedRounds;
            }
            effect->setChunk(choosingB);
            done = true;
        });

    const bool finished = pumpUntil(window, done, 120000);
    if (!finished)
        failForStuckWorker("program and state calls from another thread never finished");
    saver.join();
    audio.stop();

    EXPECT_EQ(finishedRounds.load(), rounds);
    EXPECT_GT(audio.blocks(), 0);
    EXPECT_FLOAT_EQ(effect->parameter(0), 1.0f);
    // The restored choice reaches the editor through the GUI thread's loop.
    EXPECT_TRUE(switchGetsDrawn(window, true)) << "the editor did not show B after the state that chose it";
    EXPECT_TRUE(effect->contractProblems().empty());
}

TEST_F(HostGuiThread, AudioKeepsGoingWhileTheGuiThreadIsBusyAndAStateCallWaitsForItsLoop)
{
    AudioThread audio(*effect);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::vector<uint8_t> saved;
    std::thread saver(
        [&]
        {
            started = true;
            saved = effect->getChunk().value_or(std::vector<uint8_t>{});
            done = true;
        });
    while (!started)
        std::this_thread::yield();

    // The GUI thread is busy with something of the host's and handles no messages.
    const auto blocksBefore = audio.blocks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto blocksWhileBusy = audio.blocks() - blocksBefore;
    const bool doneWhileBusy = done;

    const bool finished = pumpUntil(window, done, 60000);
    if (!finished)
        failForStuckWorker("a state call from another thread never finished");
    saver.join();
    audio.stop();

    EXPECT_GT(blocksWhileBusy, 10) << "the audio thread waited for the GUI thread";
    EXPECT_FALSE(doneWhileBusy) << "a state call ran beside the GUI thread instead of on its loop";
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + std::min<size_t>(saved.size(), 5)), "<?xml");
}
} // namespace

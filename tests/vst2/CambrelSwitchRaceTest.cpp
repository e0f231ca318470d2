// Whatever switches "ab" while the audio thread processes (automation, a
// program change, a state load), A and B never sound together: no output
// sample rises above the level's gain times the largest input.

#include "CambrelHost.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using cambrel::test::loadCambrel;

namespace
{
constexpr int blockSize = 32; // many blocks, so many chances for a switch to land inside one
constexpr float input = 1.0f; // A and B alike: their sum shows when both sound
constexpr float levelGain = 1.0f;

const std::filesystem::path& programsFolder()
{
    static const auto folder = tarvo::test::temporaryHome() / ".config/com.velquist/Cambrel/programs";
    return folder;
}

void writeProgram(const std::string& name, int ab)
{
    std::filesystem::create_directories(programsFolder());
    std::ofstream(programsFolder() / (name + ".xml"))
        << "<state name=\"" << name << "\" valueTree=\"\"><param uid=\"ab\" val=\"" << ab
        << "\"/><param uid=\"level\" val=\"0\"/></state>";
}

enum class Switcher
{
    automation, // the host sets "ab" directly
    programs,   // the host selects a program with A, then one with B
    chunks,     // the host restores a state with A, then one with B
};

struct RaceCase
{
    const char* name;
    Switcher switcher;
    bool outputsOverB; // outputs share B's buffers: the client copies and calls processBlock
};

class SwitchRace : public ::testing::TestWithParam<RaceCase>
{
protected:
    void SetUp() override
    {
        std::filesystem::remove_all(programsFolder());
        writeProgram("Only A", 0); // program 1
        writeProgram("Only B", 1); // program 2
    }
    void TearDown() override { std::filesystem::remove_all(programsFolder()); }
};

TEST_P(SwitchRace, NeverLetsAAndBThroughTogether)
{
    auto effect = loadCambrel(48000.0, blockSize);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->numPrograms(), 3);
    auto* raw = effect->rawEffect();

    effect->setParameter(0, 1.0f);
    const auto chunkWithB = effect->getChunk();
    effect->setParameter(0, 0.0f);
    const auto chunkWithA = effect->getChunk();
    ASSERT_TRUE(chunkWithA && chunkWithB);
    ASSERT_TRUE(effect->resume());

    std::atomic<bool> stop{false};
    std::atomic<long> switches{0};
    std::thread switcher(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                const bool toB = i % 2 == 0;
                switch (GetParam().switcher)
                {
                case Switcher::automation:
                    raw->setParameter(raw, 0, toB ? 1.0f : 0.0f);
                    break;
                case Switcher::programs:
                    effect->setProgram(toB ? 2 : 1);
                    break;
                case Switcher::chunks:
                    effect->setChunk(toB ? *chunkWithB : *chunkWithA);
                    break;
                }
                ++switches;
            }
        });

    std::vector<std::vector<float>> buffers(6, std::vector<float>(blockSize));
    float* ins[4];
    float* outs[2];
    for (int c = 0; c < 4; ++c)
        ins[c] = buffers[static_cast<size_t>(c)].data();
    for (int c = 0; c < 2; ++c)
        outs[c] = GetParam().outputsOverB ? ins[c + 2] : buffers[static_cast<size_t>(c + 4)].data();

    float loudest = 0.0f;
    long blocks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < end || switches.load() < 1000)
    {
        for (int c = 0; c < 4; ++c)
            std::fill(buffers[static_cast<size_t>(c)].begin(), buffers[static_cast<size_t>(c)].end(), input);
        raw->processReplacing(raw, ins, outs, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                loudest = std::max(loudest, std::abs(outs[c][i]));
        ++blocks;
    }
    stop = true;
    switcher.join();

    RecordProperty("blocks", std::to_string(blocks));
    RecordProperty("switches", std::to_string(switches.load()));
    EXPECT_LE(loudest, levelGain * input * (1.0f + 1e-5f))
        << "after " << blocks << " blocks and " << switches.load() << " switches";
    EXPECT_GT(loudest, 0.5f) << "the output was never the level's: nothing was processed";
}

INSTANTIATE_TEST_SUITE_P(Switchers, SwitchRace,
                         ::testing::Values(RaceCase{"Automation", Switcher::automation, false},
                                           RaceCase{"AutomationIntoBsBuffers", Switcher::automation, true},
                                           RaceCase{"Programs", Switcher::programs, false},
                                           RaceCase{"ProgramsIntoBsBuffers", Switcher::programs, true},
                                           RaceCase{"Chunks", Switcher::chunks, false},
                                           RaceCase{"ChunksIntoBsBuffers", Switcher::chunks, true}),
                         [](const ::testing::TestParamInfo<RaceCase>& raceCase)
                         { return std::string(raceCase.param.name); });
} // namespace

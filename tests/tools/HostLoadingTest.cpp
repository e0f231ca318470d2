/*
 * Covers HostedEffect::load. A well-behaved fixture must open with the requested rate and block
 * size and stay suspended. Missing files, folders, non-libraries, modules with no entry point, a
 * null effect, wrong magic or absurd channel counts must yield no effect and an error naming the
 * reason. So must an invalid rate or block size. Two instances of one module must keep their own
 * state. Channel counts a plug-in changes while opening must be the ones process uses.
 */
#include "LoadFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
using test::askFixture;
using test::loadFixture;

TEST(HostLoading, WellBehavedEffectIsOpenedWithTheRequestedRateAndBlockSize)
{
    LoadOptions options;
    options.sampleRate = 44100.0;
    options.blockSize = 256;
    auto effect = loadFixture(FIXTURE_AB, options);
    ASSERT_NE(effect, nullptr);

    EXPECT_EQ(effect->uniqueId(), vst2::fourCharCode('F', 'x', 'a', 'b'));
    EXPECT_EQ(effect->version(), 7);
    EXPECT_EQ(effect->numInputs(), 4);
    EXPECT_EQ(effect->numOutputs(), 2);
    EXPECT_EQ(effect->numParameters(), 2);
    EXPECT_EQ(effect->numPrograms(), 3);
    // The fixture reports the rate and block size it was given while loading, so these show the
    // options reached it.
    EXPECT_EQ(askFixture(*effect, "rate"), 44100);
    EXPECT_EQ(askFixture(*effect, "bsiz"), 256);
    // Loading leaves the effect suspended; a resume is needed before process will run it.
    EXPECT_FALSE(effect->isActive());
    // The fixture's violation count stays at zero through the whole loading sequence.
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
}

struct RefusedModule
{
    const char* name;
    std::string path;
    const char* expectedError;
};

class HostLoadingRefuses : public ::testing::TestWithParam<RefusedModule>
{
};

TEST_P(HostLoadingRefuses, WithAReasonAndNoEffect)
{
    const auto& module = GetParam();
    auto loaded = HostedEffect::load(module.path);
    EXPECT_EQ(loaded.effect, nullptr);
    // Only a fragment of the error is matched, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(loaded.error.find(module.expectedError), std::string::npos) << loaded.error;
}

INSTANTIATE_TEST_SUITE_P(
    BrokenModules, HostLoadingRefuses,
    ::testing::Values(RefusedModule{"missing_file", "/nonexistent/Nothing.so", "no plug-in file"},
                      RefusedModule{"folder", "/tmp", "no plug-in file"},
                      RefusedModule{"no_entry_point", FIXTURE_NO_ENTRY, "exports no VST 2 entry point"},
                      RefusedModule{"null_effect", FIXTURE_NO_EFFECT, "returned no effect"},
                      RefusedModule{"wrong_magic", FIXTURE_BAD_MAGIC, "not a VST 2 effect"},
                      RefusedModule{"absurd_channels", FIXTURE_ABSURD_CHANNELS, "1048576 inputs"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(HostLoading, FileThatIsNotALibraryIsRefused)
{
    const auto path = std::filesystem::temp_directory_path() / "vst2host-not-a-library.so";
    // A text file with a .so extension gets past the file checks but fails to load as a library,
    // giving "cannot load".
    std::ofstream(path) << "this is text, not a shared object";
    auto loaded = HostedEffect::load(path.string());
    // The file is removed before the assertions, so a failing check does not leave it behind in
    // the temporary folder.
    std::filesystem::remove(path);
    EXPECT_EQ(loaded.effect, nullptr);
    EXPECT_NE(loaded.error.find("cannot load"), std::string::npos) << loaded.error;
}

TEST(HostLoading, InvalidRateOrBlockSizeIsRefusedBeforeLoading)
{
    // The cases are zero and negative rates, zero and negative block sizes, and a block of 2^20 +
    // 1 = 1048577; each must yield no effect.
    for (const auto& [rate, block] : {std::pair{0.0, 512}, std::pair{48000.0, 0}, std::pair{48000.0, -1},
                                      std::pair{-44100.0, 512}, std::pair{48000.0, (1 << 20) + 1}})
    {
        LoadOptions options;
        options.sampleRate = rate;
        options.blockSize = block;
        auto loaded = HostedEffect::load(FIXTURE_AB, options);
        EXPECT_EQ(loaded.effect, nullptr) << rate << " " << block;
    }
}

TEST(HostLoading, TwoInstancesOfOneModuleKeepTheirOwnState)
{
    auto first = loadFixture(FIXTURE_AB);
    auto second = loadFixture(FIXTURE_AB);
    ASSERT_TRUE(first && second);
    first->setParameter(1, 0.125f);
    second->setParameter(1, 0.75f);
    EXPECT_FLOAT_EQ(first->parameter(1), 0.125f);
    EXPECT_FLOAT_EQ(second->parameter(1), 0.75f);

    // Closing one leaves the library loaded for the other.
    first.reset();
    EXPECT_FLOAT_EQ(second->parameter(1), 0.75f);
}

TEST(HostLoading, ChannelCountsChangedOnOpenAreTheOnesProcessed)
{
    auto effect = loadFixture(FIXTURE_CHANGES_CHANNELS);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numInputs(), 6);
    EXPECT_EQ(effect->numOutputs(), 3);
    ASSERT_TRUE(effect->resume());

    std::vector<float> a(64, 0.5f);
    std::vector<float> out0(64, -1.0f), out1(64, -1.0f), out2(64, -1.0f);
    // Only two inputs are given for six declared inputs; process still succeeds with the missing
    // ones read as silence.
    const float* inputs[] = {a.data(), a.data()};
    float* outputs[] = {out0.data(), out1.data(), out2.data()};
    EXPECT_TRUE(effect->process(inputs, 2, outputs, 3, 64));
    // The first output carries the 0.5 input through, which shows the six-in, three-out layout was
    // used.
    EXPECT_FLOAT_EQ(out0[63], 0.5f);
    // The fixture leaves its third output alone; the host hands back silence, not stale data.
    EXPECT_FLOAT_EQ(out2[0], 0.0f);
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
}
} // namespace
} // namespace tarvo::vst2host

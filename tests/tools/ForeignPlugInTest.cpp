/*
 * Loads each shared object in the system VST 2 folder and takes it through the host's whole path.
 * It loads with a 256-frame block and queries the name and every parameter's texts. Then it checks
 * the contract log, resumes, and processes 1000 frames of a sine. Every output sample must be
 * finite. The test skips when the folder holds no plug-ins.
 */
#include "HostedEffect.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace tarvo::vst2host
{
namespace
{
// Debian's zam-plugins, which the install script brings in, put their Linux
// VST 2 builds here: plug-ins made with a framework other than ours.
const std::filesystem::path systemPluginFolder = "/usr/lib/vst";

// The error_code overload of directory_iterator makes a missing or unreadable folder yield an
// empty list instead of throwing, and the test turns that into a skip.
std::vector<std::string> installedPlugins()
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(systemPluginFolder, error))
        if (entry.path().extension() == ".so")
            paths.push_back(entry.path().string());
    return paths;
}

TEST(HostWithForeignPlugIns, EveryInstalledPlugInLoadsProcessesAndCloses)
{
    const auto paths = installedPlugins();
    if (paths.empty())
        GTEST_SKIP() << "no Linux VST 2 plug-ins in " << systemPluginFolder;

    for (const auto& path : paths)
    {
        // Every failure inside the loop is tagged with the plug-in's path, so one bad module can
        // be told apart from the rest.
        SCOPED_TRACE(path);
        LoadOptions options;
        options.blockSize = 256;
        auto loaded = HostedEffect::load(path, options);
        ASSERT_NE(loaded.effect, nullptr) << loaded.error;
        auto& effect = *loaded.effect;
        EXPECT_FALSE(effect.effectName().empty());
        for (int32_t i = 0; i < effect.numParameters(); ++i)
        {
            // The results are discarded; the calls are made so that any text a plug-in writes past
            // its room shows up in contractProblems below.
            effect.parameterName(i);
            effect.parameterDisplay(i);
        }
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only when the list is not empty.
        EXPECT_TRUE(effect.contractProblems().empty()) << effect.contractProblems().front();

        ASSERT_TRUE(effect.resume());
        std::vector<std::vector<float>> inputs(static_cast<size_t>(effect.numInputs()),
                                               std::vector<float>(1000));
        std::vector<std::vector<float>> outputs(static_cast<size_t>(effect.numOutputs()),
                                                std::vector<float>(1000));
        std::vector<const float*> in;
        std::vector<float*> out;
        for (auto& channel : inputs)
        {
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = 0.1f * std::sin(0.05f * static_cast<float>(i));
            in.push_back(channel.data());
        }
        for (auto& channel : outputs)
            out.push_back(channel.data());
        // The request is longer than the 256-frame block, so the host hands it over in pieces of
        // 256, 256, 256 and 232 frames.
        EXPECT_TRUE(effect.process(in.data(), effect.numInputs(), out.data(), effect.numOutputs(), 1000));
        for (const auto& channel : outputs)
            for (float sample : channel)
                ASSERT_TRUE(std::isfinite(sample));
    }
}
} // namespace
} // namespace tarvo::vst2host

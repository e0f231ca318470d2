// clap-render against vst2-render: the same options give the same file,
// sample for sample, through the side-chain port and the four-channel input.

#include "support/ChildProgram.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// Gives each test an empty scratch folder: TemporaryFile supplies a unique path, SetUp creates it
// as a directory and TearDown removes it with everything the programs wrote.
class ClapRender : public ::testing::Test
{
protected:
    juce::TemporaryFile folderFile;
    // Initialized after folderFile because members initialize in declaration order.
    juce::File folder = folderFile.getFile();

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Runs `program --output <folder>/<output>` followed by the options, allowing it 120 seconds.
    tarvo::test::ProgramRun run(const char* program, const juce::StringArray& options,
                                const juce::String& output)
    {
        juce::StringArray command{program, "--output", folder.getChildFile(output).getFullPathName()};
        command.addArray(options);
        return tarvo::test::runProgram(command, 120);
    }

    // A missing file yields an empty block, which the size check below turns into a failure.
    juce::MemoryBlock bytesOf(const juce::String& name) const
    {
        juce::MemoryBlock bytes;
        folder.getChildFile(name).loadFileAsData(bytes);
        return bytes;
    }
};

struct RenderCase
{
    const char* what;
    std::vector<const char*> options;
};

class ClapRenderCases : public ClapRender, public ::testing::WithParamInterface<RenderCase>
{
};

TEST_P(ClapRenderCases, WritesTheFileVst2RenderWrites)
{
    juce::StringArray options{"--seconds", "1.5"};
    for (const auto* option : GetParam().options)
        options.add(option);
    const auto vst2 = run(VST2_RENDER_PATH, options, "vst2.wav");
    ASSERT_EQ(vst2.exitCode, 0) << vst2.output;
    // The CLAP render runs twice, once with the side-chain port and once with --four-channels;
    // each run overwrites clap.wav and must equal the same vst2.wav.
    for (const bool four : {false, true})
    {
        auto clapOptions = options;
        if (four)
            clapOptions.add("--four-channels");
        const auto clap = run(CLAP_RENDER_PATH, clapOptions, "clap.wav");
        ASSERT_EQ(clap.exitCode, 0) << clap.output;
        EXPECT_TRUE(clap.output.contains("Plug-in: Cambrel by Velquist")) << clap.output;
        const auto expected = bytesOf("vst2.wav");
        // Guards against two missing or empty files comparing equal.
        ASSERT_GT(expected.getSize(), 1000u);
        EXPECT_TRUE(bytesOf("clap.wav") == expected) << four;
        // The same loudness report.
        const auto report = [](const juce::String& text) {
            return text.fromFirstOccurrenceOf("A: I", true, false)
                .upToFirstOccurrenceOf("Offset", false, false);
        };
        EXPECT_EQ(report(clap.output), report(vst2.output));
    }
}

// Each case's `what` becomes its test name.
INSTANTIATE_TEST_SUITE_P(Renders, ClapRenderCases,
                         ::testing::Values(RenderCase{"level", {"--set", "level=-6"}},
                                           RenderCase{"switch", {"--switch", "0.61"}},
                                           RenderCase{"b", {"--set", "ab=1", "--set", "level=-3"}},
                                           RenderCase{"delta", {"--set", "delta=1"}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

// Each error must exit with 1 and name the problem: an unknown parameter, a value that does not
// parse, and a plug-in file with no CLAP entry; none of them may leave an output file.
TEST_F(ClapRender, SaysWhatIsWrongWithAParameterOrAPlugIn)
{
    auto result = run(CLAP_RENDER_PATH, {"--set", "loudness=3"}, "x.wav");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("no parameter 'loudness'")) << result.output;
    result = run(CLAP_RENDER_PATH, {"--set", "level=loud"}, "x.wav");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("'loud' is not a value")) << result.output;
    result = run(CLAP_RENDER_PATH, {"--plugin", CAMBREL_VST2_PATH}, "x.wav");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("exports no CLAP entry")) << result.output;
    EXPECT_FALSE(folder.getChildFile("x.wav").exists());
}
} // namespace

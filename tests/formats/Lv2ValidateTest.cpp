// The built LV2 bundle's description checked by LV2's own validator
// (lv2_validate, which runs sord_validate against the installed LV2
// specifications): strict hosts and LV2 tooling read it the same way.

#include "support/ChildProgram.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
TEST(Lv2Validate, TheBundlesDescriptionHasNoErrors)
{
    if (tarvo::test::runProgram({"sh", "-c", "command -v lv2_validate && command -v sord_validate"}, 30)
            .exitCode != 0)
        GTEST_SKIP()
            << "lv2_validate or sord_validate is missing (scripts/install-deps installs lv2-dev and sordi)";
    const auto bundle = juce::File(CAMBREL_LV2_FOLDER).getChildFile("Cambrel.lv2");
    juce::StringArray command{"lv2_validate"};
    for (const auto* name : {"manifest.ttl", "dsp.ttl", "ui.ttl"})
    {
        ASSERT_TRUE(bundle.getChildFile(name).existsAsFile()) << name;
        command.add(bundle.getChildFile(name).getFullPathName());
    }
    const auto run = tarvo::test::runProgram(command, 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(run.output.contains("error:")) << run.output;
    EXPECT_TRUE(run.output.contains("Found 0 errors")) << run.output;
}
} // namespace

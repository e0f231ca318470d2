/*
 * Drives OfflineRenderer over the two-parameter AB fixture: changes must take effect on their
 * exact frame and in their given order within a frame, bad changes are refused before anything is
 * rendered, and a consumer returning false ends the render with a problem. renderSigns fills
 * inputs 0 and 1 with +1 and the rest with -1, so output 0 reads +1 while the fixture plays A
 * (parameter 0 at 0.0) and -1 while it plays B (1.0).
 */
#include "OfflineRenderer.h"

#include "LoadFixture.h"

#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
using test::askFixture;
using test::loadFixture;

/** Renders with A = +1 and B = -1 on every frame, collecting output 0. */
std::vector<float> renderSigns(HostedEffect& effect, int64_t frames, std::vector<ParameterChange> changes,
                               std::string* problem = nullptr)
{
    std::vector<float> collected;
    std::vector<int32_t> pieceSizes;
    OfflineRenderer renderer(effect);
    auto result = renderer.render(
        frames, std::move(changes),
        [](float* const* inputs, int32_t numInputs, int64_t, int32_t count)
        {
            for (int32_t c = 0; c < numInputs; ++c)
                std::fill(inputs[c], inputs[c] + count, c < 2 ? 1.0f : -1.0f);
        },
        [&collected](const float* const* outputs, int32_t, int32_t count)
        {
            collected.insert(collected.end(), outputs[0], outputs[0] + count);
            return true;
        });
    // With a problem pointer the caller judges the result itself, as the refusal test does;
    // otherwise any nonempty result fails the test.
    if (problem != nullptr)
        *problem = result;
    else
        EXPECT_EQ(result, "");
    return collected;
}

TEST(OfflineRenderer, ChangesLandOnTheirExactFrame)
{
    LoadOptions options;
    options.blockSize = 64;
    auto effect = loadFixture(FIXTURE_AB, options);
    ASSERT_NE(effect, nullptr);

    // The changes are listed out of frame order, and 100 and 700 fall inside 64-frame blocks (100
    // = 64 + 36), so the renderer must sort them and split blocks at them.
    const auto output = renderSigns(*effect, 1000, {{700, 0, 0.0f}, {100, 0, 1.0f}});
    ASSERT_EQ(output.size(), 1000u);
    EXPECT_EQ(output[99], 1.0f);
    EXPECT_EQ(output[100], -1.0f);
    EXPECT_EQ(output[699], -1.0f);
    EXPECT_EQ(output[700], 1.0f);
    EXPECT_EQ(output[999], 1.0f);
    EXPECT_EQ(askFixture(*effect, "viol"), 0);
}

TEST(OfflineRenderer, ChangesOfOneFrameKeepTheirOrder)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    const auto output = renderSigns(*effect, 10, {{5, 0, 1.0f}, {5, 0, 0.0f}});
    EXPECT_EQ(output[9], 1.0f); // the later one of frame 5 wins: A
}

TEST(OfflineRenderer, RefusesChangesOutsideTheRenderOrTheEffect)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    // Frame 10 equals the render length and index 2 is past parameters #0 and #1, so each change
    // lies just outside its range.
    for (const auto& change : {ParameterChange{-1, 0, 1.0f}, ParameterChange{10, 0, 1.0f},
                               ParameterChange{0, 2, 1.0f}, ParameterChange{0, -1, 1.0f}})
    {
        std::string problem;
        const auto output = renderSigns(*effect, 10, {change}, &problem);
        EXPECT_NE(problem, "") << change.frame << " " << change.index;
        EXPECT_TRUE(output.empty());
    }
}

TEST(OfflineRenderer, StopsWhenTheOutputCannotBeTaken)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    int calls = 0;
    OfflineRenderer renderer(*effect);
    const auto problem = renderer.render(
        100000, {}, [](float* const*, int32_t, int64_t, int32_t) {},
        [&calls](const float* const*, int32_t, int32_t)
        {
            ++calls;
            return false;
        });
    EXPECT_NE(problem, "");
    // One call shows the render stopped at its first piece instead of going on through 100000
    // frames.
    EXPECT_EQ(calls, 1);
}
} // namespace
} // namespace tarvo::vst2host

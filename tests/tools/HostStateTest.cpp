/*
 * Checks saving and restoring state through getChunk and setChunk. A chunk from one instance must
 * restore another's parameters and program. Each chunk must be a copy of its own. Foreign,
 * truncated and empty chunks must be refused without changing state. A plug-in that reports a size
 * without data must yield no chunk and one contract problem.
 */
#include "LoadFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace tarvo::vst2host
{
namespace
{
using test::loadFixture;

// Turns a text into the byte vector setChunk takes.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(HostState, ChunkRestoresAnotherInstance)
{
    auto source = loadFixture(FIXTURE_AB);
    auto target = loadFixture(FIXTURE_AB);
    ASSERT_TRUE(source && target);
    source->setParameter(0, 1.0f);
    source->setParameter(1, 0.3f);
    source->setProgram(2);

    auto chunk = source->getChunk();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_TRUE(target->setChunk(*chunk));
    EXPECT_FLOAT_EQ(target->parameter(0), 1.0f);
    EXPECT_FLOAT_EQ(target->parameter(1), 0.3f);
    EXPECT_EQ(target->currentProgram(), 2);
}

TEST(HostState, ChunkIsACopyThatOutlivesThePlugInsBuffer)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    effect->setParameter(1, 0.3f);
    auto first = effect->getChunk();
    effect->setParameter(1, 0.9f);
    // The fixture writes both chunks into the same buffer, so the two can only differ if the host
    // copied the first.
    auto second = effect->getChunk(); // the fixture reuses its buffer
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    ASSERT_TRUE(effect->setChunk(*first));
    EXPECT_FLOAT_EQ(effect->parameter(1), 0.3f);
}

TEST(HostState, ForeignTruncatedAndEmptyChunksAreOfferedAndRefused)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    effect->setParameter(1, 0.4f);
    // A foreign format, a truncated chunk and an empty one are each refused, and parameter 1 stays
    // at 0.4 after every try.
    for (const auto& chunk : {bytesOf("<state/>"), bytesOf("ab=1;lev"), std::vector<uint8_t>{}})
    {
        EXPECT_FALSE(effect->setChunk(chunk));
        EXPECT_FLOAT_EQ(effect->parameter(1), 0.4f);
    }
}

TEST(HostState, ChunkWithoutDataIsReportedNotRead)
{
    auto effect = loadFixture(FIXTURE_BAD_CHUNK);
    ASSERT_NE(effect, nullptr);
    // A size of 100 with no data pointer yields no chunk, and the host logs the mismatch instead
    // of reading the bytes.
    EXPECT_EQ(effect->getChunk(), std::nullopt);
    const auto problems = effect->contractProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("100 bytes but no data"), std::string::npos) << problems[0];
}
} // namespace
} // namespace tarvo::vst2host

// State chunks that bring many distinct names, as a hostile host (or a
// damaged project) would pass them, through the plug-in's real entry point:
// every name would go into the process-wide pool of names, whose insert is
// linear, so a few hundred thousand of them froze the host for minutes. The
// chunk is refused, or its flooded part is, promptly; and a host that passes
// such chunks again and again does not make the plug-in's memory grow.

#include "CambrelHost.h"
#include "support/HeapInUse.h"
#include "support/NameFloods.h"

#include <juce_core/juce_core.h>
#include <string>

using cambrel::test::loadCambrel;

namespace
{
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

/** The state tree text a chunk carries. */
juce::String valueTreeOf(const std::optional<std::vector<uint8_t>>& chunk)
{
    if (!chunk)
        return {};
    const auto xml = juce::parseXML(juce::String::fromUTF8(reinterpret_cast<const char*>(chunk->data()),
                                                           static_cast<int>(chunk->size())));
    return xml != nullptr ? xml->getStringAttribute("valueTree") : juce::String();
}

} // namespace

TEST(NameFloodChunk, DistinctElementNamesMakeTheChunkUnreadable)
{
    auto effect = loadCambrel();
    ASSERT_TRUE(effect);
    effect->setParameter(1, 0.25f);
    const auto before = effect->getChunk();

    // 200,000 distinct element names after a "level" that would otherwise be read.
    auto flood = tarvo::test::xmlElementFlood(200000);
    flood = "<state program=\"0\"><param uid=\"level\" val=\"-20\"/>" + flood.substr(3, flood.size() - 7) +
            "</state>";
    effect->setChunk({flood.begin(), flood.end()});

    EXPECT_FLOAT_EQ(effect->parameter(1), 0.25f);
    EXPECT_EQ(effect->getChunk(), before);
}

TEST(NameFloodChunk, DistinctNamesInTheStateTreeLeaveTheTreeAsItWas)
{
    auto effect = loadCambrel();
    ASSERT_TRUE(effect);
    effect->setParameter(1, 0.25f);
    const auto treeBefore = valueTreeOf(effect->getChunk());
    ASSERT_TRUE(treeBefore.isNotEmpty());

    effect->setChunk(bytesOf(cambrel::test::chunkWithStateTree(tarvo::test::xmlElementFlood(150000))));

    // The rest of the chunk is read; the tree is not.
    EXPECT_NE(effect->parameter(1), 0.25f);
    EXPECT_EQ(valueTreeOf(effect->getChunk()), treeBefore);
}

TEST(NameFloodChunk, AThousandChunksOfNewNamesInARowLeaveMemoryBounded)
{
    if (!tarvo::test::heapInUse())
        GTEST_SKIP() << "the heap in use cannot be asked here";
    auto effect = loadCambrel();
    ASSERT_TRUE(effect);

    // Each chunk is readable and its tree brings 1,000 names no earlier chunk
    // had; the tree holds them until the next chunk replaces it.
    const auto chunk = [](int number)
    {
        return bytesOf(cambrel::test::chunkWithStateTree(
            tarvo::test::xmlElementFlood(1000, "c" + std::to_string(number))));
    };
    for (int number = 0; number < 100; ++number)
        effect->setChunk(chunk(number));
    const auto before = *tarvo::test::heapInUse();

    for (int number = 100; number < 1000; ++number)
        effect->setChunk(chunk(number));
    const auto after = *tarvo::test::heapInUse();

    EXPECT_EQ(valueTreeOf(effect->getChunk()).contains("c999n00000999"), true);
    // 900,000 names kept in the pool would hold some 40 megabytes.
    EXPECT_LT(after > before ? after - before : 0, size_t(4) << 20);
}

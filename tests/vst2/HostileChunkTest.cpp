// A project whose Cambrel chunk holds a document built to crash an XML
// parser: the plug-in, loaded through its real entry point, refuses the
// chunk, keeps its state and keeps running. Also when the document hides in
// the "valueTree" attribute, which is read a second time.

#include "CambrelHost.h"
#include "support/HostileXml.h"

#include <juce_core/juce_core.h>
#include <string>

using cambrel::test::loadCambrel;
using tarvo::test::HostileXml;

namespace
{
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

class HostileChunk : public ::testing::TestWithParam<HostileXml>
{
};
} // namespace

TEST_P(HostileChunk, IsRefusedAndThePlugInKeepsItsStateAndRuns)
{
    auto effect = loadCambrel();
    ASSERT_TRUE(effect);
    effect->setParameter(0, 1.0f);
    effect->setParameter(1, 0.25f);
    const auto before = effect->getChunk();
    ASSERT_TRUE(before.has_value());

    for (const bool presetOnly : {false, true})
    {
        effect->setChunk(bytesOf(GetParam().document), presetOnly);
        EXPECT_EQ(effect->getChunk(), before) << presetOnly;
    }

    // Hidden one level down: the rest of the chunk is read, the tree is not.
    effect->setChunk(bytesOf(cambrel::test::chunkWithStateTree(GetParam().document)));
    EXPECT_NE(effect->parameter(1), 0.25f);
    EXPECT_FLOAT_EQ(effect->parameter(0), 1.0f);

    // Still processing.
    const cambrel::test::FourChannelSignal signal(256);
    const auto output = cambrel::test::processRaw(*effect, signal, {256}, false);
    EXPECT_EQ(output.size(), 2u);
    EXPECT_TRUE(effect->contractProblems().empty());
}

INSTANTIATE_TEST_SUITE_P(StateThroughHost, HostileChunk,
                         ::testing::ValuesIn(tarvo::test::hostileXmlDocuments()),
                         [](const auto& paramInfo) { return tarvo::test::testNameOf(paramInfo.param.what); });

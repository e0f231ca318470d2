// The editor's edits reach a CLAP host as gestures and values through the
// output events, after a flush request; the host's values reach the plug-in
// through flush while it is not processing. The plug-in here is built into
// the test program, so the test can edit a parameter as the editor does.

#include "CambrelDescription.h"
#include "ClapHost.h"
#include "clap/PluginInstance.h"
#include "processor/Parameter.h"

namespace ParamId = cambrel::test::ParamId;
namespace clap = tarvo::clap;
using cambrel::test::HostedPlugin;
using tarvo::claphost::SentEvent;

namespace
{
std::unique_ptr<HostedPlugin> createInProcess()
{
    auto created = HostedPlugin::create(tarvo::clap::singlePluginFactory(cambrel::clapDescription()));
    EXPECT_NE(created.plugin, nullptr) << created.error;
    return std::move(created.plugin);
}

tarvo::Parameter& parameterOf(const HostedPlugin& hosted, clap::Id id)
{
    auto* instance = static_cast<clap::PluginInstance*>(hosted.raw()->pluginData);
    return *dynamic_cast<tarvo::Parameter*>(instance->getProcessor().getParameters()[static_cast<int>(id)]);
}

/** What the editor's knob does with one drag. */
void editAsTheEditorDoes(tarvo::Parameter& parameter, float userValue)
{
    parameter.beginUserAction();
    parameter.setUserValueNotifyingHost(userValue);
    parameter.endUserAction();
}

void expectGesture(const std::vector<SentEvent>& sent, clap::Id id, double value)
{
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type, clap::EventType::paramGestureBegin);
    EXPECT_EQ(sent[1].type, clap::EventType::paramValue);
    EXPECT_EQ(sent[2].type, clap::EventType::paramGestureEnd);
    for (const auto& event : sent)
        EXPECT_EQ(event.paramId, id);
    EXPECT_NEAR(sent[1].value, value, 1e-7);
}

TEST(ClapParamEvents, AnEditWhileNotProcessingAsksForAFlushAndTheFlushSendsTheGesture)
{
    auto plugin = createInProcess();
    ASSERT_TRUE(plugin);
    auto& level = parameterOf(*plugin, ParamId::level);
    editAsTheEditorDoes(level, -6.0f);
    EXPECT_GE(plugin->flushRequests(), 1);
    EXPECT_TRUE(plugin->takeSentEvents().empty());

    plugin->flush({});
    expectGesture(plugin->takeSentEvents(), ParamId::level, level.getValue());
    // Sent once.
    plugin->flush({});
    EXPECT_TRUE(plugin->takeSentEvents().empty());
}

TEST(ClapParamEvents, AnEditWhileProcessingGoesOutWithTheNextBlock)
{
    auto plugin = createInProcess();
    ASSERT_TRUE(plugin && plugin->activate(48000.0, 256));
    const auto signal = cambrel::test::fourChannels(256);
    cambrel::test::renderClap(*plugin, signal, 256);
    EXPECT_TRUE(plugin->takeSentEvents().empty());

    auto& ab = parameterOf(*plugin, ParamId::ab);
    editAsTheEditorDoes(ab, 1.0f);
    cambrel::test::renderClap(*plugin, signal, 256);
    expectGesture(plugin->takeSentEvents(), ParamId::ab, 1.0);
}

TEST(ClapParamEvents, TheHostsValuesComeInThroughFlushAndAreNotEchoed)
{
    auto plugin = createInProcess();
    ASSERT_TRUE(plugin);
    plugin->flush({{0, ParamId::ab, 1.0}, {0, ParamId::level, 0.25}, {0, 42, 1.0}});
    EXPECT_EQ(plugin->paramValue(ParamId::ab), 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(*plugin->paramValue(ParamId::level)), 0.25f);
    EXPECT_TRUE(plugin->takeSentEvents().empty());
    EXPECT_EQ(plugin->flushRequests(), 0);

    // Values outside 0-1 are held at the ends; NaN changes nothing.
    plugin->flush({{0, ParamId::level, 7.0}, {0, ParamId::ab, std::nan("")}});
    EXPECT_EQ(plugin->paramValue(ParamId::level), 1.0);
    EXPECT_EQ(plugin->paramValue(ParamId::ab), 1.0);
}
} // namespace

// The client's thread checks, as debug builds have them (the client's source
// is built into this program with them on): a call on the wrong thread is
// told to the host through its log, as a host that misbehaves; the right
// threads stay quiet.

#include "CambrelDescription.h"
#include "HostedPlugin.h"
#include "clap/PluginInstance.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
using tarvo::claphost::HostedPlugin;

std::unique_ptr<HostedPlugin> createInProcess()
{
    auto created = HostedPlugin::create(tarvo::clap::singlePluginFactory(cambrel::clapDescription()));
    EXPECT_NE(created.plugin, nullptr) << created.error;
    return std::move(created.plugin);
}

TEST(ClapThreadChecks, CallsOnTheirOwnThreadsAreQuietAndOthersAreToldToTheHost)
{
    auto plugin = createInProcess();
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000.0, 256));
    std::vector<float> silence(256), out(256);
    const float* ins[] = {silence.data(), silence.data(), silence.data(), silence.data()};
    float* outs[] = {out.data(), out.data()};
    // process() runs it on this thread marked as the audio thread, as hosts do.
    plugin->process(ins, outs, 256);
    EXPECT_TRUE(plugin->logMessages().empty());

    // process without the audio thread's mark: on the main thread.
    const auto* raw = plugin->raw();
    tarvo::clap::Process block{};
    block.framesCount = 0;
    raw->process(raw, &block);
    // deactivate from another thread than the main one.
    std::thread([raw] { raw->deactivate(raw); }).join();

    const auto messages = plugin->logMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "5: process called off the audio thread");
    EXPECT_EQ(messages[1], "5: deactivate called off the main thread");
}
} // namespace

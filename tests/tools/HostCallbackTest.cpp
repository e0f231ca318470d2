/*
 * Exercises HostedEffect::hostCallback, the function plug-ins call back into. It is reached both
 * through fixture requests made with askFixture and by direct calls. A null effect must get the
 * version and nothing else. Edit gestures, display updates and resize requests must land in the
 * host event log in call order. The resize handler's answer must come back to the plug-in. The
 * process level must differ inside and outside processing. Unknown opcodes must be logged and
 * answered with zero.
 */
#include "LoadFixture.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
using test::askFixture;
using test::loadFixture;
using Kind = HostEvent::Kind;

TEST(HostCallback, AnswersTheVersionBeforeTheHostHasTheRecord)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(askFixture(*effect, "vers"), vst2::interfaceVersion);
    // A plug-in without a host record still gets the version and nothing else.
    EXPECT_EQ(HostedEffect::hostCallback(nullptr, vst2::HostOpcode::version, 0, 0, nullptr, 0.0f),
              vst2::interfaceVersion);
    // Any opcode other than the version gets 0 when there is no effect, even the sample rate,
    // since there is no record to read it from.
    EXPECT_EQ(HostedEffect::hostCallback(nullptr, vst2::HostOpcode::getSampleRate, 0, 0, nullptr, 0.0f), 0);
}

TEST(HostCallback, RecordsAnEditGestureInOrder)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    askFixture(*effect, "gest");

    const auto events = effect->hostEvents().events();
    // The "gest" request makes five callbacks, and the log must hold them in exactly the order the
    // fixture made them.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::beginEdit);
    EXPECT_EQ(events[0].index, 1);
    EXPECT_EQ(events[1].kind, Kind::automate);
    EXPECT_EQ(events[1].index, 1);
    EXPECT_FLOAT_EQ(events[1].value, 0.25f);
    EXPECT_EQ(events[2].kind, Kind::endEdit);
    EXPECT_EQ(events[3].kind, Kind::updateDisplay);
    EXPECT_EQ(events[4].kind, Kind::sizeWindow);
    // A resize request carries its width in index and its height in intValue, here 300 by 200.
    EXPECT_EQ(events[4].index, 300);
    EXPECT_EQ(events[4].intValue, 200);
    EXPECT_EQ(effect->hostEvents().eventsOfKind(Kind::automate).size(), 1u);
}

TEST(HostCallback, SizeWindowGoesToTheHandlerWhichDecides)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    int width = 0;
    int height = 0;
    // The handler receives the requested size, and its return value becomes the callback's answer;
    // returning false makes the fixture see 0.
    effect->onSizeWindow(
        [&](int w, int h)
        {
            width = w;
            height = h;
            return false;
        });
    EXPECT_EQ(askFixture(*effect, "gest"), 0); // the handler refused
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
}

TEST(HostCallback, ProcessLevelIsRealtimeOnlyInsideProcessing)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    std::vector<float> buffer(32, 0.0f);
    // The same buffer serves as both inputs and both outputs; the fixture has four inputs, so the
    // two it is not given read silence.
    float* channels[] = {buffer.data(), buffer.data()};
    effect->process(channels, 2, channels, 2, 32);
    // The fixture stored the level it saw while inside process, 2, whereas asking now, outside
    // processing, yields 1.
    EXPECT_EQ(askFixture(*effect, "lvin"), 2);
    EXPECT_EQ(askFixture(*effect, "lvou"), 1);
}

TEST(HostCallback, HostIdentityCapabilitiesAndDirectory)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);

    char vendor[64];
    // The buffer is filled with 'x' first, so EXPECT_STREQ can only pass if the host wrote the
    // terminator itself.
    std::memset(vendor, 'x', sizeof(vendor));
    EXPECT_EQ(askFixture(*effect, "hven", vendor), 1);
    EXPECT_STREQ(vendor, "Tarvo");

    char yes[] = "sendVstTimeInfo";
    char unknown[] = "offline";
    // A capability the host supports is answered 1, and one it does not know is answered 0.
    EXPECT_EQ(askFixture(*effect, "hcan", yes), 1);
    EXPECT_EQ(askFixture(*effect, "hcan", unknown), 0);

    char directory[256] = {};
    ASSERT_EQ(askFixture(*effect, "dirs", directory), 1);
    // The directory reported to the plug-in is the folder that holds its module file.
    EXPECT_EQ(std::filesystem::path(directory), std::filesystem::path(FIXTURE_AB).parent_path());
}

TEST(HostCallback, UnknownOpcodesAreRecordedAndAnsweredWithZero)
{
    auto effect = loadFixture(FIXTURE_AB);
    ASSERT_NE(effect, nullptr);
    // Called with the effect's own record, the unknown opcode is logged with the opcode in
    // intValue and its index argument, 3, in index.
    EXPECT_EQ(HostedEffect::hostCallback(effect->rawEffect(), 9999, 3, 0, nullptr, 0.0f), 0);
    const auto others = effect->hostEvents().eventsOfKind(Kind::otherOpcode);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].intValue, 9999);
    EXPECT_EQ(others[0].index, 3);
}
} // namespace
} // namespace tarvo::vst2host

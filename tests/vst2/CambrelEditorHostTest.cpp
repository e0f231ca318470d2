// The plug-in's editor through the real entry point, in a window that our
// host makes on a private X server, as a Linux host shows it.

#include "CambrelHost.h"
#include "EditorWindowPixels.h"
#include "VirtualDisplay.h"
#include "XErrorLog.h"
#include "XPointer.h"

#include <cstdlib>
#include <fstream>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <string>
#include <thread>

namespace
{
using namespace cambrel::test;
using tarvo::vst2host::EditorHostWindow;
using tarvo::vst2host::HostedEffect;
using tarvo::vst2host::VirtualDisplay;

/** One private X server for the whole suite. */
class CambrelEditorHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<VirtualDisplay>();
        // The editor starts the online checks: here they go to a closed local port.
        setenv("TARVO_WEBSITE_URL_OVERRIDE", "http://127.0.0.1:9", 1);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (!server->isRunning())
            GTEST_SKIP() << server->error();
    }

    static std::unique_ptr<VirtualDisplay> server;
};

std::unique_ptr<VirtualDisplay> CambrelEditorHost::server;

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST_F(CambrelEditorHost, OpensInTheHostsWindowAtItsSizeAndShowsHeaderSwitchAndKnob)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.isConnected()) << window.error();
    cambrel::test::recordXErrors();
    ASSERT_TRUE(window.open(*effect)) << window.error();

    EXPECT_EQ(window.width(), editorWidth);
    EXPECT_EQ(window.height(), editorHeight);
    EXPECT_EQ(window.numChildWindows(), 1);

    const auto pixels = captureWhenDrawn(window);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(editorWidth * editorHeight));
    writePicture(pixels, CAMBREL_EDITOR_PICTURE);

    expectControlsWithAChosen(pixels);
    window.close();
    for (const auto& error : cambrel::test::unexpectedXErrors())
        ADD_FAILURE() << error;
}

TEST_F(CambrelEditorHost, ShowsTheChoiceTheHostMadeWhileItWasClosedAndFollowsLaterChanges)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    EXPECT_FALSE(switchIsDrawnOn(captureWhenDrawn(window)));
    window.close();

    effect->setParameter(0, 1.0f); // "B", while no editor is open
    ASSERT_TRUE(window.open(*effect)) << window.error();
    EXPECT_TRUE(switchIsDrawnOn(captureWhenDrawn(window)));

    // Automation while it is open reaches it through our own message thread, without idle calls.
    effect->setParameter(0, 0.0f);
    bool off = false;
    for (int attempt = 0; attempt < 60 && !off; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        off = !switchIsDrawnOn(window.capture());
    }
    EXPECT_TRUE(off);
    window.close();
}

TEST_F(CambrelEditorHost, FiftyOpenAndCloseCyclesInOneProcessStayCleanAndSmall)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.isConnected()) << window.error();

    const auto cycle = [&]
    {
        ASSERT_TRUE(window.open(*effect)) << window.error();
        window.idleFor(20);
        const auto pixels = window.capture();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(editorWidth * editorHeight));
        window.close();
    };

    for (int i = 0; i < 10; ++i)
        cycle(); // warm-up: fonts, caches, the X connection
    const auto before = residentKilobytes();
    for (int i = 0; i < 50; ++i)
        cycle();
    const auto after = residentKilobytes();
    RecordProperty("residentGrowthKilobytes", std::to_string(after - before));

    EXPECT_TRUE(cambrel::test::unexpectedXErrors().empty());
#if !TARVO_SANITIZED
    // The address sanitizer holds freed memory back and keeps it resident;
    // there its leak check at exit is the judge instead.
    EXPECT_LT(after - before, 8 * 1024)
        << "resident memory grew from " << before << " kB to " << after << " kB";
#endif
    // Still a working plug-in afterwards.
    ASSERT_TRUE(window.open(*effect)) << window.error();
    EXPECT_GT(litPixels(captureWhenDrawn(window), {104, 64, 200, 100}), 200);
    window.close();
}

TEST_F(CambrelEditorHost, KeysStayTheHostsUnlessATextFieldOfOursHasFocus)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    window.idleFor(50);
    EXPECT_EQ(effect->dispatch(tarvo::vst2::PluginOpcode::editKeyDown, ' '), 0);
    EXPECT_EQ(effect->dispatch(tarvo::vst2::PluginOpcode::editKeyUp, ' '), 0);
    window.close();
}

#if CAMBREL_TEST_FAKE_POINTER
TEST_F(CambrelEditorHost, ADialogOpensWithoutIdleCallsAndClosingTheEditorDismissesIt)
{
    if (!cambrel::test::canFakePointer())
        GTEST_SKIP() << "the X server cannot fake pointer input";
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    captureWhenDrawn(window);

    // The help button, clicked while the host sends no idle calls at all.
    ASSERT_TRUE(cambrel::test::clickInWindow(window.windowId(), 393, 15));
    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        shown = cambrel::test::topLevelWindowShows("---- About ----");
    }
    ASSERT_TRUE(shown) << "the About box did not appear";

    // The host closes the editor while the dialog waits for an answer.
    window.close();
    EXPECT_FALSE(cambrel::test::topLevelWindowShows("---- About ----"));
    // The plug-in opens again as before.
    ASSERT_TRUE(window.open(*effect)) << window.error();
    EXPECT_GT(litPixels(captureWhenDrawn(window), {104, 64, 200, 100}), 200);
    window.close();
}

/** Begin and end gestures of one parameter, as the host recorded them. */
struct Gestures
{
    size_t begins = 0;
    size_t ends = 0;
};

Gestures gesturesOf(HostedEffect& effect, int32_t index)
{
    Gestures counted;
    for (const auto& event : effect.hostEvents().events())
    {
        if (event.index != index)
            continue;
        counted.begins += event.kind == tarvo::vst2host::HostEvent::Kind::beginEdit ? 1 : 0;
        counted.ends += event.kind == tarvo::vst2host::HostEvent::Kind::endEdit ? 1 : 0;
    }
    return counted;
}

/** Waits (our message thread handles the pointer) until the host has seen the
    given numbers of begins and ends, or 5 s have passed. */
Gestures waitForGestures(HostedEffect& effect, int32_t index, size_t begins, size_t ends)
{
    auto seen = gesturesOf(effect, index);
    for (int attempt = 0; attempt < 250 && (seen.begins < begins || seen.ends < ends); ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = gesturesOf(effect, index);
    }
    return seen;
}

TEST_F(CambrelEditorHost, ALevelDragClosesItsGestureHoweverTheDragEnds)
{
    if (!cambrel::test::canFakePointer())
        GTEST_SKIP() << "the X server cannot fake pointer input";
    using cambrel::test::movePointerInWindow;
    using cambrel::test::setButton;
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    captureWhenDrawn(window);
    effect->hostEvents().clear();
    constexpr int32_t level = 1;
    const auto knobX = 254;
    const auto knobY = 114;

    // A left drag on the knob; the right button, pressed meanwhile, is released
    // last. (From the X server JUCE reports the end with the first button; a
    // mouse-up carrying only the right one is driven in-process.)
    ASSERT_TRUE(movePointerInWindow(window.windowId(), knobX, knobY));
    ASSERT_TRUE(setButton(1, true));
    ASSERT_EQ(waitForGestures(*effect, level, 1, 0).begins, 1u);
    ASSERT_TRUE(movePointerInWindow(window.windowId(), knobX, knobY - 20));
    ASSERT_TRUE(setButton(3, true));
    ASSERT_TRUE(setButton(1, false));
    ASSERT_TRUE(setButton(3, false));
    auto seen = waitForGestures(*effect, level, 1, 1);
    EXPECT_EQ(seen.begins, 1u);
    EXPECT_EQ(seen.ends, 1u) << "a mouse-up with only the right button left the gesture open";

    // The next drag is a gesture of its own, and the host closes the editor during it.
    // It starts after a pause longer than a double click, as a hand's would: on a
    // loaded machine a press that followed the releases at once was seen to start
    // no gesture.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(movePointerInWindow(window.windowId(), knobX, knobY));
    ASSERT_TRUE(setButton(1, true));
    ASSERT_EQ(waitForGestures(*effect, level, 2, 1).begins, 2u);
    ASSERT_TRUE(movePointerInWindow(window.windowId(), knobX, knobY - 20));
    window.close();
    ASSERT_TRUE(setButton(1, false));
    seen = gesturesOf(*effect, level);
    EXPECT_EQ(seen.begins, 2u);
    EXPECT_EQ(seen.ends, 2u) << "closing the editor mid-drag left the gesture open";
}
#endif
} // namespace

// The plug-in's editor through the real entry point, in a window that our
// host makes on a private X server, as a Linux host shows it.

#include "BlindTestSettings.h"
#include "CambrelAudioProcessor.h"
#include "CambrelHost.h"
#include "EditorWindowPixels.h"
#include "VirtualDisplay.h"
#include "XErrorLog.h"
#include "XPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
/** What the host hears with A and B held at distinct constant levels. */
class Listener
{
public:
    static constexpr float aLeft = 0.5f, aRight = 0.25f, bLeft = 0.8f, bRight = -0.4f;

    explicit Listener(HostedEffect& e)
        : effect(e)
    {
        const float levels[] = {aLeft, aRight, bLeft, bRight};
        for (size_t c = 0; c < 4; ++c)
            in[c].assign(block, levels[c]);
        for (auto& channel : out)
            channel.assign(block, 0.0f);
    }

    /** 'A' or 'B' as heard after about 200 ms (longer than a switch's fades), '-' for neither. */
    char heard()
    {
        const float* ins[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
        float* outs[] = {out[0].data(), out[1].data()};
        for (int i = 0; i < 20; ++i)
            effect.process(ins, 4, outs, 2, block);
        const auto near = [](float a, float b) { return std::abs(a - b) < 1e-4f; };
        const auto left = out[0][block - 1];
        const auto right = out[1][block - 1];
        if (near(left, aLeft) && near(right, aRight))
            return 'A';
        if (near(left, bLeft) && near(right, bRight))
            return 'B';
        return '-';
    }

private:
    static constexpr int block = 512;
    HostedEffect& effect;
    std::vector<float> in[4];
    std::vector<float> out[2];
};

/** Runs the host's loop until an area of the window looks different from
    `before`, for about 30 s at the most (a loaded machine may take seconds
    to deliver a click and draw); the window's picture then. */
Pixels waitForChange(EditorHostWindow& window, const Pixels& before, juce::Rectangle<int> area)
{
    Pixels now = before;
    const auto differs = [&]
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (pixelAt(now, x, y) != pixelAt(before, x, y))
                    return true;
        return false;
    };
    for (int attempt = 0; attempt < 600; ++attempt)
    {
        window.idleFor(50);
        now = window.capture();
        if (now.size() == before.size() && differs())
            break;
    }
    return now;
}

/** Clicks at (x, y) and waits until the area shows the click's effect; the picture then. */
Pixels clickAndWait(EditorHostWindow& window, int x, int y, juce::Rectangle<int> changes)
{
    // A pause longer than a double click before each press, as a hand's would.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto before = window.capture();
    EXPECT_TRUE(cambrel::test::clickInWindow(window.windowId(), x, y));
    auto after = waitForChange(window, before, changes);
    EXPECT_NE(after, before) << "nothing changed after a click at " << x << ", " << y;
    return after;
}

TEST_F(CambrelEditorHost, AFiveTrialAbxTestPlayedWithClicksAndKeysEndsInItsVerdict)
{
    if (!cambrel::test::canFakePointer())
        GTEST_SKIP() << "the X server cannot fake pointer input";
    {
        // The settings file is the plug-in's too: the set-up starts from the default count.
        CambrelAudioProcessor settingsWriter;
        ASSERT_TRUE(cambrel::saveBlindTestSettings(settingsWriter, {cambrel::BlindMode::abx, 16}));
    }
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->resume());
    Listener listener(*effect);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    auto pixels = captureWhenDrawn(window);
    ASSERT_EQ(listener.heard(), 'A') << "\"ab\" plays A";

    const auto key = [&](char c) { return effect->dispatch(tarvo::vst2::PluginOpcode::editKeyDown, c); };
    // Where the panel's parts are in the editor (the panel lies at 4, 64).
    const juce::Rectangle<int> grid{4, 64, 400, 100};
    const juce::Rectangle<int> title{10, 66, 190, 20};
    const juce::Rectangle<int> trialCount{218, 110, 72, 22};
    const juce::Rectangle<int> buttonsRow{4, 90, 400, 32};

    // The header's T button opens the panel over the grid, at the set-up.
    pixels = clickAndWait(window, 368, 15, grid);
    EXPECT_EQ(key(' '), 0) << "space stays the host's while no test runs";
    // Down from 16 trials to 5, one click at a time.
    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE("click " + std::to_string(i + 1) + " of 11");
        pixels = clickAndWait(window, 205, 121, trialCount);
    }
    const auto chunkBefore = effect->getChunk();
    ASSERT_TRUE(chunkBefore.has_value());
    const auto displayBefore = effect->parameterDisplay(0);
    effect->hostEvents().clear();
    pixels = clickAndWait(window, 364, 149, grid); // Start
    EXPECT_EQ(listener.heard(), 'A') << "a test starts with A";

    // Keys typed on the X server's keyboard reach the panel, which has the focus
    // after Start; each lights the button of what now plays.
    const auto type = [&](char c)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto before = window.capture();
        EXPECT_TRUE(cambrel::test::typeKey(c));
        pixels = waitForChange(window, before, buttonsRow);
        EXPECT_NE(pixels, before) << "nothing changed after the key " << c;
    };
    int right = 0;
    std::string xs;
    for (int trial = 0; trial < 5; ++trial)
    {
        type('b');
        EXPECT_EQ(listener.heard(), 'B');
        type('x');
        const auto x = listener.heard();
        ASSERT_TRUE(x == 'A' || x == 'B') << x;
        xs += x;
        EXPECT_EQ(effect->getChunk(), chunkBefore) << "the chunk tells what X is";
        type(' '); // the one before
        EXPECT_EQ(listener.heard(), 'B');
        type(' ');
        EXPECT_EQ(listener.heard(), x);
        type('1');
        EXPECT_EQ(listener.heard(), 'A');
        // X by a click too: the same X within a trial.
        pixels = clickAndWait(window, 158, 106, buttonsRow);
        EXPECT_EQ(listener.heard(), x);
        EXPECT_EQ(effect->parameter(0), 0.0f) << "\"ab\" moved";
        EXPECT_EQ(effect->parameterDisplay(0), displayBefore);
        // Answer with "X is A" or "X is B"; the title moves on to the next trial or the verdict.
        pixels = clickAndWait(window, x == 'A' ? 259 : 353, 106, title);
        right += 1;
    }
    // Whatever X was, the host was told nothing: no automation, no gesture.
    for (const auto& event : effect->hostEvents().events())
        EXPECT_TRUE(event.kind != tarvo::vst2host::HostEvent::Kind::automate &&
                    event.kind != tarvo::vst2host::HostEvent::Kind::beginEdit &&
                    event.kind != tarvo::vst2host::HostEvent::Kind::endEdit)
            << "the host heard of parameter " << event.index << " while X was " << xs;
    EXPECT_EQ(right, 5);
    EXPECT_EQ(key(' '), 0) << "the test is over: space is the host's again";
    EXPECT_EQ(listener.heard(), 'A') << "the output is \"ab\"'s again";

    // The verdict: title, sentence, the table's header and five rows, the Copy button.
    EXPECT_GT(litPixels(pixels, title), 100);
    EXPECT_GT(litPixels(pixels, {8, 106, 390, 12}), 50) << "the table's header";
    EXPECT_GT(litPixels(pixels, {8, 120, 390, 40}), 150) << "the trials";
    EXPECT_GT(litPixels(pixels, {216, 66, 50, 20}), 50) << "the Copy button";
    writePicture(pixels, CAMBREL_BLIND_TEST_PICTURE);

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(cambrel::test::clickInWindow(window.windowId(), 241, 76)); // Copy
    std::string copied;
    for (int attempt = 0; attempt < 100 && copied.empty(); ++attempt)
    {
        window.idleFor(50);
        copied = cambrel::test::clipboardText();
    }
    EXPECT_EQ(copied.rfind("ABX, 5 trials\n5 of 5 right, p = 0.0312\nyou can tell them apart\n", 0), 0u)
        << copied;
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 10) << copied;

    // Back closes the panel: the grid's controls are there again, once the panel's last pixels are drawn over.
    pixels = clickAndWait(window, 4 + 368, 64 + 12, grid);
    for (int attempt = 0; attempt < 600 && litPixels(pixels, {4, 64, 4, 100}) > 0; ++attempt)
    {
        window.idleFor(50);
        pixels = window.capture();
    }
    expectControlsWithAChosen(pixels);
    window.close();
}
#endif
} // namespace

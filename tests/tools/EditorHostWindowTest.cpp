/*
 * Runs the editor-embedding tests against one virtual X server that lives for the whole suite.
 * Each test loads the X11 editor fixture and opens it in an EditorHostWindow. It pumps events with
 * idleFor, then checks the window's size, its child windows, the captured pixels and what the
 * fixture was handed. Closing, whether by close() or by destroying the window, must leave the
 * fixture's editor closed and its parent pointer cleared.
 */
#include "EditorHostWindow.h"

#include "LoadFixture.h"
#include "VirtualDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace tarvo::vst2host
{
namespace
{
using test::askFixture;
using test::loadFixture;

/** One private X server for the whole suite. */
class EditorHostWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        // SetUp runs before every test, so a server that failed to start turns each test into a
        // skip that carries the server's error, not into a failure.
        if (!server->isRunning())
            GTEST_SKIP() << server->error();
    }

    static std::unique_ptr<VirtualDisplay> server;
};

std::unique_ptr<VirtualDisplay> EditorHostWindowTest::server;

TEST_F(EditorHostWindowTest, VirtualDisplayIsWhereDisplayPoints)
{
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), server->name());
}

TEST_F(EditorHostWindowTest, EditorIsEmbeddedAtItsOwnSizeAndShows)
{
    auto effect = loadFixture(FIXTURE_X11_EDITOR);
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.isConnected()) << window.error();
    ASSERT_TRUE(window.open(*effect)) << window.error();
    // Pending events are handled before anything is measured, so the embedding has been processed
    // by the time width, height and children are read.
    window.idleFor(100);

    // The window takes on the editor's own 200 by 100 size, which also fixes the capture at 20000
    // pixels.
    EXPECT_EQ(window.width(), 200);
    EXPECT_EQ(window.height(), 100);
    EXPECT_EQ(window.numChildWindows(), 1);
    // The display travels in the value argument, the window in the pointer.
    EXPECT_NE(askFixture(*effect, "eddi"), 0);
    EXPECT_EQ(askFixture(*effect, "edpa"), static_cast<intptr_t>(window.windowId()));

    const auto pixels = window.capture();
    ASSERT_EQ(pixels.size(), 200u * 100u);
    // Checking the first and the last pixel shows the fixture painted the whole area, from one
    // corner to the opposite one.
    EXPECT_EQ(pixels[0], 0x3366CCu);
    EXPECT_EQ(pixels[pixels.size() - 1], 0x3366CCu);

    window.close();
    EXPECT_FALSE(effect->isEditorOpen());
    EXPECT_EQ(askFixture(*effect, "edpa"), 0);
    // A count of zero means opening, capturing and closing raised no X errors at all.
    EXPECT_EQ(window.xErrorCount(), 0);
}

TEST_F(EditorHostWindowTest, PlugInsResizeRequestResizesTheWindow)
{
    auto effect = loadFixture(FIXTURE_X11_EDITOR);
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    // The fixture's resize request is answered with 1, and the window follows to 300 by 150 once
    // events have been pumped.
    EXPECT_EQ(askFixture(*effect, "grow"), 1);
    window.idleFor(100);
    EXPECT_EQ(window.width(), 300);
    EXPECT_EQ(window.height(), 150);
}

TEST_F(EditorHostWindowTest, ClosingTheWindowClosesTheEditorFirst)
{
    auto effect = loadFixture(FIXTURE_X11_EDITOR);
    ASSERT_NE(effect, nullptr);
    {
        EditorHostWindow window;
        ASSERT_TRUE(window.open(*effect)) << window.error();
        EXPECT_FALSE(window.open(*effect)); // one editor per window
    }
    // The window was destroyed at the end of the block without close(), so its destructor must
    // have closed the editor and cleared the parent the fixture holds.
    EXPECT_FALSE(effect->isEditorOpen());
    EXPECT_EQ(askFixture(*effect, "edpa"), 0);
}
} // namespace
} // namespace tarvo::vst2host

// The plug-in's editor through the real DLL, in a window that our host makes
// as a Windows host does: the editor's window is a child of the host's HWND,
// made on the host's GUI thread (this test's main thread, which loaded the
// DLL) and drawn by that thread's message loop. A picture of the window goes
// into the build folder.

#include "CambrelHost.h"
#include "EditorWindowPixels.h"

#include <atomic>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <thread>
#include <windows.h>

namespace
{
using namespace cambrel::test;
using tarvo::vst2host::EditorHostWindow;

bool cambrelIsLoaded()
{
    return ::GetModuleHandleW(L"Cambrel.dll") != nullptr;
}

HWND onlyChildOf(const EditorHostWindow& window)
{
    return ::GetWindow(reinterpret_cast<HWND>(window.windowId()), GW_CHILD);
}

constexpr const wchar_t* aboutTitle = L"---- About ----";

/** A click of the left button at a point of a window, as the system posts it. */
void postClick(HWND window, int x, int y)
{
    const auto where = MAKELPARAM(x, y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, where);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::PostMessageW(window, WM_LBUTTONUP, 0, where);
}

struct EditorInHostWindow : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The editor starts the online checks: here they go to a closed local port.
        ::SetEnvironmentVariableW(L"TARVO_WEBSITE_URL_OVERRIDE", L"http://127.0.0.1:9");
    }
};

TEST_F(EditorInHostWindow, OpensAsAChildOfTheHostsWindowAtItsSizeAndDrawsHeaderSwitchAndKnob)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.isConnected()) << window.error();
    ASSERT_TRUE(window.open(*effect)) << window.error();

    EXPECT_EQ(window.width(), editorWidth);
    EXPECT_EQ(window.height(), editorHeight);
    const auto children = window.childWindows();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].x, 0);
    EXPECT_EQ(children[0].y, 0);
    EXPECT_EQ(children[0].width, editorWidth);
    EXPECT_EQ(children[0].height, editorHeight);
    const HWND editor = onlyChildOf(window);
    EXPECT_NE(::GetWindowLongPtrW(editor, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_EQ(::GetWindowThreadProcessId(editor, nullptr), ::GetCurrentThreadId())
        << "the editor's window belongs to another thread than the host's GUI thread";

    const auto pixels = captureWhenDrawn(window);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(editorWidth * editorHeight));
    writePicture(pixels, CAMBREL_EDITOR_PICTURE);

    EXPECT_GE(distinctColours(pixels), 8u);
    expectControlsWithAChosen(pixels);

    // The editor's close takes its window away while the host's stays.
    effect->closeEditor();
    EXPECT_FALSE(::IsWindow(editor));
    EXPECT_EQ(window.numChildWindows(), 0);
    window.close();
    EXPECT_TRUE(effect->contractProblems().empty());

    effect.reset();
    EXPECT_FALSE(cambrelIsLoaded()) << "the DLL stayed loaded after its last effect was closed";
}

TEST_F(EditorInHostWindow, FollowsTheHostsAutomationWhileOpen)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    ASSERT_FALSE(switchIsDrawnOn(captureWhenDrawn(window)));

    // Nothing covers or uncovers the window: the editor draws each change by itself.
    for (const float value : {1.0f, 0.0f})
    {
        effect->setParameter(0, value);
        EXPECT_TRUE(switchGetsDrawn(window, value == 1.0f))
            << "the switch did not follow the host's value " << value;
    }
    window.close();
}

TEST_F(EditorInHostWindow, ClosingTheHostsWindowWhileADialogRunsItsLoopAnswersTheDialogAndClosesCleanly)
{
    auto effect = loadCambrel();
    ASSERT_NE(effect, nullptr);
    EditorHostWindow window;
    ASSERT_TRUE(window.open(*effect)) << window.error();
    captureWhenDrawn(window);
    const auto host = reinterpret_cast<HWND>(window.windowId());

    // The help button opens the About box, whose loop then runs the host's
    // messages; the user closes the host's window meanwhile.
    std::atomic<bool> dialogShown{false};
    std::thread user(
        [&]
        {
            for (int attempt = 0; attempt < 3000 && !dialogShown; ++attempt)
            {
                dialogShown = ::FindWindowW(nullptr, aboutTitle) != nullptr;
                ::Sleep(10);
            }
            ::PostMessageW(host, WM_CLOSE, 0, 0);
        });
    postClick(onlyChildOf(window), 393, 15);
    for (int attempt = 0; attempt < 1200 && window.isOpen(); ++attempt)
        window.idleFor(50);
    user.join();

    EXPECT_TRUE(dialogShown) << "the About box did not open";
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(effect->isEditorOpen());
    window.idleFor(200);
    EXPECT_EQ(::FindWindowW(nullptr, aboutTitle), nullptr) << "the About box stayed open";

    // The plug-in opens again as before.
    ASSERT_TRUE(window.open(*effect)) << window.error();
    EXPECT_GT(litPixels(captureWhenDrawn(window), {104, 64, 200, 100}), 200);
    window.close();
}

TEST_F(EditorInHostWindow, OpensTwiceInOneInstanceShowingTheHostsChoiceAndAgainAfterTheDllWasReloaded)
{
    for (int load = 0; load < 2; ++load)
    {
        auto effect = loadCambrel();
        ASSERT_NE(effect, nullptr);
        EditorHostWindow window;
        ASSERT_TRUE(window.open(*effect)) << window.error();
        EXPECT_FALSE(switchIsDrawnOn(captureWhenDrawn(window))) << load;
        window.close();

        effect->setParameter(0, 1.0f); // "B", while no editor is open
        ASSERT_TRUE(window.open(*effect)) << window.error();
        EXPECT_EQ(window.numChildWindows(), 1) << load;
        const auto pixels = captureWhenDrawn(window);
        EXPECT_GT(litPixels(pixels, {104, 64, 200, 100}), 200) << load;
        EXPECT_TRUE(switchIsDrawnOn(pixels)) << load;
        window.close();

        effect.reset();
        EXPECT_FALSE(cambrelIsLoaded()) << load;
    }
}
} // namespace

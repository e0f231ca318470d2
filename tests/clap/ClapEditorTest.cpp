// The editor through the CLAP plug-in's GUI extension, embedded in a window of
// our host on a private X server at its fixed size; it draws its controls and
// follows the host's automation while open.

#include "ClapEditorWindow.h"
#include "ClapHost.h"
#include "EditorWindowPixels.h"
#include "VirtualDisplay.h"
#include "XErrorLog.h"

#include <chrono>
#include <thread>

namespace
{
using namespace cambrel::test;

/** The window's picture once it shows the editor's controls, or what it shows after about 10 s. */
Pixels captureWhenDrawn(const ClapEditorWindow& window, bool switchOn = false)
{
    Pixels pixels;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pixels = window.capture();
        if (pixels.size() == static_cast<size_t>(editorWidth * editorHeight) &&
            litPixels(pixels, {104, 64, 200, 100}) > 200 && switchIsDrawnOn(pixels) == switchOn)
            break;
    }
    return pixels;
}

TEST(ClapEditor, EmbedsAtItsFixedSizeDrawsItsControlsAndFollowsAutomation)
{
    tarvo::vst2host::VirtualDisplay server;
    if (!server.isRunning())
        GTEST_SKIP() << server.error();
    // The editor starts the online checks: here they go to a closed local port.
    setenv("TARVO_WEBSITE_URL_OVERRIDE", "http://127.0.0.1:9", 1);
    recordXErrors();

    auto plugin = loadClap();
    ASSERT_TRUE(plugin);
    ClapEditorWindow window;
    ASSERT_TRUE(window.open(*plugin)) << window.error();
    EXPECT_EQ(window.width(), editorWidth);
    EXPECT_EQ(window.height(), editorHeight);
    EXPECT_EQ(window.numChildWindows(), 1);

    const auto pixels = captureWhenDrawn(window);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(editorWidth * editorHeight));
    writePicture(pixels, CAMBREL_CLAP_EDITOR_PICTURE);
    expectControlsWithAChosen(pixels);

    // The host switches to B while the editor is open: it draws the switch on.
    plugin->flush({{0, ParamId::ab, 1.0}});
    EXPECT_TRUE(switchIsDrawnOn(captureWhenDrawn(window, true)));

    // A second GUI is refused while one exists; after destroy, a new one opens.
    const auto* gui = static_cast<const tarvo::clap::PluginGui*>(plugin->extension(tarvo::clap::guiId));
    EXPECT_FALSE(gui->create(plugin->raw(), tarvo::clap::windowApiX11, false));
    window.close();
    ASSERT_TRUE(window.open(*plugin)) << window.error();
    EXPECT_TRUE(switchIsDrawnOn(captureWhenDrawn(window, true)));
    window.close();

    for (const auto& error : unexpectedXErrors())
        ADD_FAILURE() << error;
}
} // namespace

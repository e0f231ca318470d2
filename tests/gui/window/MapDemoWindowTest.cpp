// The demo program's window with tiles from a local server: its button opens
// the component viewer, which follows the pointer over the map. Leaves a
// picture of both, componentviewer.png, in the build folder.

#include "MapDemoComponent.h"
#include "ScreenCapture.h"
#include "TestTiles.h"
#include "WindowTestDisplay.h"
#include "XPointer.h"
#include "support/MessagePump.h"

namespace tarvo::test
{
namespace
{
// As a base listed before the members, it starts the test display before the demo or window is
// made.
struct WithTestDisplay
{
    WithTestDisplay() { testDisplay(); }
};

class MapDemoWindow : public ::testing::Test, private WithTestDisplay
{
protected:
    void SetUp() override
    {
        if (!testDisplay().isRunning())
            GTEST_SKIP() << testDisplay().error();
        bypassProxies();
        // Removes saved viewer settings, so the viewer opens where it does by default.
        ComponentViewer::defaultSettingsOptions().getDefaultFile().deleteFile();

        mapdemo::MapDemoOptions options;
        options.tiles = server.baseAddress();
        demo = std::make_unique<mapdemo::MapDemoComponent>(options);
        // The demo is made without a cache folder, so every tile has to come from the local
        // server.
        EXPECT_EQ(demo->getMapViewer().getTiles().getCacheFolder(), juce::File());

        window.setUsingNativeTitleBar(false);
        // The window does not own the demo, so TearDown must detach it before the unique_ptr
        // deletes it.
        window.setContentNonOwned(demo.get(), false);
        window.setBounds(20, 20, 900, 660);
        auto& map = demo->getMapViewer();
        // Answers exactly the tiles the map's first view needs at its current zoom.
        serveTestTiles(server, map.getZoom(), tilesInView(map.getOffset(), map.getWidth(), map.getHeight()));
        window.addToDesktop();
        window.setVisible(true);
        ASSERT_TRUE(pumpMessagesUntil([this] { return window.getPeer() != nullptr; }, 5000));
    }

    void TearDown() override
    {
        // The content is cleared first, so the window no longer refers to the demo when it is
        // deleted.
        window.clearContentComponent();
        demo.reset(); // the component viewer goes with it
        window.removeFromDesktop();
    }

    LocalHttpServer server;
    std::unique_ptr<mapdemo::MapDemoComponent> demo;
    juce::DocumentWindow window{"Tarvo map demo", juce::Colour(0xff2b2d31), juce::DocumentWindow::allButtons,
                                false};
};

TEST_F(MapDemoWindow, TheButtonOpensTheComponentViewerThatFollowsThePointerOverTheMap)
{
    ASSERT_TRUE(cambrel::test::canFakePointer());
    auto& map = demo->getMapViewer();
    ASSERT_TRUE(pumpMessagesUntil(
        [&] { return map.getTiles().getNumRequests() == 0 && server.requestCount() > 0; }, 20000));

    auto& button = demo->getViewerButton();
    // The click point is given relative to the window's top-left, because clickInWindow takes
    // window coordinates.
    const auto click = button.getScreenBounds().getCentre() - window.getScreenPosition();
    const auto native = reinterpret_cast<unsigned long>(window.getPeer()->getNativeHandle());
    ASSERT_TRUE(cambrel::test::clickInWindow(native, click.x, click.y));
    ASSERT_TRUE(pumpMessagesUntil([&] { return demo->getComponentViewer() != nullptr; }, 5000));
    auto* viewer = demo->getComponentViewer();
    EXPECT_TRUE(viewer->isAlwaysOnTop());

    // Clicking again brings the same viewer forward rather than a second one.
    ASSERT_TRUE(cambrel::test::clickInWindow(native, click.x, click.y));
    pumpMessagesFor(100);
    // A second click must bring forward the existing viewer rather than create another.
    EXPECT_EQ(demo->getComponentViewer(), viewer);

    // This is 180, 150 inside the map, so the viewer must report component point (180, 150).
    const auto overMap = map.getScreenBounds().getTopLeft() + juce::Point<int>(180, 150);
    ASSERT_TRUE(movePointerOnScreen(overMap));
    auto& content = *viewer->getContent();
    ASSERT_TRUE(pumpMessagesUntil(
        [&] { return content.componentDetails.getText().startsWith("[tarvo::MapViewer]"); }, 5000))
        << content.componentDetails.getText();
    EXPECT_TRUE(content.mouseDetails.getText().startsWith("Component: (180, 150)"));
    const auto lines = juce::StringArray::fromLines(content.componentDetails.getText());
    // The second line of the chain is the map's parent, the demo component.
    EXPECT_TRUE(lines[1].startsWith("[tarvo::mapdemo::MapDemoComponent]")) << lines[1];

    // Gives the last repaints time to reach the screen before the capture.
    pumpMessagesFor(300);
    EXPECT_TRUE(writePicture(captureScreen({0, 0, 980, 780}),
                             juce::File(TARVO_PICTURE_FOLDER).getChildFile("componentviewer.png")));
}
} // namespace
} // namespace tarvo::test

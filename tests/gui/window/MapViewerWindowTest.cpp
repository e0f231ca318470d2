// The map viewer in a window on a private X server, with tiles from a local
// tile server: what it shows, and real X pointer drags and wheel turns.
// Leaves a picture of the viewer, mapviewer.png, in the build folder.

#include "ScreenCapture.h"
#include "TestTiles.h"
#include "WindowTestDisplay.h"
#include "XPointer.h"
#include "gui/MapViewer.h"
#include "support/MessagePump.h"

namespace tarvo::test
{
namespace
{
/** Starts the X server before any component is made: JUCE connects once. */
struct WithTestDisplay
{
    WithTestDisplay() { testDisplay(); }
};

class MapViewerWindow : public ::testing::Test, private WithTestDisplay
{
protected:
    static constexpr int width = 640, height = 480;
    const juce::Point<int> windowPosition{40, 40};

    void SetUp() override
    {
        if (!testDisplay().isRunning())
            GTEST_SKIP() << testDisplay().error();
        bypassProxies();
        auto& tiles = viewer.getTiles();
        tiles.setCacheFolder(freshFolder("window-tiles"));
        tiles.setTileSource(0);
        tiles.setServerBase(0, server.baseAddress());

        window.setBounds(windowPosition.x, windowPosition.y, width, height);
        window.addAndMakeVisible(viewer);
        viewer.setBounds(window.getLocalBounds());
        serveTestTiles(server, viewer.getZoom(), tilesInView(viewer.getOffset(), width, height));

        window.addToDesktop(0);
        window.setVisible(true);
        ASSERT_TRUE(pumpMessagesUntil([this] { return window.getPeer() != nullptr; }, 5000));
        ASSERT_TRUE(pumpMessagesUntil([this] { return isShowingEveryTile(); }, 20000));
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        viewer.getTiles().clearQueue();
    }

    bool isShowingEveryTile()
    {
        const auto& image = viewer.getMapImage();
        return viewer.getTiles().getNumRequests() == 0 && image.isValid() &&
               image.getPixelAt(width / 2, height / 2) != juce::Colour(0xff808080) &&
               image.getPixelAt(2, 2) != juce::Colour(0xff808080) &&
               image.getPixelAt(width - 2, height - 2) != juce::Colour(0xff808080);
    }

    unsigned long nativeWindow()
    {
        return reinterpret_cast<unsigned long>(window.getPeer()->getNativeHandle());
    }

    /** What the test tile shows at a point of the viewer. */
    juce::Colour expectedColourAt(juce::Point<int> point)
    {
        const auto pixel = viewer.getOffset() + point;
        return drawTestTile(viewer.getZoom(), pixel.x / 256, pixel.y / 256)
            .getPixelAt(pixel.x % 256, pixel.y % 256);
    }

    LocalHttpServer server;
    juce::Component window;
    MapViewer viewer;
};

TEST_F(MapViewerWindow, ShowsTheTilesOfTheLocalServerWhereTheyBelong)
{
    const juce::Point<int> points[] = {{3, 3}, {255, 17}, {320, 240}, {600, 470}};
    const auto showsTiles = [&](const juce::Image& picture)
    {
        return picture.isValid() &&
               std::all_of(std::begin(points), std::end(points),
                           [&](auto p) { return picture.getPixelAt(p.x, p.y) == expectedColourAt(p); });
    };
    // The last tile's repaint may still be on its way to the screen.
    juce::Image picture;
    pumpMessagesUntil([&] { return showsTiles(picture = captureScreen(window.getScreenBounds())); }, 5000);
    for (const auto point : points)
        EXPECT_EQ(picture.getPixelAt(point.x, point.y), expectedColourAt(point)) << point.toString();
    EXPECT_TRUE(writePicture(picture, juce::File(TARVO_PICTURE_FOLDER).getChildFile("mapviewer.png")));
}

TEST_F(MapViewerWindow, ARealDragMovesTheMapWithThePointer)
{
    ASSERT_TRUE(cambrel::test::canFakePointer());
    const auto start = viewer.getOffset();
    ASSERT_TRUE(cambrel::test::movePointerInWindow(nativeWindow(), 300, 200));
    pumpMessagesFor(50);
    ASSERT_TRUE(cambrel::test::setButton(1, true));
    pumpMessagesFor(50);
    for (const auto& [x, y] : {std::pair{280, 190}, {260, 178}, {250, 170}})
    {
        ASSERT_TRUE(cambrel::test::movePointerInWindow(nativeWindow(), x, y));
        pumpMessagesFor(30);
    }
    ASSERT_TRUE(cambrel::test::setButton(1, false));
    // The release must reach the window before it goes, or the next window
    // starts with the button still held.
    ASSERT_TRUE(
        pumpMessagesUntil([] { return !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }, 5000));

    EXPECT_TRUE(
        pumpMessagesUntil([&] { return viewer.getOffset() == start + juce::Point<int>(50, 30); }, 5000))
        << viewer.getOffset().toString();
    const auto centre = viewer.getTiles().displayToCoordinate(
        {double(start.x + 50 + width / 2), double(start.y + 30 + height / 2)}, viewer.getZoom());
    EXPECT_DOUBLE_EQ(viewer.getCentre().x, centre.x);
    EXPECT_DOUBLE_EQ(viewer.getCentre().y, centre.y);
}

TEST_F(MapViewerWindow, RealWheelTurnsZoomInAndOutAboutThePointer)
{
    ASSERT_TRUE(cambrel::test::canFakePointer());
    const juce::Point<int> mouse(200, 150);
    ASSERT_TRUE(cambrel::test::movePointerInWindow(nativeWindow(), mouse.x, mouse.y));
    pumpMessagesFor(50);
    auto& tiles = viewer.getTiles();
    const auto under = tiles.displayToCoordinate((viewer.getOffset() + mouse).toDouble(), 14);

    ASSERT_TRUE(cambrel::test::setButton(4, true)); // the wheel turned away from the user
    ASSERT_TRUE(cambrel::test::setButton(4, false));
    ASSERT_TRUE(pumpMessagesUntil([&] { return viewer.getZoom() == 15; }, 5000));
    const auto pixel = tiles.coordinateToDisplay(under, 15);
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(int(pixel.x) - mouse.x, int(pixel.y) - mouse.y));

    ASSERT_TRUE(cambrel::test::setButton(5, true));
    ASSERT_TRUE(cambrel::test::setButton(5, false));
    ASSERT_TRUE(pumpMessagesUntil([&] { return viewer.getZoom() == 14; }, 5000));
    pumpMessagesFor(100);
    EXPECT_EQ(viewer.getZoom(), 14); // one level per notch
}
} // namespace
} // namespace tarvo::test

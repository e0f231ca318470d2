// The map viewer without a window: zoom limits, the two offset clamps, drags
// and wheel steps given as events, the composed view and when it is redone,
// and the tiles object that all viewers share.

#include "gui/MapViewer.h"

#include "TileFixtures.h"
#include "support/MessagePump.h"

#include <limits>

namespace tarvo::test
{
namespace
{
/** A viewer whose tiles never leave this machine: a cache folder of the
    test's and a source without servers, or the given local base. */
class MapViewerTest : public ::testing::Test
{
protected:
    // Points the shared tiles object at this test's cache folder and at source 9, which has no
    // servers (see ATileSourceWithoutServersNeverDownloads), so a tile missing from disk stays a
    // placeholder and no download starts. Every MapViewer shares one tiles object, so these
    // settings also reach any other viewer alive at the same time.
    MapViewerTest()
    {
        viewer.getTiles().setCacheFolder(cacheFolder);
        viewer.getTiles().setTileSource(9);
    }

    // Builds an event on the viewer whose mouse-down position is the given position itself, with
    // pressure 1, no modifiers and one click. Such an event carries no drag distance of its own,
    // so a drag is expressed only by the sequence of positions sent.
    juce::MouseEvent mouseAt(juce::Point<int> position)
    {
        const auto p = position.toFloat();
        return juce::MouseEvent(mouseSource, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &viewer, &viewer,
                                juce::Time(), p, juce::Time(), 1, false);
    }

    // Value-initialises every field, so deltaX, isReversed and isInertial stay zero or false. Only
    // the vertical step and the smooth flag differ between tests.
    static juce::MouseWheelDetails wheel(float deltaY, bool smooth)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        return details;
    }

    // Encodes a one-colour PNG and stores it under the name cacheFileName gives for that source,
    // zoom and tile. A later fetch of that tile for that source then finds it on disk instead of
    // downloading it.
    void writeTile(int source, int zoom, int x, int y, juce::Colour colour)
    {
        const auto body = pngTile(colour);
        cacheFolder.getChildFile(OpenStreetMaps::cacheFileName(source, zoom, x, y))
            .replaceWithData(body.data(), body.size());
    }

    // Declared before viewer and used only in the constructor body, which runs after every member
    // has been built.
    const juce::File cacheFolder = freshFolder("viewer-tiles");
    juce::MouseInputSource mouseSource = juce::Desktop::getInstance().getMainMouseSource();
    // The tiles object it hands out is shared with every other viewer. MapViewerSharing shows it
    // is dropped once no viewer remains, so each test starts with an object no earlier test
    // configured.
    MapViewer viewer;
};

TEST_F(MapViewerTest, ANewViewerShowsZoomFourteenCentredOnTheDefaultPoint)
{
    // The map is 256 << 14 = 4194304 pixels across. The expected offset is the default point's
    // pixel minus half of the 400×300 view, (200, 150), with the fractions dropped.
    viewer.setSize(400, 300);
    EXPECT_EQ(viewer.getZoom(), 14);
    EXPECT_EQ(viewer.getMapSize(), 4194304);
    // Vienna's map pixel at zoom 14 is (2287912.44, 1454364.53).
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(2287912 - 200, 1454364 - 150));
    EXPECT_DOUBLE_EQ(viewer.getCentre().x, MapViewer::defaultLongitude);
    EXPECT_DOUBLE_EQ(viewer.getCentre().y, MapViewer::defaultLatitude);
}

TEST_F(MapViewerTest, ZoomIsClampedAndTheSameLevelChangesNothing)
{
    viewer.setSize(256, 256);
    // Each pair is the zoom asked for and the zoom kept: 25 falls to the top level 18, −3 rises to
    // 0, and 7 is in range and stays. The width follows as 256 shifted left by the kept level, for
    // example 256 << 7 = 32768.
    const std::pair<int, int> cases[] = {{25, 18}, {-3, 0}, {7, 7}};
    for (const auto& [asked, expected] : cases)
    {
        viewer.setZoom(asked);
        EXPECT_EQ(viewer.getZoom(), expected);
        EXPECT_EQ(viewer.getMapSize(), 256 << expected);
    }
    const auto offset = viewer.getOffset();
    // Composes the view so the next calls can show whether a zoom call discards it: the same level
    // keeps the image, while a new level leaves it invalid.
    viewer.updateMap();
    ASSERT_TRUE(viewer.getMapImage().isValid());
    viewer.setZoom(7);
    EXPECT_TRUE(viewer.getMapImage().isValid()); // not even recomposed
    viewer.setZoom(8);
    EXPECT_FALSE(viewer.getMapImage().isValid());
    // Changing the level keeps the offset's pixel numbers as they were, rather than rescaling them
    // to the new map.
    EXPECT_EQ(viewer.getOffset(), offset);
}

TEST_F(MapViewerTest, AtZoomZeroTheTwoClampsDisagreeWhenTheMapIsNarrowerThanTheView)
{
    // At zoom 0 the map is 256 wide, narrower than this 300-wide view. The upper clamp 256 − 300 =
    // −44 therefore lies below zero, and the two centring paths settle on different values.
    viewer.setSize(300, 300);
    viewer.setZoom(0);
    viewer.centreOn(90.0, 0.0); // map pixel 192: 192 − 150 is capped at 256 − 300
    EXPECT_EQ(viewer.getOffset().x, -44);
    viewer.centreUnderPoint({90.0, 0.0}, {150, 150}); // capped at 1 instead
    EXPECT_EQ(viewer.getOffset().x, 1);
}

TEST_F(MapViewerTest, PolesAndHugeCoordinatesCentreOnTheMapsEdgeAndNaNChangesNothing)
{
    viewer.setSize(400, 300);
    viewer.setZoom(3); // a map of 2048 pixels
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double longitude, latitude;
        juce::Point<int> offset;
        juce::Point<double> centre;
    };
    const double edge = OpenStreetMaps::maximumLatitude;
    // Each row is the coordinate asked for, the offset expected and the centre reported back. ±90°
    // put the map's top or bottom row at the view's edge (offset y 0 or 2048 − 300). An infinite
    // or 1e300 longitude pins the right edge (2048 − 400). The reported centre is clamped to ±180
    // and ±maximumLatitude rather than echoing the input.
    const Case cases[] = {
        {0.0, 90.0, {1024 - 200, 0}, {0.0, edge}},
        {0.0, -90.0, {1024 - 200, 2048 - 300}, {0.0, -edge}},
        {inf, 0.0, {2048 - 400, 1024 - 150}, {180.0, 0.0}},
        {-inf, -inf, {0, 2048 - 300}, {-180.0, -edge}},
        {1e300, 1e300, {2048 - 400, 0}, {180.0, edge}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.longitude) + ", " + juce::String(c.latitude));
        // centreOn takes longitude first, the same order as the Case fields.
        viewer.centreOn(c.longitude, c.latitude);
        EXPECT_EQ(viewer.getOffset(), c.offset);
        EXPECT_EQ(viewer.getCentre(), c.centre);
    }

    // A known position to compare against. A NaN in either part, through either centring call,
    // must leave both the offset and the reported centre exactly as this call set them.
    viewer.centreOn(10.0, 20.0);
    const auto offset = viewer.getOffset();
    const auto centre = viewer.getCentre();
    viewer.centreOn(nan, 20.0);
    viewer.centreOn(10.0, nan);
    viewer.centreUnderPoint({nan, nan}, {5, 5});
    EXPECT_EQ(viewer.getOffset(), offset);
    EXPECT_EQ(viewer.getCentre(), centre);

    viewer.setZoom(18); // 2^26 pixels: the pole still lands on the map's last row
    viewer.centreUnderPoint({0.0, -90.0}, {0, 0});
    EXPECT_EQ(viewer.getOffset().y, viewer.getMapSize() - 300);
}

TEST_F(MapViewerTest, DraggingStopsAtTheMapsEdges)
{
    viewer.setSize(400, 300);
    viewer.setZoom(2); // a map of 1024 pixels
    viewer.centreOn(0.0, 0.0);
    // At zoom 2 the map is 1024 wide, so (0, 0) is pixel (512, 512), and the offset is that minus
    // (200, 150).
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(312, 362));

    viewer.mouseDown(mouseAt({200, 150}));
    // Moving the mouse 50 up and left raises both offsets by 50, so the map follows the mouse.
    viewer.mouseDrag(mouseAt({150, 100}));
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(362, 412));
    // Far past the top-left, the offset stops at the largest value that still fills the view: map
    // size minus view size on each axis.
    viewer.mouseDrag(mouseAt({-900, -900}));
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(1024 - 400, 1024 - 300));
    // The other way, both offsets stop at zero.
    viewer.mouseDrag(mouseAt({2000, 2000}));
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(0, 0));
    const auto centre = viewer.getCentre();
    // With offset x 0 the view's middle is map pixel 200, and 200 / 1024 × 360 − 180 = −109.6875
    // degrees.
    EXPECT_NEAR(centre.x, 360.0 / 1024 * 200 - 180.0, 1e-9);
}

TEST_F(MapViewerTest, TheWheelZoomsAboutThePointUnderTheMouse)
{
    viewer.setSize(400, 300);
    viewer.setZoom(10);
    viewer.centreOn(16.0, 48.0);
    const juce::Point<int> mouse(100, 80);
    const auto offset = viewer.getOffset();
    // The coordinate under the mouse before zooming: the map pixel at offset plus mouse position,
    // converted at level 10.
    const auto under =
        viewer.getTiles().displayToCoordinate({double(offset.x + mouse.x), double(offset.y + mouse.y)}, 10);

    viewer.mouseWheelMove(mouseAt(mouse), wheel(0.0f, false)); // no movement, not smooth: in
    EXPECT_EQ(viewer.getZoom(), 11);
    const auto pixel = viewer.getTiles().coordinateToDisplay(under, 11);
    // After the step, the same coordinate's pixel at level 11 minus the mouse position must equal
    // the new offset, which keeps that point under the mouse. int() truncates the expected pixel.
    EXPECT_EQ(viewer.getOffset(), juce::Point<int>(int(pixel.x) - mouse.x, int(pixel.y) - mouse.y));

    viewer.mouseWheelMove(mouseAt(mouse), wheel(-0.2f, false));
    // A non-smooth step of −0.2 zooms out by one level.
    EXPECT_EQ(viewer.getZoom(), 10);
}

TEST_F(MapViewerTest, ASmoothWheelZoomsOncePerTenthOfMovement)
{
    viewer.setSize(400, 300);
    viewer.setZoom(10);
    // Smooth steps add up: 0.05 + 0.04 = 0.09 stays below a tenth, so the level holds.
    viewer.mouseWheelMove(mouseAt({10, 10}), wheel(0.05f, true));
    viewer.mouseWheelMove(mouseAt({10, 10}), wheel(0.04f, true));
    EXPECT_EQ(viewer.getZoom(), 10);
    // The sum reaches 0.13, past a tenth, and the level rises once.
    viewer.mouseWheelMove(mouseAt({10, 10}), wheel(0.04f, true));
    EXPECT_EQ(viewer.getZoom(), 11);
    viewer.mouseWheelMove(mouseAt({10, 10}), wheel(-0.05f, true));
    EXPECT_EQ(viewer.getZoom(), 11);
    // −0.05 − 0.06 = −0.11 passes a tenth downward. The 0.03 left over from the upward run does
    // not offset it; if it did, the sum would stop at −0.08 and the level would stay.
    viewer.mouseWheelMove(mouseAt({10, 10}), wheel(-0.06f, true));
    EXPECT_EQ(viewer.getZoom(), 10);
}

TEST_F(MapViewerTest, TheViewIsComposedFromTilesAtTheirPlaceAndKeptUntilItChanges)
{
    // Uses source 7 so the cache names written below match what the viewer asks for. All four
    // tiles are of zoom 1, with red 100 or 200 by column and green 100 or 200 by row.
    viewer.getTiles().setTileSource(7);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            writeTile(7, 1, x, y, juce::Colour::fromRGB(uint8_t(100 + 100 * x), uint8_t(100 + 100 * y), 0));
    viewer.setSize(300, 200);
    viewer.setZoom(1);
    viewer.centreOn(0.0, 0.0); // offsets (106, 156)
    ASSERT_EQ(viewer.getOffset(), juce::Point<int>(106, 156));

    viewer.updateMap();
    const auto image = viewer.getMapImage();
    ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    // With offset (106, 156) the view's pixel (149, 99) is map pixel (255, 255) in tile (0, 0).
    // One step right reaches tile (1, 0), one step down tile (0, 1), and the far corner (299, 199)
    // is map pixel (405, 355) in tile (1, 1).
    EXPECT_EQ(image.getPixelAt(149, 99), juce::Colour::fromRGB(100, 100, 0));
    EXPECT_EQ(image.getPixelAt(150, 99), juce::Colour::fromRGB(200, 100, 0));
    EXPECT_EQ(image.getPixelAt(149, 100), juce::Colour::fromRGB(100, 200, 0));
    EXPECT_EQ(image.getPixelAt(299, 199), juce::Colour::fromRGB(200, 200, 0));

    // A second compose with nothing changed keeps the very image; juce::Image's operator==
    // compares shared image objects, not pixels.
    viewer.updateMap();
    EXPECT_TRUE(viewer.getMapImage() == image); // the same image, not a new one

    viewer.tileFetched(5, 0, 0); // another zoom level: nothing to redo
    EXPECT_TRUE(viewer.getMapImage() == image);
    // A tile of the shown level arriving discards the composed view.
    viewer.tileFetched(1, 0, 0);
    EXPECT_FALSE(viewer.getMapImage().isValid());
}

TEST_F(MapViewerTest, AMissingTileShowsGreyUntilItArrives)
{
    viewer.setSize(256, 256);
    viewer.setZoom(0);
    viewer.centreOn(0.0, 0.0);
    viewer.updateMap();
    // Source 9 has no servers and no zoom-0 tile is on disk, so the view is filled with the grey
    // placeholder.
    EXPECT_EQ(viewer.getMapImage().getPixelAt(10, 10), juce::Colour(0xff808080));
}

TEST(MapViewerSharing, ViewersShareOneTilesObjectThatGoesWithTheLast)
{
    auto first = std::make_unique<MapViewer>();
    first->getTiles().setTileSource(9);
    auto second = std::make_unique<MapViewer>();
    EXPECT_EQ(&first->getTiles(), &second->getTiles());
    // The source set through the first viewer is seen through the second, since both return the
    // same object.
    EXPECT_EQ(second->getTiles().getTileSource(), 9);
    first.reset();
    // Destroying one viewer leaves the object, with its settings, to the one that remains.
    EXPECT_EQ(second->getTiles().getTileSource(), 9);
    second.reset();

    MapViewer fresh;
    // Once no viewer remains, a new viewer gets a new tiles object with source 0 rather than the 9
    // set earlier.
    EXPECT_EQ(fresh.getTiles().getTileSource(), 0);
}
} // namespace
} // namespace tarvo::test

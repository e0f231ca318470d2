// The component viewer as a real window on a private X server: its saved
// position and magnification, its place without one, its end with the
// tracked component, and what it shows for the pointer's position.

#include "ScreenCapture.h"
#include "WindowTestDisplay.h"
#include "XPointer.h"
#include "gui/ComponentViewer.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
// As a base class listed before the members, it starts the test display before any component is
// constructed.
struct WithTestDisplay
{
    WithTestDisplay() { testDisplay(); }
};

/** A window whose every pixel tells where it is: red = x, green = y. */
struct PatternWindow : juce::Component
{
    // Each pixel is filled separately, with red = x and green = y (both truncated to a byte) and
    // blue 77. For example, window pixel (100, 60) paints 0xFF643C4D.
    void paint(juce::Graphics& g) override
    {
        for (int y = 0; y < getHeight(); ++y)
            for (int x = 0; x < getWidth(); ++x)
            {
                g.setColour(juce::Colour::fromRGB(juce::uint8(x), juce::uint8(y), 77));
                g.fillRect(x, y, 1, 1);
            }
    }
};

/** A child that paints nothing, so the window's pattern shows through it. */
struct ClearChild : juce::Component
{
};

class ComponentViewerWindow : public ::testing::Test, private WithTestDisplay
{
protected:
    void SetUp() override
    {
        if (!testDisplay().isRunning())
            GTEST_SKIP() << testDisplay().error();
        // Removes the default settings so that each test starts with no saved position or zoom.
        defaultSettingsFile().deleteFile();
    }

    void TearDown() override
    {
        // The SafePointer is null if the viewer already deleted itself, and deleting null does
        // nothing.
        delete viewer.getComponent();
        pattern.removeFromDesktop();
    }

    static juce::File defaultSettingsFile()
    {
        return ComponentViewer::defaultSettingsOptions().getDefaultFile();
    }

    // Requires a live viewer.
    ComponentViewer::ContentComponent& content() { return *viewer->getContent(); }

    /** A settings file of the test's, which outlives the viewer. */
    juce::PropertiesFile& givenSettings(const juce::String& name)
    {
        // The file is deleted first so the settings start empty. ownSettings keeps them alive
        // after the viewer is deleted.
        const auto file = juce::File(temporaryHome().string()).getChildFile(name);
        file.deleteFile();
        ownSettings = std::make_unique<juce::PropertiesFile>(file, juce::PropertiesFile::Options());
        return *ownSettings;
    }

    void showPattern()
    {
        pattern.setName("pattern");
        child.setName("clear child");
        // The window sits at (50, 50) and the child at (20, 10) inside it. So screen point (150,
        // 110) is window point (100, 60) and child point (80, 50).
        pattern.setBounds(50, 50, 200, 150);
        pattern.addAndMakeVisible(child);
        child.setBounds(20, 10, 100, 100);
        pattern.addToDesktop(0);
        pattern.setVisible(true);
        ASSERT_TRUE(pumpMessagesUntil([this] { return pattern.getPeer() != nullptr; }, 5000));
    }

    std::unique_ptr<juce::PropertiesFile> ownSettings;
    // Goes null when the viewer deletes itself, which several tests check.
    juce::Component::SafePointer<ComponentViewer> viewer;
    PatternWindow pattern;
    ClearChild child;
};

TEST_F(ComponentViewerWindow, WithoutASavedPositionItIsCentredAt640By480)
{
    // With no settings given, the viewer uses the default settings file.
    viewer = new ComponentViewer(nullptr, nullptr, false);
    EXPECT_EQ(viewer->getName(), "Component Viewer Window");
    EXPECT_TRUE(viewer->isOnDesktop());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->getWidth(), 640);
    EXPECT_EQ(viewer->getHeight(), 480);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Allows one pixel of rounding when the sizes are centred on the screen.
    EXPECT_LE(std::abs(viewer->getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_LE(std::abs(viewer->getBounds().getCentreY() - screen.getCentreY()), 1);
    EXPECT_EQ(content().zoomSlider.getValue(), 10.0);
}

TEST_F(ComponentViewerWindow, ASecondViewerReadsThePositionAndZoomTheFirstSaved)
{
    viewer = new ComponentViewer(nullptr, nullptr, false);
    viewer->setBounds(100, 120, 500, 400);
    // A synchronous notification stores the zoom before the viewer is deleted.
    content().zoomSlider.setValue(17.0, juce::sendNotificationSync);
    // Deleting the viewer writes the default settings file that the second viewer reads.
    delete viewer.getComponent();
    ASSERT_TRUE(defaultSettingsFile().existsAsFile());

    viewer = new ComponentViewer(nullptr, nullptr, false);
    EXPECT_EQ(viewer->getBounds(), juce::Rectangle<int>(100, 120, 500, 400));
    EXPECT_EQ(content().zoomSlider.getValue(), 17.0);
    pumpMessagesFor(50); // the slider's asynchronous change stores the same value again
    EXPECT_EQ(viewer->getSettings()->getIntValue(ComponentViewer::zoomKey), 17);
}

TEST_F(ComponentViewerWindow, MovesAreSavedAtOnceInTheGivenSettings)
{
    auto& settings = givenSettings("viewer.xml");
    viewer = new ComponentViewer(nullptr, &settings, false);
    viewer->setTopLeftPosition(33, 44);
    const auto saved = settings.getValue(ComponentViewer::positionKey);
    // The position stored under positionKey holds the new top-left as "33 44".
    EXPECT_TRUE(saved.contains("33 44")) << saved;
    EXPECT_FALSE(defaultSettingsFile().exists());
}

TEST_F(ComponentViewerWindow, DeletingTheTrackedComponentClosesTheViewerWithoutSavingItsPosition)
{
    auto& settings = givenSettings("tracked.xml");
    auto tracked = std::make_unique<juce::Component>();
    viewer = new ComponentViewer(tracked.get(), &settings, false);
    // The marker is set after construction. If closing saved the position, it would be
    // overwritten.
    settings.setValue(ComponentViewer::positionKey, "left alone");

    // Deleting the tracked component deletes the viewer synchronously, so the SafePointer is
    // already null.
    tracked.reset();
    EXPECT_EQ(viewer.getComponent(), nullptr);
    EXPECT_EQ(settings.getValue(ComponentViewer::positionKey), "left alone");

    // Its own settings go with it too.
    auto second = std::make_unique<juce::Component>();
    viewer = new ComponentViewer(second.get(), nullptr, false);
    second.reset();
    EXPECT_EQ(viewer.getComponent(), nullptr);
}

TEST_F(ComponentViewerWindow, TheCloseButtonDeletesTheWindowUnlessToldOtherwise)
{
    viewer = new ComponentViewer(nullptr, nullptr, false);
    bool asked = false;
    viewer->onClose = [&] { asked = true; };
    // With onClose set, the handler runs instead of deletion.
    viewer->closeButtonPressed();
    EXPECT_TRUE(asked);
    ASSERT_NE(viewer.getComponent(), nullptr);

    viewer->onClose = nullptr;
    // Clearing onClose on this viewer still leaves it in place. Only the freshly made viewer
    // below, whose onClose was never set, deletes itself.
    viewer->closeButtonPressed();
    ASSERT_NE(viewer.getComponent(), nullptr);

    delete viewer.getComponent();
    viewer = new ComponentViewer(nullptr, nullptr, false);
    viewer->closeButtonPressed();
    EXPECT_EQ(viewer.getComponent(), nullptr);
}

TEST_F(ComponentViewerWindow, OverNoWindowOnlyTheScreenLineIsShown)
{
    viewer = new ComponentViewer(nullptr, nullptr, false);
    // This is a screen point that no window of this test covers.
    ASSERT_TRUE(movePointerOnScreen({1270, 1015}));
    ASSERT_TRUE(pumpMessagesUntil(
        [] { return juce::Desktop::getInstance().getMousePosition() == juce::Point<int>(1270, 1015); },
        3000));

    // Refreshes the fields at once rather than relying on the viewer updating itself.
    content().updateComponentInfo();
    EXPECT_EQ(content().mouseDetails.getText(), "Screen:    (1270, 1015)");
    EXPECT_EQ(content().componentDetails.getText(), "");
    EXPECT_EQ(content().colourDetails.getText(), "");
    EXPECT_FALSE(content().snapshot.getImage().isValid());
}

TEST_F(ComponentViewerWindow, ShowsTheComponentUnderThePointerItsChainAndAMagnifiedSnapshot)
{
    showPattern();
    viewer = new ComponentViewer(nullptr, nullptr, false);
    content().zoomSlider.setValue(10.0, juce::sendNotificationSync);
    // At zoom 10 the snapshot covers 305/10+1 = 31 by 200/10+1 = 21 window pixels, which gives a
    // 310 × 210 image.
    content().snapshot.setSize(305, 200);

    ASSERT_TRUE(movePointerOnScreen({150, 110})); // window point (100, 60), in the child at (80, 50)
    ASSERT_TRUE(pumpMessagesUntil(
        [&] { return content().mouseDetails.getText().startsWith("Component: (80, 50)"); }, 5000))
        << content().mouseDetails.getText();

    content().updateComponentInfo();
    EXPECT_EQ(content().mouseDetails.getText(),
              "Component: (80, 50)\nWindow:    (100, 60)\nScreen:    (150, 110)");

    // 305 / 10 + 1 by 200 / 10 + 1 window pixels, each a 10 × 10 block.
    const auto& image = content().snapshot.getImage();
    ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 310, 210));
    // The pointer's pixel is cell (15, 10), so its block starts at (150, 100).
    EXPECT_EQ(content().snapshot.getMarkedPixelPosition(), juce::Point<int>(150, 100));
    // Cell (cx, cy) shows window pixel (85 + cx, 50 + cy), sampled at the block's middle. Cell (0,
    // 0) is red 85, green 50.
    for (int cellX : {0, 15, 30})
        for (int cellY : {0, 10, 20})
            EXPECT_EQ(image.getPixelAt(cellX * 10 + 5, cellY * 10 + 5),
                      juce::Colour::fromRGB(juce::uint8(100 - 15 + cellX), juce::uint8(60 - 10 + cellY), 77))
                << cellX << ", " << cellY;
    EXPECT_EQ(image.getPixelAt(150, 100), image.getPixelAt(159, 109)); // one block
    // This is window pixel (100, 60) as ARGB hex: 0x64, 0x3C and blue 77 = 0x4D.
    EXPECT_EQ(content().colourDetails.getText(), "FF643C4D");

    // The chain runs from the component under the pointer out to its window: the child first, then
    // the pattern window.
    const auto lines = juce::StringArray::fromLines(content().componentDetails.getText());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("[tarvo::test::(anonymous namespace)::ClearChild]")) << lines[0];
    EXPECT_TRUE(lines[0].contains(" \"clear child\"       (20 10 100 100)")) << lines[0];
    EXPECT_TRUE(lines[1].startsWith("[tarvo::test::(anonymous namespace)::PatternWindow]")) << lines[1];

    // The magnification is saved with every change.
    content().zoomSlider.setValue(4.0, juce::sendNotificationSync);
    EXPECT_EQ(viewer->getSettings()->getIntValue(ComponentViewer::zoomKey), 4);
    // At zoom 4: 305/4+1 = 77 window pixels, so the image is 308 wide.
    EXPECT_EQ(content().snapshot.getImage().getWidth(), (305 / 4 + 1) * 4);
}

TEST_F(ComponentViewerWindow, TheLayoutStacksTheFieldsSliderAndSnapshot)
{
    viewer = new ComponentViewer(nullptr, nullptr, false);
    auto& c = content();
    // From 400 in height: 50 for the pointer fields, 140 for the component fields, a 25-high row
    // for the slider and colour (200 wide each), and the remaining 185 for the snapshot.
    c.setSize(600, 400);
    EXPECT_EQ(c.mouseDetails.getBounds(), juce::Rectangle<int>(0, 0, 600, 50));
    EXPECT_EQ(c.componentDetails.getBounds(), juce::Rectangle<int>(0, 50, 600, 140));
    EXPECT_EQ(c.zoomSlider.getBounds(), juce::Rectangle<int>(0, 190, 200, 25));
    EXPECT_EQ(c.colourDetails.getBounds(), juce::Rectangle<int>(200, 190, 200, 25));
    EXPECT_EQ(c.snapshot.getBounds(), juce::Rectangle<int>(0, 215, 600, 185));
    EXPECT_TRUE(c.mouseDetails.isReadOnly());
    EXPECT_TRUE(c.mouseDetails.isMultiLine());
    EXPECT_FALSE(c.colourDetails.isMultiLine());
    EXPECT_EQ(c.zoomSlider.getMinimum(), 1.0);
    EXPECT_EQ(c.zoomSlider.getMaximum(), 30.0);
}
} // namespace
} // namespace tarvo::test
